#include "entry/configuration.hpp"

#include <utility>

#include "syntax/builder.hpp"
#include "syntax/cursor.hpp"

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

std::string set_multiple_times(std::string_view field_name) {
  return syntax::concat({"`", field_name, "` set multiple times."});
}

}  // namespace

FromStr<RuntimeFlavor> RuntimeFlavor::from_str(std::string_view text) {
  if (text == "current_thread") return {CurrentThread, {}};
  if (text == "multi_thread") return {MultiThread, {}};
  if (text == "local") return {Local, {}};
  if (text == "single_thread") return {std::nullopt, "The single threaded runtime flavor is called `current_thread`."};
  if (text == "basic_scheduler") {
    return {std::nullopt, "The `basic_scheduler` runtime flavor has been renamed to `current_thread`."};
  }
  if (text == "threaded_scheduler") {
    return {std::nullopt, "The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`."};
  }
  return {std::nullopt, syntax::concat({"No such runtime flavor `", text,
                                        "`. The runtime flavors are `current_thread`, `local`, and `multi_thread`."})};
}

FromStr<UnhandledPanic> UnhandledPanic::from_str(std::string_view text) {
  if (text == "ignore") return {Ignore, {}};
  if (text == "shutdown_runtime") return {ShutdownRuntime, {}};
  return {std::nullopt, syntax::concat({"No such unhandled panic behavior `", text,
                                        "`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`."})};
}

TokenStream UnhandledPanic::into_tokens(const TokenStream& runtime_path) const {
  TokenStream out = runtime_path;
  syntax::append(out, syntax::quote(value_ == Ignore ? "::runtime::UnhandledPanic::Ignore"
                                                     : "::runtime::UnhandledPanic::ShutdownRuntime"));
  return out;
}

// A string's value; any literal the parser could not classify counts as
// its text as written.
Result<std::string> parse_string(Lit lit, Span span, std::string_view field_name) {
  switch (lit.kind) {
    case LitKind::Str: return lit.str_value();
    case LitKind::Verbatim: return lit.token.text();
    default: return SyntaxError(failed_to_parse(field_name, "string."), span);
  }
}

Result<bool> parse_bool(Lit lit, Span span, std::string_view field_name) {
  if (lit.kind != LitKind::Bool) return SyntaxError(failed_to_parse(field_name, "bool."), span);
  return lit.bool_value();
}

// Any base and digit separators, a suffix ignored: `0x10`, `1_000`, `4u8`.
Result<std::uint64_t> parse_int(Lit lit, Span span, std::string_view field_name) {
  if (lit.kind != LitKind::Int) return SyntaxError(failed_to_parse(field_name, "integer."), span);
  syntax::U64Conversion converted = syntax::digits_to_u64(lit.int_base10_digits());
  if (!converted.ok) return SyntaxError(syntax::concat({failed_to_parse(field_name, "integer: "), converted.error}), span);
  return converted.value;
}

// `"::my_rt"`, `"velkan1"`, `"crate::rt"`: exactly one path, no qualified self.
Result<syntax::Path> parse_path(Lit lit, Span span, std::string_view field_name) {
  if (lit.kind != LitKind::Str) return SyntaxError(failed_to_parse(field_name, "path."), span);
  std::string value = lit.str_value();
  SyntaxError not_a_path(syntax::concat({failed_to_parse(field_name, "path: \""), value, "\""}), span);
  TokenStream tokens;
  if (!syntax::lex_path_text(value, span, tokens)) return not_a_path;
  Result<syntax::Path> path = syntax::parse_all(
      tokens, [](syntax::Cursor& cursor) { return syntax::parse_path(cursor, syntax::PathStyle::Type); });
  if (!path || !path.value().qself.empty()) return not_a_path;
  return path.take();
}

FinalConfig default_error_configuration() { return FinalConfig{RuntimeFlavor::CurrentThread, {}, {}, {}, {}}; }

Configuration::Configuration(bool is_test, bool rt_multi_thread)
    : is_test_(is_test),
      rt_multi_thread_(rt_multi_thread),
      default_flavor_(is_test ? RuntimeFlavor::CurrentThread : RuntimeFlavor::MultiThread) {}

Status Configuration::set_flavor(Lit lit, Span span) {
  if (flavor_) return SyntaxError(set_multiple_times("flavor"), span);
  VELKAN_TRY(std::string text, parse_string(std::move(lit), span, "flavor"));
  FromStr<RuntimeFlavor> flavor = RuntimeFlavor::from_str(text);
  if (!flavor.value) return SyntaxError(std::move(flavor.message), span);
  flavor_ = *flavor.value;
  return syntax::ok_status();
}

Status Configuration::set_worker_threads(Lit lit, Span span) {
  if (worker_threads_) return SyntaxError(set_multiple_times("worker_threads"), span);
  VELKAN_TRY(std::uint64_t count, parse_int(std::move(lit), span, "worker_threads"));
  if (count == 0) return SyntaxError("`worker_threads` may not be 0.", span);
  worker_threads_ = count;
  worker_threads_span_ = span;
  return syntax::ok_status();
}

Status Configuration::set_start_paused(Lit lit, Span span) {
  if (start_paused_) return SyntaxError(set_multiple_times("start_paused"), span);
  VELKAN_TRY(bool paused, parse_bool(std::move(lit), span, "start_paused"));
  start_paused_ = paused;
  start_paused_span_ = span;
  return syntax::ok_status();
}

Status Configuration::set_crate_name(Lit lit, Span span) {
  if (crate_name_) return SyntaxError(set_multiple_times("crate"), span);
  VELKAN_TRY(syntax::Path path, parse_path(std::move(lit), span, "crate"));
  crate_name_ = std::move(path);
  return syntax::ok_status();
}

Status Configuration::set_unhandled_panic(Lit lit, Span span) {
  if (unhandled_panic_) return SyntaxError(set_multiple_times("unhandled_panic"), span);
  VELKAN_TRY(std::string text, parse_string(std::move(lit), span, "unhandled_panic"));
  FromStr<UnhandledPanic> behavior = UnhandledPanic::from_str(text);
  if (!behavior.value) return SyntaxError(std::move(behavior.message), span);
  unhandled_panic_ = *behavior.value;
  unhandled_panic_span_ = span;
  return syntax::ok_status();
}

Result<FinalConfig> Configuration::build() const {
  FinalConfig config;
  config.flavor = flavor_.value_or(default_flavor_);
  if (config.flavor == RuntimeFlavor::MultiThread) {
    if (!rt_multi_thread_) {
      return SyntaxError(flavor_ ? "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature."
                                 : "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` "
                                   "feature is disabled.",
                         Span::call_site());
    }
    config.worker_threads = worker_threads_;
    auto requires_current_thread = [this](std::string_view option, Span span) {
      return SyntaxError(syntax::concat({"The `", option, "` option requires the `current_thread` runtime flavor. ",
                                         "Use `#[", macro_name(), "(flavor = \"current_thread\")]`"}),
                         span);
    };
    if (start_paused_) return requires_current_thread("start_paused", start_paused_span_);
    if (unhandled_panic_) return requires_current_thread("unhandled_panic", unhandled_panic_span_);
  } else {
    if (worker_threads_) {
      return SyntaxError(syntax::concat({"The `worker_threads` option requires the `multi_thread` runtime flavor. ",
                                         "Use `#[", macro_name(), "(flavor = \"multi_thread\")]`"}),
                         worker_threads_span_);
    }
    config.start_paused = start_paused_;
    config.unhandled_panic = unhandled_panic_;
  }
  config.crate_name = crate_name_;
  return config;
}

}  // namespace velkan::entry
