// Literals: classification, string values and integer digits.
#pragma once

#include <cstdint>
#include <string>

#include "syntax/cursor.hpp"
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
  // For `Int`: the value in base 10, digit separators and suffix removed
  // ("0x10u8" gives "16"); arbitrarily large values are kept exactly.
  std::string int_base10_digits() const;

  void print(TokenStream& out) const { out.push_back(token); }
};

// Classifies a literal token or a `true` / `false` identifier.
Lit classify_literal(const TokenTree& token);

// Converts base-10 digits to a 64-bit unsigned value. On overflow the error
// text is "number too large to fit in target type".
struct U64Conversion {
  bool ok = false;
  std::uint64_t value = 0;
  std::string error;
};
U64Conversion digits_to_u64(const std::string& digits);

}  // namespace velkan::syntax
