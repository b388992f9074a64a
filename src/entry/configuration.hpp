// The runtime configuration of an entry attribute: option values, the
// readers of option literals, the accumulator filled one option at a time,
// and the validated result the code generator consumes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "syntax/error.hpp"
#include "syntax/lit.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"

namespace velkan::entry {

// A value read from option text, or the message telling why there is none
// (without a span: the caller places it).
template <class T>
struct FromStr {
  std::optional<T> value;
  std::string message;
};

// Which runtime the generated function builds.
class RuntimeFlavor {
 public:
  enum Value : std::uint8_t { CurrentThread, MultiThread, Local };

  constexpr RuntimeFlavor(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }      // NOLINT(google-explicit-constructor)

  // "current_thread", "multi_thread" or "local", compared exactly.
  static FromStr<RuntimeFlavor> from_str(std::string_view text);

 private:
  Value value_;
};

// What the runtime does with a task that panics without being handled.
class UnhandledPanic {
 public:
  enum Value : std::uint8_t { Ignore, ShutdownRuntime };

  constexpr UnhandledPanic(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }       // NOLINT(google-explicit-constructor)

  // "ignore" or "shutdown_runtime", compared exactly.
  static FromStr<UnhandledPanic> from_str(std::string_view text);
  // `runtime_path::runtime::UnhandledPanic::Ignore` (or `ShutdownRuntime`),
  // the path's tokens keeping their spans, the rest at the call site.
  syntax::TokenStream into_tokens(const syntax::TokenStream& runtime_path) const;

 private:
  Value value_;
};

// Readers of option literals. `field_name` names the option in messages;
// every error is placed at `span`.
syntax::Result<std::string> parse_string(syntax::Lit lit, syntax::Span span, std::string_view field_name);
syntax::Result<bool> parse_bool(syntax::Lit lit, syntax::Span span, std::string_view field_name);
syntax::Result<std::uint64_t> parse_int(syntax::Lit lit, syntax::Span span, std::string_view field_name);
// The string's contents read as one path, every token at `span`.
syntax::Result<syntax::Path> parse_path(syntax::Lit lit, syntax::Span span, std::string_view field_name);

// The checked configuration; it keeps no spans.
struct FinalConfig {
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  std::optional<std::uint64_t> worker_threads;
  std::optional<bool> start_paused;
  std::optional<syntax::Path> crate_name;
  std::optional<UnhandledPanic> unhandled_panic;
};

// The configuration the function is generated with when a step after
// reading it failed: `current_thread`, nothing else set.
FinalConfig default_error_configuration();

// Collects the options of one attribute; each may be set once.
class Configuration {
 public:
  explicit Configuration(bool is_test, bool rt_multi_thread);

  // "velkan::test" or "velkan::main", for messages that show the attribute.
  std::string_view macro_name() const { return is_test_ ? "velkan::test" : "velkan::main"; }

  syntax::Status set_flavor(syntax::Lit lit, syntax::Span span);
  syntax::Status set_worker_threads(syntax::Lit lit, syntax::Span span);
  syntax::Status set_start_paused(syntax::Lit lit, syntax::Span span);
  syntax::Status set_crate_name(syntax::Lit lit, syntax::Span span);
  syntax::Status set_unhandled_panic(syntax::Lit lit, syntax::Span span);

  // Resolves the flavor and rejects options it does not support.
  syntax::Result<FinalConfig> build() const;

 private:
  bool is_test_;
  bool rt_multi_thread_;
  RuntimeFlavor default_flavor_;
  std::optional<RuntimeFlavor> flavor_;
  std::optional<std::uint64_t> worker_threads_;
  std::optional<bool> start_paused_;
  std::optional<syntax::Path> crate_name_;
  std::optional<UnhandledPanic> unhandled_panic_;
  // Where those were set, for the messages that refuse them. Beside the
  // values rather than in optional pairs: fewer types to instantiate.
  syntax::Span worker_threads_span_;
  syntax::Span start_paused_span_;
  syntax::Span unhandled_panic_span_;
};

}  // namespace velkan::entry
