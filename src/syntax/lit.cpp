/*
 * Classifies a literal token by its text and reads string and integer values out of it. The shape
 * functions find where the body and suffix lie and which kind the text is, working on offsets
 * without copying the body. `classify_literal` keeps only the kind, so `str_value` and `int_value`
 * work the shape out again from the token. Text that fits no known form becomes `Verbatim` instead
 * of an error.
 */
#include "syntax/lit.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "syntax/error.hpp"
#include "syntax/escape.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

namespace {

// The shape of a literal's text: where its body and its suffix are.
struct LitShape {
  // Stays `Verbatim` unless the whole text matches, suffix included; the offsets mean nothing in
  // that case.
  LitKind kind = LitKind::Verbatim;
  std::size_t body_start = 0;  // first character after the prefix and quote
  std::size_t body_end = 0;    // one past the last character before the quote
  // Equals the text size when there is no suffix. For numbers it is the same as `body_end`; for
  // quoted forms the closing delimiter lies between the two.
  std::size_t suffix_start = 0;
  bool raw = false;
  int base = 10;  // for Int
};

bool is_dec_digit(char c) { return c >= '0' && c <= '9'; }

// A suffix is empty or an identifier.
bool valid_suffix(std::string_view text, std::size_t start) {
  return start >= text.size() || is_identifier(text.substr(start));
}

// `"..."`, `r#"..."#` after a prefix of `prefix_len` characters.
bool shape_quoted(std::string_view text, std::size_t prefix_len, char quote, LitShape& shape) {
  // For `"a\"b"` this gives body 1 to 5 and suffix start 6. The kind is left for the caller to
  // set.
  std::size_t i = prefix_len;
  if (i >= text.size() || text[i] != quote) return false;
  ++i;
  shape.body_start = i;
  while (i < text.size() && text[i] != quote) {
    // Steps over the escaped character too, so `\"` does not end the body. A backslash at the very
    // end pushes `i` past the size, which the check after the loop rejects.
    if (text[i] == '\\') ++i;
    ++i;
  }
  if (i >= text.size()) return false;
  shape.body_end = i;
  shape.suffix_start = i + 1;
  return valid_suffix(text, shape.suffix_start);
}

bool shape_raw(std::string_view text, std::size_t prefix_len, LitShape& shape) {
  std::size_t i = prefix_len;
  std::size_t hashes = 0;
  while (i < text.size() && text[i] == '#') ++hashes, ++i;
  if (i >= text.size() || text[i] != '"') return false;
  shape.body_start = ++i;
  // The closing quote needs as many `#` as the opening one, so in `r#"a"b"#` the quote after `a`
  // is body text and the body runs from 3 to 6.
  std::string closing = "\"" + std::string(hashes, '#');
  std::size_t end = text.find(closing, i);
  if (end == std::string_view::npos) return false;
  shape.body_end = end;
  shape.suffix_start = end + closing.size();
  shape.raw = true;
  return valid_suffix(text, shape.suffix_start);
}

// Integers `1_000`, `0x1f`, `0b1010u8`, `0o17`; floats `1.5`, `1e3`,
// `2.`, `1f32`.
bool shape_number(std::string_view text, LitShape& shape) {
  std::size_t i = 0;
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    shape.base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    i = 2;
    shape.body_start = i;
    bool any = false;
    // For bases 2 and 8 the loop takes all decimal digits, so `0b12` fails on the `2` below
    // instead of ending the body early. In base 16 the letters `a` to `f` are digits, so `0x1f32`
    // has no suffix.
    while (i < text.size() && (text[i] == '_' || digit_value(text[i]) < (shape.base == 16 ? 16 : 10))) {
      if (text[i] != '_') {
        if (digit_value(text[i]) >= shape.base) return false;
        any = true;
      }
      ++i;
    }
    if (!any) return false;
    shape.body_end = shape.suffix_start = i;
    shape.kind = LitKind::Int;
    return valid_suffix(text, i);
  }
  shape.body_start = 0;
  while (i < text.size() && (is_dec_digit(text[i]) || text[i] == '_')) ++i;
  bool is_float = false;
  // `1.` and `1.5`, but not `1.foo` (a method call is lexed apart anyway).
  if (i < text.size() && text[i] == '.' && (i + 1 >= text.size() || is_dec_digit(text[i + 1]))) {
    is_float = true;
    ++i;
    while (i < text.size() && (is_dec_digit(text[i]) || text[i] == '_')) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    while (j < text.size() && text[j] == '_') ++j;
    // `i` moves past the `e` only once a digit follows; otherwise the `e` is left to begin the
    // suffix.
    if (j < text.size() && is_dec_digit(text[j])) {
      is_float = true;
      i = j;
      while (i < text.size() && (is_dec_digit(text[i]) || text[i] == '_')) ++i;
    }
  }
  shape.body_end = shape.suffix_start = i;
  if (!valid_suffix(text, i)) return false;
  std::string_view suffix = text.substr(i);
  // `1f32` has neither point nor exponent, so only its suffix makes it a float.
  if (suffix == "f32" || suffix == "f64" || suffix == "f16" || suffix == "f128") is_float = true;
  shape.kind = is_float ? LitKind::Float : LitKind::Int;
  return true;
}

