/*
 * Checks how a single token is sorted into a literal kind and how its value is then read. Most
 * tests build the token directly, without lexing any text; only the last one reads from a Source
 * through a cursor. `classify_literal` yields a Lit, on which the value readers are called.
 * Classification and reading are separate steps: a number too large for 64 bits is still sorted as
 * an integer, and the error comes only when its value is asked for.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "parse_test_support.hpp"
#include "syntax/lit.hpp"
#include "syntax_entries.hpp"

namespace velkan::syntax {
namespace {

using parse_testing::Source;

// Turns the kind into text so that a failed comparison shows a readable name. The switch has no
// default, which lets a compiler warn when a new kind is not handled.
const char* kind_name(LitKind kind) {
  switch (kind) {
    case LitKind::Str: return "Str";
    case LitKind::ByteStr: return "ByteStr";
    case LitKind::CStr: return "CStr";
    case LitKind::Byte: return "Byte";
    case LitKind::Char: return "Char";
    case LitKind::Int: return "Int";
    case LitKind::Float: return "Float";
    case LitKind::Bool: return "Bool";
    case LitKind::Verbatim: return "Verbatim";
  }
  return "?";
}

// The kind is held as the text that `kind_name` returns, so a new row must use that exact
// spelling.
struct ClassifyCase {
  const char* text;  // one literal token as the compiler hands it over
  const char* kind;
  const char* suffix;
};

// A suffix begins only where the digits of the base end. `0x1f32` has no suffix, because `f`, `3`
// and `2` are all hex digits, while `0xffu8` splits before the `u`. In `1f32` the suffix alone
// makes the number a float.
TEST(Literal, Classification) {
  const ClassifyCase cases[] = {
      {"\"a\"", "Str", ""},          {"r\"a\"", "Str", ""},        {"r#\"a\"#", "Str", ""},
      {"\"a\"suf", "Str", "suf"},    {"b\"a\"", "ByteStr", ""},    {"br#\"a\"#", "ByteStr", ""},
      {"c\"a\"", "CStr", ""},        {"cr\"a\"", "CStr", ""},      {"b'a'", "Byte", ""},
      {"'a'", "Char", ""},           {"'\\u{1F600}'", "Char", ""}, {"1", "Int", ""},
      {"1u8", "Int", "u8"},          {"1_000i64", "Int", "i64"},   {"0x1f", "Int", ""},
      {"0x1f32", "Int", ""},         {"0xffu8", "Int", "u8"},      {"0b1010_1010", "Int", ""},
      {"0o17usize", "Int", "usize"}, {"1f32", "Float", "f32"},     {"1e3", "Float", ""},
      {"1.5", "Float", ""},          {"2.", "Float", ""},          {"1.0e-3f64", "Float", "f64"},
      {"1E+5", "Float", ""},         {"0.1", "Float", ""},
  };
  for (const ClassifyCase& c : cases) {
    Lit lit = classify_literal(TokenTree::literal(c.text, Span::call_site()));
    // Compares the characters; a plain equality check on two C strings would compare their
    // addresses.
    EXPECT_STREQ(kind_name(lit.kind), c.kind) << c.text;
    EXPECT_EQ(literal_suffix(lit), c.suffix) << c.text;
  }
}

TEST(Literal, SignedAndOtherTokens) {
  // A literal token starting with `-` arrives only from declarative macros.
  EXPECT_EQ(classify_literal(TokenTree::literal("-1", Span{})).kind, LitKind::Int);
  EXPECT_EQ(classify_literal(TokenTree::literal("-1.5", Span{})).kind, LitKind::Float);
  // A minus sign is accepted before a number only, so a signed string falls back to Verbatim.
  EXPECT_EQ(classify_literal(TokenTree::literal("-\"a\"", Span{})).kind, LitKind::Verbatim);
  // The digit 2 does not exist in base two, so this is not taken as an integer.
  EXPECT_EQ(classify_literal(TokenTree::literal("0b12", Span{})).kind, LitKind::Verbatim);
  // Booleans are identifier tokens, and the raw form `r#true` below is an ordinary name instead.
  EXPECT_EQ(classify_literal(TokenTree::ident("true", Span{})).kind, LitKind::Bool);
  EXPECT_TRUE(classify_literal(TokenTree::ident("true", Span{})).bool_value());
  EXPECT_FALSE(classify_literal(TokenTree::ident("false", Span{})).bool_value());
  EXPECT_EQ(classify_literal(TokenTree::ident("r#true", Span{})).kind, LitKind::Verbatim);
}

// The second row states its length, 7, because the value contains a zero byte that would otherwise
// end it early. A backslash before a line break removes the break and the blanks after it, so `a`
// and `b` join up. Raw strings keep their backslashes.
TEST(Literal, StringValues) {
  const std::pair<const char*, std::string> cases[] = {
      {R"("plain")", "plain"},
      {R"("\n\r\t\\\0\'\"")", std::string("\n\r\t\\\0'\"", 7)},
      {R"("\x41\u{1F600}\u{e9}")", "A\xF0\x9F\x98\x80\xC3\xA9"},
      {"\"a\\\n   \t b\"", "ab"},
      {"\"a\\\r\n  b\"", "ab"},
      {R"(r"\n")", "\\n"},
      {R"(r##"a"#b"##)", "a\"#b"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
      {R"("x"suffix)", "x"},
  };
  for (const auto& [text, value] : cases) {
    Lit lit = classify_literal(TokenTree::literal(text, Span{}));
    EXPECT_EQ(lit.str_value(), value) << text;
  }
}

// Underscores are skipped and leading zeros do not change the base, so `007` is decimal 7.
// `0x1f32` is 4096 + 3840 + 48 + 2 = 7986. The octal 1 followed by 21 zeros is 2 to the power of
// 63.
TEST(Literal, IntegerValuesInAnyBase) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"0", 0},
      {"4u8", 4},
      {"1_000", 1000},
      {"1_000i64", 1000},
      {"0x10", 16},
      {"0x1f32", 7986},
      {"0xFF_u8", 255},
      {"0b1010_1010", 170},
      {"0o17", 15},
      {"0o17usize", 15},
      {"007", 7},
      {"0_0", 0},
      {"0x0_0", 0},
      {"000000001000000000", 1000000000},
      {"0x3B9ACA00", 1000000000},
      {"0o1000000000000000000000", 9223372036854775808u},
      {"18446744073709551615", UINT64_MAX},
      {"0xffff_ffff_ffff_ffff", UINT64_MAX},
      {"0b"
       "1111111111111111111111111111111111111111111111111111111111111111",
       UINT64_MAX},
  };
  for (const auto& [text, value] : cases) {
    Result<std::uint64_t> read = classify_literal(TokenTree::literal(text, Span{})).int_value();
    // The value may be read only from a successful result, so a failure has to stop the test here.
    ASSERT_TRUE(read.ok()) << text;
    EXPECT_EQ(read.value(), value) << text;
  }
}

// The first row is one above the largest 64-bit value. A minus sign is refused as a digit, even in
// `-0`, and that message also takes precedence when the number is too large, as in the last row.
TEST(Literal, IntegerValuesThatDoNotFit) {
  const std::pair<const char*, const char*> cases[] = {
      {"18446744073709551616", "number too large to fit in target type"},
      {"99999999999999999999", "number too large to fit in target type"},
      {"0xffffffffffffffffffffffffffffffff", "number too large to fit in target type"},
      {"0x10000000000000000000000000", "number too large to fit in target type"},
      {"0b1"
       "0000000000000000000000000000000000000000000000000000000000000000",
       "number too large to fit in target type"},
      {"0o2000000000000000000000", "number too large to fit in target type"},
      {"-12", "invalid digit found in string"},
      {"-0x10", "invalid digit found in string"},
      {"-0", "invalid digit found in string"},
      {"-99999999999999999999", "invalid digit found in string"},
  };
  for (const auto& [text, message] : cases) {
    Result<std::uint64_t> read = classify_literal(TokenTree::literal(text, Span{7})).int_value();
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error().messages()[0].text, message) << text;
    // The number 7 is only a marker: the error must carry the token's own span at both ends.
    EXPECT_EQ(read.error().messages()[0].start, Span{7}) << text;
    EXPECT_EQ(read.error().messages()[0].end, Span{7}) << text;
  }
}

// Three calls share one cursor, so each success must move it on by exactly one token. The
// identifier `true` is accepted as a literal, while `x` is refused at its own position.
TEST(Literal, ParseLit) {
  Source source("1u8 true x");
  ParseState state;
  Cursor cursor(source.tokens(), state);
  Result<Lit> first = parse_lit(cursor);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value().kind, LitKind::Int);
  EXPECT_EQ(first.value().span(), source.tokens()[0].span());
  Result<Lit> second = parse_lit(cursor);
  ASSERT_TRUE(second);
  EXPECT_EQ(second.value().kind, LitKind::Bool);
  Result<Lit> third = parse_lit(cursor);
  ASSERT_FALSE(third);
  EXPECT_EQ(source.describe(third.error()), "expected literal, found `x` @10..11");
}

}  // namespace
}  // namespace velkan::syntax
