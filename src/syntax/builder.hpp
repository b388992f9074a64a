// The token builder: making identifiers, punctuation, literals and groups
// with chosen spans, and quoting short pieces of source text.
#pragma once

#include <cstdint>
#include <string_view>

#include "syntax/token.hpp"

namespace velkan::syntax {

void push_ident(TokenStream& out, std::string_view text, Span span = Span::call_site());
void push_punct(TokenStream& out, char ch, Spacing spacing, Span span = Span::call_site());
// A multi-character operator such as "::" or "=>": every character but the
// last is joined to the next one.
void push_op(TokenStream& out, std::string_view op, Span span = Span::call_site());
void push_group(TokenStream& out, Delimiter delimiter, TokenStream inner, Span span = Span::call_site());

// A string literal whose value is `value`, escaped as the language requires.
TokenTree string_literal(std::string_view value, Span span = Span::call_site());
// "4usize" for 4.
TokenTree usize_literal(std::uint64_t value, Span span = Span::call_site());

// Reads `text` as source and gives every token `span`. Punctuation is joint
// only inside the pairs "::" and ">>", as generated code is written. `text`
// is fixed generated code of ours, and must be plain: ASCII identifiers,
// punctuation, delimiters, whole numbers, strings without escapes, blanks.
// Anything else is a programming error, which the code generators' tests
// catch: it yields no tokens. (`quote_lexed` reads any text, for the tests.)
TokenStream quote(std::string_view text, Span span = Span::call_site());

}  // namespace velkan::syntax