LitShape shape_of(std::string_view text) {
  LitShape shape;
  if (text.empty()) return shape;
  // The shape call is an argument, so it has filled `shape` by the time this body copies it out.
  auto as = [&](LitKind kind, bool ok) {
    if (ok) shape.kind = kind;
    return shape;
  };
  char c = text[0];
  char c1 = text.size() > 1 ? text[1] : '\0';
  if (c == '"') return as(LitKind::Str, shape_quoted(text, 0, '"', shape));
  if (c == '\'') return as(LitKind::Char, shape_quoted(text, 0, '\'', shape));
  if (c == 'r' && (c1 == '"' || c1 == '#')) return as(LitKind::Str, shape_raw(text, 1, shape));
  if (c == 'b' && c1 == '"') return as(LitKind::ByteStr, shape_quoted(text, 1, '"', shape));
  if (c == 'b' && c1 == '\'') return as(LitKind::Byte, shape_quoted(text, 1, '\'', shape));
  if (c == 'b' && c1 == 'r') return as(LitKind::ByteStr, shape_raw(text, 2, shape));
  if (c == 'c' && c1 == '"') return as(LitKind::CStr, shape_quoted(text, 1, '"', shape));
  if (c == 'c' && c1 == 'r') return as(LitKind::CStr, shape_raw(text, 2, shape));
  if (is_dec_digit(c)) {
    // A separate shape keeps the offsets and base of a failed attempt out of the result.
    LitShape number;
    if (shape_number(text, number)) return number;
    return shape;
  }
  return shape;
}

// A literal token whose text starts with `-` (handed over by a declarative
// macro): a negative number, or nothing we know.
LitShape shape_with_sign(std::string_view text) {
  if (!text.empty() && text[0] == '-') {
    LitShape shape = shape_of(text.substr(1));
    if (shape.kind != LitKind::Int && shape.kind != LitKind::Float) return LitShape{};
    // Offsets were measured without the sign; shifting them makes them index the full text, so
    // `-12` has its body at 1 to 3.
    shape.body_start += 1;
    shape.body_end += 1;
    shape.suffix_start += 1;
    return shape;
  }
  return shape_of(text);
}

}  // namespace

Lit classify_literal(const TokenTree& token) {
  Lit lit{LitKind::Verbatim, token};
  if (token.is_ident("true") || token.is_ident("false")) {
    lit.kind = LitKind::Bool;
  } else if (token.is_literal()) {
    lit.kind = shape_with_sign(token.text()).kind;
  }
  return lit;
}

std::string Lit::str_value() const {
  if (!token.is_literal()) return token.text();
  const std::string& text = token.text();
  LitShape shape = shape_with_sign(text);
  if (shape.kind != LitKind::Str && shape.kind != LitKind::ByteStr && shape.kind != LitKind::CStr &&
      shape.kind != LitKind::Char && shape.kind != LitKind::Byte) {
    return text;
  }
  std::string_view body = std::string_view(text).substr(shape.body_start, shape.body_end - shape.body_start);
  // Backslashes in a raw body are ordinary characters, so it must not reach `unescape`.
  if (shape.raw) return std::string(body);
  return unescape(body);
}

Result<std::uint64_t> Lit::int_value() const {
  const std::string& text = token.text();
  LitShape shape = shape_with_sign(text);
  if (shape.kind != LitKind::Int || text[0] == '-') return SyntaxError("invalid digit found in string", span());
  const auto base = static_cast<std::uint64_t>(shape.base);
  std::uint64_t value = 0;
  for (std::size_t i = shape.body_start; i < shape.body_end; ++i) {
    if (text[i] == '_') continue;
    const auto digit = static_cast<std::uint64_t>(digit_value(text[i]));
    // Tests before multiplying, since unsigned overflow would wrap silently. With `value`
    // 1844674407370955161 in base 10, a next digit of 5 just fits and 6 is refused.
    if (value > (UINT64_MAX - digit) / base) return SyntaxError("number too large to fit in target type", span());
    value = value * base + digit;
  }
  return value;
}

}  // namespace velkan::syntax
