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

// Which runtime the generated function builds.
class RuntimeFlavor {
 public:
  enum Value : std::uint8_t { CurrentThread, MultiThread, Local };

  constexpr RuntimeFlavor(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }      // NOLINT(google-explicit-constructor)

  // "current_thread", "multi_thread" or "local", compared exactly; an error
  // at `span` otherwise.
  static syntax::Result<RuntimeFlavor> from_str(std::string_view text, syntax::Span span);

 private:
  Value value_;
};

// What the runtime does with a task that panics without being handled.
class UnhandledPanic {
 public:
  enum Value : std::uint8_t { Ignore, ShutdownRuntime };

  constexpr UnhandledPanic(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }       // NOLINT(google-explicit-constructor)

  // "ignore" or "shutdown_runtime", compared exactly; an error at `span`
  // otherwise.
  static syntax::Result<UnhandledPanic> from_str(std::string_view text, syntax::Span span);
  // `runtime_path::runtime::UnhandledPanic::Ignore` (or `ShutdownRuntime`),
  // the path's tokens keeping their spans, the rest at the call site.
  syntax::TokenStream into_tokens(const syntax::TokenStream& runtime_path) const;

 private:
  Value value_;
};

// Readers of option literals. `field_name` names the option in messages;
// every error is placed at `span`.
syntax::Result<std::string> parse_string(const syntax::Lit& lit, syntax::Span span, std::string_view field_name);
syntax::Result<bool> parse_bool(const syntax::Lit& lit, syntax::Span span, std::string_view field_name);
syntax::Result<std::uint64_t> parse_int(const syntax::Lit& lit, syntax::Span span, std::string_view field_name);
// The string's contents read as one path, every token at `span`.
syntax::Result<syntax::Path> parse_path(const syntax::Lit& lit, syntax::Span span, std::string_view field_name);

// The checked configuration; it keeps no spans.
struct FinalConfig {
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  std::optional<std::uint64_t> worker_threads;
  std::optional<bool> start_paused;
  // The `crate` option's path as its tokens, spans included.
  std::optional<syntax::TokenStream> crate_name;
  std::optional<UnhandledPanic> unhandled_panic;

  // Inline: out of line, GCC 12 for Windows warns that the crate path may
  // be used uninitialized where `build` assigns it.
  FinalConfig() = default;
  // Out of line: moved from the reader through the driver into the code
  // generator.
  FinalConfig(const FinalConfig& other);
  FinalConfig(FinalConfig&& other) noexcept;
  FinalConfig& operator=(FinalConfig&& other) noexcept;
  ~FinalConfig();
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

  // Whether `name` (lower-cased) is one of the options of the table in
  // configuration.cpp, their one list (the docs are tested against it).
  static bool is_option(std::string_view name);
  // The options as messages list them, in the order of the table:
  // "`flavor`, `worker_threads`, ...".
  static std::string option_list();

  // Sets the option `name` (one that `is_option` accepts) from its literal
  // at `span`. Each option is set once; on failure nothing changes.
  syntax::Status set(std::string_view name, const syntax::Lit& lit, syntax::Span span);

  // Resolves the flavor and rejects options it does not support.
  syntax::Result<FinalConfig> build() const;

 private:
  // A row of the option table: the name and the reader that stores the
  // option's value (configuration.cpp).
  struct Option;
  static constexpr int kOptionCount = 5;
  static const Option kOptions[kOptionCount];

  bool is_test_;
  bool rt_multi_thread_;
  RuntimeFlavor default_flavor_;
  std::optional<RuntimeFlavor> flavor_;
  std::optional<std::uint64_t> worker_threads_;
  std::optional<bool> start_paused_;
  std::optional<syntax::TokenStream> crate_name_;
  std::optional<UnhandledPanic> unhandled_panic_;
  // The options set so far, a bit per row of the table, and the span each
  // was set at, for the messages that refuse them.
  unsigned given_ = 0;
  syntax::Span spans_[kOptionCount];
};

}  // namespace velkan::entry
