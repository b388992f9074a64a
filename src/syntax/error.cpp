/*
 * Builds error values and turns them into tokens that make the compiler report them. The public
 * ways to make an error all end in the constructor taking a string and two spans, which stores a
 * single message. `spanned` takes those spans from the ends of a token stream.
 */
#include "syntax/error.hpp"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "syntax/builder.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

std::string concat(std::initializer_list<std::string_view> pieces) {
  // Sums the sizes first, so that the appends need no reallocation.
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string out;
  out.reserve(size);
  for (std::string_view piece : pieces) out += piece;
  return out;
}

SyntaxError::SyntaxError(std::string message, Span span) : SyntaxError(std::move(message), span, span) {}

SyntaxError::SyntaxError(std::string message, Span start, Span end) {
  messages_.push_back({std::move(message), start, end});
}

SyntaxError::SyntaxError(const char* message, Span span) : SyntaxError(std::string(message), span, span) {}

SyntaxError::SyntaxError(const char* message, Span start, Span end) : SyntaxError(std::string(message), start, end) {}

SyntaxError SyntaxError::spanned(const char* message, const TokenStream& tokens) {
  return SyntaxError(std::string(message), first_span(tokens), last_span(tokens));
}

SyntaxError::SyntaxError(SyntaxError&& other) noexcept = default;
SyntaxError& SyntaxError::operator=(SyntaxError&& other) noexcept = default;
SyntaxError::~SyntaxError() = default;

SyntaxError SyntaxError::spanned(std::string message, const TokenStream& tokens) {
  return SyntaxError(std::move(message), first_span(tokens), last_span(tokens));
}

TokenStream SyntaxError::to_compile_error() const {
  TokenStream out;
  for (const ErrorMessage& message : messages_) {
    // The leading `::` keeps a local item named `core` from being picked up. Start span on the
    // path and end span on the group let rustc underline everything between.
    push_op(out, "::", message.start);
    push_ident(out, "core", message.start);
    push_op(out, "::", message.start);
    push_ident(out, "compile_error", message.start);
    push_punct(out, '!', Spacing::Alone, message.start);
    // Braces let several invocations follow one another without semicolons.
    push_group(out, Delimiter::Brace, stream_of(string_literal(message.text, message.end)), message.end);
  }
  return out;
}

}  // namespace velkan::syntax
