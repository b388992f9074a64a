// Entry points into the grammar that only the tests call: the macros read
// literals, bounds and types without bounds only as parts of larger syntax.
#pragma once

#include <string>
#include <string_view>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/grammar.hpp"
#include "syntax/lit.hpp"
#include "syntax/signature.hpp"
#include "syntax/token.hpp"
#include "syntax/ty.hpp"

namespace velkan::syntax {

// literal: a literal token, or `true` / `false`.
inline Result<Lit> parse_lit(Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree && (tree->is_literal() || tree->is_ident("true") || tree->is_ident("false"))) {
    return classify_literal(cursor.next());
  }
  return cursor.error_expected("literal");
}

// As `parse_type`, but a bare `dyn`/`impl` bound list stops before `+` (the
// operand of `&` and of `*const` / `*mut`).
inline Result<Type> parse_type_no_bounds(Cursor& cursor) {
  Type type;
  VELKAN_CHECK(grammar::type(cursor, type.tokens, false));
  return type;
}

// Bounds `Trait + 'a + ?Sized + for<'x> Fn(&'x u8) + (Trait) + use<'a>`,
// appended to `out`; stops before any token that cannot continue the list.
inline Status parse_bounds(Cursor& cursor, TokenStream& out) { return grammar::bounds(cursor, out, false, true); }

// The type suffix of a number or quoted literal as written ("u8" for `4u8`,
// "f64" for `1.0e-3f64`), or empty: what follows the quotes, or the digits,
// fraction and exponent.
inline std::string literal_suffix(const Lit& lit) {
  std::string_view text = lit.token.text();
  if (!lit.token.is_literal() || lit.kind == LitKind::Verbatim) return "";
  auto digit = [](char c, bool hex) {
    return c == '_' || (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  };
  std::size_t i = 0;
  if (lit.kind != LitKind::Int && lit.kind != LitKind::Float) {
    i = text.find_last_of(lit.kind == LitKind::Char || lit.kind == LitKind::Byte ? '\'' : '"');
    std::size_t hashes = i + 1;
    while (hashes < text.size() && text[hashes] == '#') ++hashes;
    return std::string(text.substr(hashes));
  }
  bool hex = text.size() > 1 && text[0] == '0' && text[1] == 'x';
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) i = 2;
  while (i < text.size() && digit(text[i], hex)) ++i;
  if (!hex && i + 1 < text.size() && text[i] == '.' && digit(text[i + 1], false)) {
    for (++i; i < text.size() && digit(text[i], false);) ++i;
  }
  if (!hex && i + 1 < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (j < text.size() && digit(text[j], false)) {
      for (i = j; i < text.size() && digit(text[i], false);) ++i;
    }
  }
  if (i < text.size() && text[i] == '.') ++i;  // `2.`
  return std::string(text.substr(i));
}

// Whether a parameter as read is a `self` parameter: `self`, `mut self`,
// `&'a mut self`, `self: Box<Self>`, after its attributes.
inline bool is_receiver(const FnArg& arg) {
  const TokenStream& tokens = arg.tokens;
  std::size_t i = 0;
  while (i + 1 < tokens.size() && tokens[i].is_punct('#') && tokens[i + 1].is_group(Delimiter::Bracket)) i += 2;
  bool by_reference = i < tokens.size() && tokens[i].is_punct('&');
  if (by_reference) {
    ++i;
    if (i + 1 < tokens.size() && tokens[i].is_punct('\'')) i += 2;
  }
  if (i < tokens.size() && tokens[i].is_ident("mut")) ++i;
  if (i >= tokens.size() || !tokens[i].is_ident("self")) return false;
  return i + 1 == tokens.size() || (!by_reference && tokens[i + 1].is_punct(':') && !tokens[i + 1].is_joint());
}

}  // namespace velkan::syntax
