/*
 * Checks which expressions `parse_expr` accepts, where it stops, how it treats struct literals in
 * heads and how it words its errors, mostly through tables of small Rust texts. `round_trip` and
 * `parse_error` take a text and a parser and give back a string to compare; an empty string from
 * `round_trip` means success. Tests that look at the stopping point or the result build a
 * `Source`, a `ParseState` and a `Cursor` themselves. Cursor positions count top-level token
 * trees, so a bracketed group is one step however much it holds.
 */
#include <gtest/gtest.h>

#include "parse_test_support.hpp"
#include "syntax/expr.hpp"

namespace velkan::syntax {
namespace {

using parse_testing::parse_error;
using parse_testing::round_trip;
using parse_testing::Source;

TEST(Expr, RoundTrips) {
  // Optional tokens must come back as written: `f(a, b,)` keeps its last comma and `(a)` its
  // parentheses. In `return != x` and `break -= 1` the character after the jump could start an
  // operand by itself, as `!` or `-`, so the two-character operator has to be recognised first for
  // the jump to become the left operand.
  const char* cases[] = {
      "1",
      "\"s\"",
      "true",
      "x",
      "a::b::<u8>::c",
      "<T as Default>::default()",
      "-x",
      "!x",
      "*x",
      "&x",
      "&mut x",
      "&&x",
      "&raw const x",
      "-1 as u8",
      "a + b * c - d / e % f",
      "a << b >> c & d ^ e | f",
      "a == b && c != d || e < f && g >= h",
      "a as u64 + b as u64",
      "a..b",
      "a..",
      "..b",
      "..",
      "a..=b",
      "a = b += c",
      "f(a, b,)",
      "x.y.z",
      "x.0.1",
      "x.0",
      "x.f::<u8>(1)",
      "x?.y?",
      "fut.await?",
      "x[1][2]",
      "|a, b| a + b",
      "|a: u8, (b, c): (u8, u8)| -> u8 { a }",
      "move || {}",
      "async move {}",
      "async {}",
      "async move |x| x",
      "{ let a = 1; a }",
      "'a: { break 'a 1 }",
      "'outer: loop { continue 'outer; }",
      "unsafe { f() }",
      "const { 1 + 2 }",
      "if a { 1 } else if b { 2 } else { 3 }",
      "if let Some(x) = y && x > 0 { x } else { 0 }",
      "match x { _ => 1 }",
      "loop {}",
      "while let Some(x) = it.next() {}",
      "while a < b {}",
      "for x in 0..n {}",
      "for (a, b) in v.iter() {}",
      "for i in 0.. {}",
      "[0; 4]",
      "[1, 2, 3,]",
      "[]",
      "(1, 2)",
      "(1,)",
      "()",
      "(a)",
      "S { a: 1, b, ..Default::default() }",
      "S { 0: x }",
      "S {}",
      "a::S::<u8> { x: 1 }",
      "vec![1, 2]",
      "format!(\"{}\", x)",
      "m! {}",
      "return",
      "return 1",
      "break",
      "break 'a 1",
      "continue",
      "continue 'a",
      // `>=` and `>>=` after a generic list: its `>` closes the list.
      "f::<u8>>= 1",
      "f::<Vec<u8>>>= 1",
      "_",
      "__none[1]",
      "__none[a] + 1",
      "x = y == z",
      // A range without a start as an operand; a jump before an operator.
      "a == ..b + 1",
      "x & ..=b",
      "*..",
      "a < ..",
      "return != x",
      "break -= 1",
      "|| -> u8 { 1 }",
  };
  // EXPECT lets the remaining cases run after a mismatch, and the streamed text tells which one
  // failed.
  for (const char* text : cases) EXPECT_EQ(round_trip(text, parse_expr), "") << text;
}

struct EndCase {
  const char* text;
  std::size_t consumed;  // top-level trees in the expression
};

// Leftover input is not an error for `parse_expr`: it succeeds and leaves the cursor on the first
// tree it can't use. For `|x| x + 1, y` the closure takes `|`, `x`, `|`, `x`, `+` and `1`, so the
// index is 6 and the comma is left for the caller.
TEST(Expr, WhereAnExpressionEnds) {
  const EndCase cases[] = {
      {"\"x\" y", 1}, {"1, 2", 1},         {"a + b, c", 3},  {"f() g", 2},   {"x => y", 1},
      {"a -> b", 1},  {"|x| x + 1, y", 6}, {"return, x", 1}, {"a ... b", 1},
  };
  for (const EndCase& c : cases) {
    Source source(c.text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    ASSERT_TRUE(parse_expr(cursor)) << c.text;
    EXPECT_EQ(cursor.index(), c.consumed) << c.text;
  }
}

// A literal expression is one bare literal token, with `true` and `false` included. A sign,
// parentheses or a `__none[...]` group around the literal makes it something else, and `r#true` is
// a raw identifier.
TEST(Expr, LiteralOnlyForOneLiteralToken) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true},    {"\"a\"", true},      {"true", true},       {"false", true}, {"b'x'", true},   {"-1", false},
      {"(1)", false}, {"__none[1]", false}, {"threads()", false}, {"x", false},    {"1 + 1", false}, {"r#true", false},
  };
  for (const auto& [text, literal] : cases) {
    Source source(text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    Result<Expr> expr = parse_expr(cursor);
    ASSERT_TRUE(expr) << text;
    EXPECT_EQ(expr.value().is_literal(), literal) << text;
    if (literal) {
      // The literal must keep the span of the token it was read from, so that a message about it
      // points at the source.
      EXPECT_EQ(expr.value().literal().span(), source.tokens()[0].span()) << text;
    }
  }
}

TEST(Expr, NoStructLiteralInHeads) {
  // `if x == S {}`: `S` is the operand and `{}` the block.
  Source source("if x == S {} else {}");
  // Reaching the end of input is the real check here. Had `S {}` been taken as a struct literal,
  // `else` would stand where the block is expected and the parse would fail.
  ParseState state;
  Cursor cursor(source.tokens(), state);
  ASSERT_TRUE(parse_expr(cursor));
  EXPECT_TRUE(cursor.eof());
  // A struct literal inside parentheses is allowed again.
  EXPECT_EQ(round_trip("if x == (S {}) {}", parse_expr), "");
  EXPECT_EQ(round_trip("match (S { a: 1 }) { _ => () }", parse_expr), "");
  // So is the value of a jump.
  EXPECT_EQ(round_trip("match return S { a: 1 } { _ => () }", parse_expr), "");
  EXPECT_EQ(round_trip("if break S {} {}", parse_expr), "");
}

TEST(Expr, Rejections) {
  // The numbers after `@` are columns counted from 1 with the end left out, and `@end..end` marks
  // exhausted input. In `a == b == c` the second operator starts at column 8, and the span covers
  // just its first character, hence `@8..9`. `for x {}` complains about a missing `in` at the end
  // because `x {}` was already read as a struct pattern.
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input, expected expression @end..end"},
      {"a +", "unexpected end of input, expected expression @end..end"},
      {"a + ,", "expected expression, found `,` @5..6"},
      {"a == b == c", "comparison operators cannot be chained @8..9"},
      {"a < b > c", "comparison operators cannot be chained @7..8"},
      // `>>>=` closes two generic lists and leaves the comparison `>=`.
      {"a < f::<Vec<u8>>>= b", "comparison operators cannot be chained @17..18"},
      {"f(a b)", "expected one of `,` or `)`, found `b` @5..6"},
      {"[a b]", "expected one of `,`, `.`, `;`, or `]`, found `b` @4..5"},
      {"x.", "unexpected end of input, expected identifier @end..end"},
      {"if a", "unexpected end of input, expected `{` @end..end"},
      {"if a {} else b", "expected `{`, found `b` @14..15"},
      {"S { a: 1 b }", "expected one of `,`, `:`, or `}`, found `b` @10..11"},
      {"S { ..a, }", "expected `}`, found `,` @8..9"},
      {"|a: u8 b| 1", "expected one of `,` or `|`, found `b` @8..9"},
      {"a..=", "unexpected end of input, expected expression @end..end"},
      {"fn", "expected expression, found keyword `fn` @1..3"},
      {"for x {}", "unexpected end of input, expected `in` @end..end"},
      {"'a: x", "expected one of `loop`, `while`, `for`, or `{`, found `x` @5..6"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text, parse_expr), message) << text;
}

}  // namespace
}  // namespace velkan::syntax
