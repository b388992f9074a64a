#include "entry/configuration.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/builder.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/lit.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"

namespace velkan::entry {

using syntax::Lit;
using syntax::LitKind;
using syntax::Result;
using syntax::Span;
using syntax::Status;
using syntax::SyntaxError;
using syntax::TokenStream;

namespace {

std::string failed_to_parse(std::string_view field_name, std::string_view kind) {
  return syntax::concat({"Failed to parse value of `", field_name, "` as ", kind});
}

// Rows of the option table, in the order messages list them.
enum OptionRow { kFlavor, kWorkerThreads, kStartPaused, kCrate, kUnhandledPanic };

}  // namespace

// Three further spellings get an error naming the flavor to write instead. Case counts: `Local`
// matches nothing and ends at the general error.
Result<RuntimeFlavor> RuntimeFlavor::from_str(std::string_view text, Span span) {
  if (text == "current_thread") return RuntimeFlavor(CurrentThread);
  if (text == "multi_thread") return RuntimeFlavor(MultiThread);
  if (text == "local") return RuntimeFlavor(Local);
  if (text == "single_thread")
    return SyntaxError("The single threaded runtime flavor is called `current_thread`.", span);
  if (text == "basic_scheduler") {
    return SyntaxError("The `basic_scheduler` runtime flavor has been renamed to `current_thread`.", span);
  }
  if (text == "threaded_scheduler") {
    return SyntaxError("The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.", span);
  }
  return SyntaxError(syntax::concat({"No such runtime flavor `", text,
                                     "`. The runtime flavors are `current_thread`, `local`, and `multi_thread`."}),
                     span);
}

Result<UnhandledPanic> UnhandledPanic::from_str(std::string_view text, Span span) {
  if (text == "ignore") return UnhandledPanic(Ignore);
  if (text == "shutdown_runtime") return UnhandledPanic(ShutdownRuntime);
  return SyntaxError(syntax::concat({"No such unhandled panic behavior `", text,
                                     "`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`."}),
                     span);
}

TokenStream UnhandledPanic::into_tokens(const TokenStream& runtime_path) const {
  return syntax::quote(
      value_ == Ignore ? "#crate::runtime::UnhandledPanic::Ignore" : "#crate::runtime::UnhandledPanic::ShutdownRuntime",
      {{"crate", runtime_path}});
}

// A string's value; any literal the parser could not classify counts as
// its text as written.
Result<std::string> parse_string(const Lit& lit, Span span, std::string_view field_name) {
  switch (lit.kind) {
    case LitKind::Str: return lit.str_value();
    case LitKind::Verbatim: return lit.token.text();
    // `flavor = 5` ends here, as "Failed to parse value of `flavor` as string."
    default: return SyntaxError(failed_to_parse(field_name, "string."), span);
  }
}

Result<bool> parse_bool(const Lit& lit, Span span, std::string_view field_name) {
  if (lit.kind != LitKind::Bool) return SyntaxError(failed_to_parse(field_name, "bool."), span);
  return lit.bool_value();
}

// Any base and digit separators, a suffix ignored: `0x10`, `1_000`, `4u8`.
Result<std::uint64_t> parse_int(const Lit& lit, Span span, std::string_view field_name) {
  if (lit.kind != LitKind::Int) return SyntaxError(failed_to_parse(field_name, "integer."), span);
  Result<std::uint64_t> value = lit.int_value();
  // A literal of the right kind can still fail to convert. The first message of that error is kept
  // as the reason, and the error is placed at `span` like the others.
  if (!value) {
    return SyntaxError(syntax::concat({failed_to_parse(field_name, "integer: "), value.error().messages()[0].text}),
                       span);
  }
  return value;
}

// `"::my_rt"`, `"velkan1"`, `"crate::rt"`: exactly one path, no qualified self.
Result<syntax::Path> parse_path(const Lit& lit, Span span, std::string_view field_name) {
  // Stricter than `parse_string`: an unclassified literal is refused here.
  if (lit.kind != LitKind::Str) return SyntaxError(failed_to_parse(field_name, "path."), span);
  std::string value = lit.str_value();
  TokenStream tokens;
  // Text that does not lex, does not parse or is not a lone path falls through to the same error,
  // which quotes the string.
  if (syntax::lex_path_text(value, span, tokens)) {
    syntax::ParseState state;
    syntax::Cursor cursor(tokens, state);
    Result<syntax::Path> path = syntax::parse_path(cursor, syntax::PathStyle::Type);
    // `path` is tested first because `value()` is read after it. `eof` refuses text with tokens
    // left behind the path, as in `rt extra`.
    if (path && cursor.eof() && path.value().qself.empty()) return path;
  }
  return SyntaxError(syntax::concat({failed_to_parse(field_name, "path: \""), value, "\""}), span);
}

// With the move operations declared and no copy assignment, a `FinalConfig` can be copied when
// constructed but not copy-assigned.
FinalConfig::FinalConfig(const FinalConfig& other) = default;
FinalConfig::FinalConfig(FinalConfig&& other) noexcept = default;
FinalConfig& FinalConfig::operator=(FinalConfig&& other) noexcept = default;
FinalConfig::~FinalConfig() = default;

FinalConfig default_error_configuration() { return FinalConfig(); }

// The default is `current_thread` for `test` and `multi_thread` for `main`. Whether the feature it
// needs is enabled is left to `build`, since a `flavor` option may still replace it.
Configuration::Configuration(bool is_test, bool rt_multi_thread)
    : is_test_(is_test),
      rt_multi_thread_(rt_multi_thread),
      default_flavor_(is_test ? RuntimeFlavor::CurrentThread : RuntimeFlavor::MultiThread) {}

struct Configuration::Option {
  std::string_view name;
  // Reads the literal, `name` naming it in messages, and stores the value.
  Status (*read)(Configuration& config, const Lit& lit, Span span, std::string_view name);
};

// The rows must stay in the order of `OptionRow`: `build` uses those values to index this table,
// the bits of `given_` and `spans_`. A new option needs a row, an enumerator and a larger
// `kOptionCount`.
constexpr Configuration::Option Configuration::kOptions[kOptionCount] = {
    {"flavor",
     [](Configuration& config, const Lit& lit, Span span, std::string_view name) -> Status {
       VELKAN_TRY(std::string text, parse_string(lit, span, name));
       VELKAN_TRY(config.flavor_, RuntimeFlavor::from_str(text, span));
       return syntax::ok_status();
     }},
    {"worker_threads",
     [](Configuration& config, const Lit& lit, Span span, std::string_view name) -> Status {
       VELKAN_TRY(std::uint64_t count, parse_int(lit, span, name));
       // Refused before the store, so a count held in `worker_threads_` is at least 1.
       if (count == 0) return SyntaxError("`worker_threads` may not be 0.", span);
       config.worker_threads_ = count;
       return syntax::ok_status();
     }},
    {"start_paused",
     [](Configuration& config, const Lit& lit, Span span, std::string_view name) -> Status {
       VELKAN_TRY(config.start_paused_, parse_bool(lit, span, name));
       return syntax::ok_status();
     }},
    {"crate",
     [](Configuration& config, const Lit& lit, Span span, std::string_view name) -> Status {
       VELKAN_TRY(syntax::Path path, parse_path(lit, span, name));
       // Parsing serves as the check; what is kept is the path's tokens, which the generated code
       // can use directly.
       config.crate_name_ = path.to_tokens();
       return syntax::ok_status();
     }},
    {"unhandled_panic",
     [](Configuration& config, const Lit& lit, Span span, std::string_view name) -> Status {
       VELKAN_TRY(std::string text, parse_string(lit, span, name));
       VELKAN_TRY(config.unhandled_panic_, UnhandledPanic::from_str(text, span));
       return syntax::ok_status();
     }},
};

// The comparison is exact, so callers lower-case the name first.
bool Configuration::is_option(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return true;
  }
  return false;
}

