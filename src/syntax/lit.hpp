// Literals: classification, string values and integer digits.
#pragma once

#include <cstdint>
#include <string>

#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

enum class LitKind : std::uint8_t { Str, ByteStr, CStr, Byte, Char, Int, Float, Bool, Verbatim };

// A literal: one literal token, or the identifier `true` / `false`.
struct Lit {
  LitKind kind = LitKind::Verbatim;
  TokenTree token;

  Span span() const { return token.span(); }
  // For `Str`: the value with quotes removed and escapes resolved (raw
  // strings as written).
  std::string str_value() const;
  // For `Bool`.
  bool bool_value() const { return token.is_ident("true"); }
  // For `Int`: the value in any base, digit separators and suffix ignored
  // ("0x10u8" gives 16). Fails, at the literal, with the language's own
  // messages for a value beyond 64 bits ("number too large to fit in target
  // type") and for a negative one ("invalid digit found in string").
  Result<std::uint64_t> int_value() const;

  void print(TokenStream& out) const { out.push_back(token); }
};

// Classifies a literal token or a `true` / `false` identifier.
Lit classify_literal(const TokenTree& token);

}  // namespace velkan::syntax
