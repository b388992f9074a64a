// Syntax errors as values, and the result type every fallible step returns.
#pragma once

#include <cassert>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/token.hpp"

namespace velkan::syntax {

// The pieces of a message joined in one string. Out of line, where a chain
// of `+` would inline each step at every message.
std::string concat(std::initializer_list<std::string_view> pieces);

struct ErrorMessage {
  std::string text;
  Span start;
  Span end;
};

// A non-empty list of messages, each placed from a start span to an end span.
class SyntaxError {
 public:
  // Out of line, as errors are the cold path of every grammar function.
  SyntaxError(std::string message, Span span);
  SyntaxError(std::string message, Span start, Span end);
  // For fixed messages: the string is made here, not at every call.
  SyntaxError(const char* message, Span span);
  SyntaxError(const char* message, Span start, Span end);
  // Out of line too: every `Result` moves and drops its error inline, in
  // every grammar function.
  SyntaxError(SyntaxError&& other) noexcept;
  SyntaxError& operator=(SyntaxError&& other) noexcept;
  ~SyntaxError();

  // An error over a piece of syntax: from its first token tree to its last
  // (the call site when `tokens` is empty).
  static SyntaxError spanned(std::string message, const TokenStream& tokens);
  static SyntaxError spanned(const char* message, const TokenStream& tokens);

  const std::vector<ErrorMessage>& messages() const { return messages_; }

  // For each message: `::core::compile_error!` at its start span, then a
  // brace group holding the message as a string literal at its end span.
  TokenStream to_compile_error() const;

 private:
  std::vector<ErrorMessage> messages_;
};

struct Unit {};

// A value or a syntax error. A plain tagged union rather than `std::variant`:
// the core instantiates it for every grammar node, and the variant's
// machinery costs much more to compile for the same code. In builds with
// assertions, reading either side before `ok()` or `operator bool` was asked
// fails: each move must be checked again by whoever holds it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }  // NOLINT(google-explicit-constructor)
  Result(SyntaxError error) : ok_(false) {                            // NOLINT(google-explicit-constructor)
    new (&error_) SyntaxError(std::move(error));
  }
  // Errors move, never copy: neither does a result.
  Result(const Result&) = delete;
  Result(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>) : ok_(other.ok_) {
    if (ok_) {
      new (&value_) T(std::move(other.value_));
    } else {
      new (&error_) SyntaxError(std::move(other.error_));
    }
  }
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      destroy();
      new (this) Result(std::move(other));
    }
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const {
    mark_checked();
    return ok_;
  }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert_checked(true);
    return value_;
  }
  const T& value() const& {
    assert_checked(true);
    return value_;
  }
  T take() {
    assert_checked(true);
    return std::move(value_);
  }
  const SyntaxError& error() const {
    assert_checked(false);
    return error_;
  }
  SyntaxError take_error() {
    assert_checked(false);
    return std::move(error_);
  }

 private:
  void destroy() {
    if (ok_) {
      value_.~T();
    } else {
      error_.~SyntaxError();
    }
  }

#ifdef NDEBUG
  void mark_checked() const {}
  void assert_checked(bool) const {}
#else
  void mark_checked() const { checked_ = true; }
  void assert_checked([[maybe_unused]] bool want_value) const {
    assert(checked_ && "Result must be checked before access");
    assert(ok_ == want_value && "Result read on the wrong side");
  }
#endif

  bool ok_;
  // Whether `ok()` was asked, read by the assertions. Held with NDEBUG too,
  // where it is never set, so that code built with and without it agrees on
  // the layout.
  mutable bool checked_ = false;
  union {
    T value_;
    SyntaxError error_;
  };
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
#define VELKAN_CHECK_IMPL(expr, tmp)   \
  do {                                 \
    auto tmp = (expr);                 \
    if (!tmp) return tmp.take_error(); \
  } while (false)