std::string Configuration::option_list() {
  std::string out;
  for (const Option& option : kOptions) {
    // An empty `out` marks the first row, which gets no comma: "`flavor`", then "`flavor`,
    // `worker_threads`".
    out += out.empty() ? "`" : ", `";
    out += option.name;
    out += '`';
  }
  return out;
}

Status Configuration::set(std::string_view name, const Lit& lit, Span span) {
  for (int row = 0; row < kOptionCount; ++row) {
    const Option& option = kOptions[row];
    if (option.name != name) continue;
    // Tested before the literal is read, so a second `flavor` is reported as a repeat even if its
    // value is also bad.
    if (given_ & (1u << row)) return SyntaxError(syntax::concat({"`", name, "` set multiple times."}), span);
    VELKAN_CHECK(option.read(*this, lit, span, name));
    // Marked only once the reader has succeeded, so a refused literal does not count as given.
    // `worker_threads` is row 1 and sets bit 2.
    given_ |= 1u << row;
    spans_[row] = span;
    return syntax::ok_status();
  }
  return SyntaxError(syntax::concat({"No option `", name, "`."}), span);
}

Result<FinalConfig> Configuration::build() const {
  FinalConfig config;
  // `flavor_` stays empty unless the option was given, which also lets the error below tell a
  // chosen flavor from the default.
  config.flavor = flavor_.value_or(default_flavor_);
  if (config.flavor == RuntimeFlavor::MultiThread) {
    if (!rt_multi_thread_) {
      return SyntaxError(flavor_ ? "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature."
                                 : "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` "
                                   "feature is disabled.",
                         Span::call_site());
    }
    config.worker_threads = worker_threads_;
    // The mask is tested, not the value, so `start_paused = false` is refused too. If both options
    // were given, `start_paused` is the one reported, whatever their order in the source.
    for (OptionRow row : {kStartPaused, kUnhandledPanic}) {
      if (given_ & (1u << row)) {
        return SyntaxError(syntax::concat({"The `", kOptions[row].name,
                                           "` option requires the `current_thread` runtime flavor. Use `#[",
                                           macro_name(), "(flavor = \"current_thread\")]`"}),
                           spans_[row]);
      }
    }
  } else {
    // Covers `current_thread` and `local`. Under `test`, `worker_threads = 2` with no flavor lands
    // here, because the default is `current_thread`.
    if (worker_threads_) {
      return SyntaxError(syntax::concat({"The `worker_threads` option requires the `multi_thread` runtime flavor. ",
                                         "Use `#[", macro_name(), "(flavor = \"multi_thread\")]`"}),
                         spans_[kWorkerThreads]);
    }
    config.start_paused = start_paused_;
    config.unhandled_panic = unhandled_panic_;
  }
  // Applies to every flavor. The tokens are copied, as `build` is const and leaves the collected
  // options intact.
  if (crate_name_) config.crate_name.emplace(*crate_name_);
  return config;
}

}  // namespace velkan::entry
