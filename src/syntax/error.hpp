// Syntax errors as values, and the result type every fallible step returns.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "syntax/token.hpp"

namespace velkan::syntax {

struct ErrorMessage {
  std::string text;
  Span start;
  Span end;
};

// A non-empty list of messages, each placed from a start span to an end span.
class SyntaxError {
 public:
  SyntaxError(std::string message, Span span) : messages_{{std::move(message), span, span}} {}
  SyntaxError(std::string message, Span start, Span end) : messages_{{std::move(message), start, end}} {}

  // An error over a piece of syntax: from its first token tree to its last
  // (the call site when `tokens` is empty).
  static SyntaxError spanned(std::string message, const TokenStream& tokens) {
    return SyntaxError(std::move(message), first_span(tokens), last_span(tokens));
  }

  const std::vector<ErrorMessage>& messages() const { return messages_; }
  void combine(SyntaxError other);

  // For each message: `::core::compile_error!` at its start span, then a
  // brace group holding the message as a string literal at its end span.
  TokenStream to_compile_error() const;

 private:
  std::vector<ErrorMessage> messages_;
};

struct Unit {};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(SyntaxError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T take() { return std::move(std::get<0>(state_)); }
  const SyntaxError& error() const { return std::get<1>(state_); }
  SyntaxError take_error() { return std::move(std::get<1>(state_)); }

 private:
  std::variant<T, SyntaxError> state_;
};

// Success or an error, for steps that yield nothing.
using Status = Result<Unit>;
inline Status ok_status() { return Status(Unit{}); }

}  // namespace velkan::syntax

#define VELKAN_CONCAT_INNER(a, b) a##b
#define VELKAN_CONCAT(a, b) VELKAN_CONCAT_INNER(a, b)

// `VELKAN_TRY(auto name, expr);` declares `name` from a successful result or
// returns the error from the enclosing function.
#define VELKAN_TRY(declaration, expr) VELKAN_TRY_IMPL(declaration, expr, VELKAN_CONCAT(velkan_try_, __LINE__))
#define VELKAN_TRY_IMPL(declaration, expr, tmp) \
  auto tmp = (expr);                            \
  if (!tmp) return tmp.take_error();            \
  declaration = tmp.take()

// `VELKAN_CHECK(expr);` returns the error of a failed result.
#define VELKAN_CHECK(expr) VELKAN_CHECK_IMPL(expr, VELKAN_CONCAT(velkan_check_, __LINE__))
#define VELKAN_CHECK_IMPL(expr, tmp) \
  do {                               \
    auto tmp = (expr);               \
    if (!tmp) return tmp.take_error(); \
  } while (false)
