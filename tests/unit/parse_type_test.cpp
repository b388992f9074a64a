/*
 * Feeds type, generics and where-clause texts to the parsers and checks what is printed back,
 * where a parser stops and how it words an error. Round trips and errors go through the shared
 * helpers, which parse a whole text and answer with a string to compare. The stopping tests build
 * a Source, a ParseState and a Cursor by hand and read the cursor's index after the parse, so that
 * tokens may be left over.
 */
#include <gtest/gtest.h>

#include "parse_test_support.hpp"
#include "syntax/generics.hpp"
#include "syntax/ty.hpp"
#include "syntax_entries.hpp"

namespace velkan::syntax {
namespace {

using parse_testing::parse_error;
using parse_testing::round_trip;
using parse_testing::Source;

TEST(Type, RoundTrips) {
  // Printed tokens must match the input with their spans, so optional punctuation has to survive
  // the parse: `(T)` and `(T,)` stay apart, and the last `+` of `impl Trait +` is kept. The
  // `__none[...]` rows put a type, a lifetime or an ABI string in an invisible group.
  const char* cases[] = {
      "u8",
      "&'a mut T",
      "&&str",
      "&&&'a mut &T",
      "*const T",
      "*mut *const u8",
      "*mut T",
      "[T]",
      "[T; N]",
      "[T; { N * 2 }]",
      "[[u8; 4]; 2 + 2]",
      "()",
      "(T,)",
      "(T)",
      "(A, B, C,)",
      "!",
      "_",
      "fn(u8) -> u8",
      "fn()",
      "unsafe extern \"C\" fn(*const u8, ...)",
      "extern fn(x: u8, _: u16,)",
      "extern __none[\"C\"] fn(&__none['a] u8)",
      "for<'a> fn(&'a u8) -> &'a u8",
      "fn(#[attr] x: u8)",
      "dyn Trait + Send + 'a",
      "dyn for<'a> Fn(&'a u8)",
      "dyn (Trait) + Send",
      "impl ?Sized + Trait",
      "impl Iterator<Item = &'a str> + use<'a>",
      "impl use<'a, T> + Trait",
      "impl Fn() -> u8 + Send",
      "impl Trait + 'a",
      "Box<'a + Send>",
      "&('static + Fn())",
      "Foo<'a + 'b>",
      "impl !Send + Sync",
      "dyn Trait + !Unpin",
      "impl async Fn()",
      "impl for<'a> Tr<'a> + 'static",
      "Box<dyn Error + Send + Sync>",
      "Box<Trait + Send>",
      "Box<dyn Fn(u8) -> u8 + Send + 'static>",
      "m!()",
      "m![a b]",
      "a::m!{x}",
      "__none[Vec<u8>]",
      "<T as Trait>::Assoc",
      "<[u8]>::Output",
      "Result<(), Box<dyn std::error::Error>>",
      "Pin<&mut dyn Future<Output = ()>>",
      "&dyn Fn(&mut Formatter<'_>) -> fmt::Result",
      "impl Trait +",
  };
  for (const char* text : cases) EXPECT_EQ(round_trip(text, parse_type), "") << text;
}

// `consumed` counts top-level token trees: a bracketed group is one tree, while `->` is two, one
// per character.
struct StopCase {
  const char* text;
  std::size_t consumed;
};

TEST(Type, WhereATypeEnds) {
  // Without bounds, `&` and `*const` operands stop before `+`.
  const StopCase no_bounds[] = {{"&dyn A + B", 3}, {"&impl A + B", 3}, {"*const A + B", 3}, {"A + B", 1}};
  for (const StopCase& c : no_bounds) {
    Source source(c.text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    ASSERT_TRUE(parse_type_no_bounds(cursor)) << c.text;
    EXPECT_EQ(cursor.index(), c.consumed) << c.text;
  }
  // `fn() -> u8 + Send` stops at 5, after `fn`, `()`, `-`, `>` and `u8`, because the return type
  // takes no bounds. `impl A + B, C` stops at 4, since there `+ B` belongs to the type.
  const StopCase full[] = {
      {"u8, u16", 1}, {"Vec<u8> = x", 4}, {"u8 {}", 1}, {"fn() -> u8 + Send", 5}, {"impl A + B, C", 4}};
  for (const StopCase& c : full) {
    Source source(c.text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    ASSERT_TRUE(parse_type(cursor)) << c.text;
    EXPECT_EQ(cursor.index(), c.consumed) << c.text;
  }
}

TEST(Type, Rejections) {
  // Columns count from 1 and the end is exclusive: in `[T, U]` the comma is column 3, hence
  // `@3..4`. In `fn(..., u8)` the comma after `...` is accepted and the error falls on `u8`. The
  // last row expects success: a lone lifetime with a trailing `+` parses after `dyn`.
  const std::pair<const char*, const char*> cases[] = {
      {"", "unexpected end of input, expected type @end..end"},
      {"1", "expected type, found `1` @1..2"},
      {"*T", "expected `mut` or `const` keyword, found `T` @2..3"},
      {"[T; ]", "expected expression, found `]` @5..6"},
      {"[T, U]", "expected one of `;` or `]`, found `,` @3..4"},
      {"(A B)", "expected one of `,` or `)`, found `B` @4..5"},
      {"impl", "unexpected end of input, expected bound @end..end"},
      {"fn(u8 u8)", "expected one of `,` or `)`, found `u8` @7..9"},
      {"fn(..., u8)", "expected `)`, found `u8` @9..11"},
      {"&'a", "unexpected end of input, expected type @end..end"},
      {"dyn 'a +", "ok"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(parse_error(text, parse_type), message) << text;
  }
}

TEST(Generics, RoundTrips) {
  // No generics at all and an empty `<>` both parse, and each prints back as written. In `<T =
  // Vec<Vec<u8>>>` the closing `>>>` has to be taken one character at a time, two for the `Vec`s
  // and one for the list.
  const char* cases[] = {
      "",
      "<>",
      "<T>",
      "<'a, 'b: 'a + 'c, T>",
      "<T: ?Sized + Send + 'a = u8>",
      "<T: Iterator<Item = u8>,>",
      "<const N: usize>",
      "<const N: usize = 3>",
      "<const B: bool = { true }>",
      "<const N: i32 = -1, const M: usize = N>",
      "<#[cfg(x)] T, #[a] 'a, #[b] const C: u8>",
      "<T:>",
      "<F: for<'a> Fn(&'a u8) -> &'a u8>",
      "<T = Vec<Vec<u8>>>",
  };
  for (const char* text : cases) EXPECT_EQ(round_trip(text, parse_generics), "") << text;

  const std::pair<const char*, const char*> errors[] = {
      {"<T U>", "expected one of `,` or `>`, found `U` @4..5"},
      {"<1>", "expected one of `#`, `>`, `const`, identifier, or lifetime, found `1` @2..3"},
      {"<const N>", "expected `:`, found `>` @9..10"},
      {"<T", "unexpected end of input, expected one of `,` or `>` @end..end"},
  };
  for (const auto& [text, message] : errors) EXPECT_EQ(parse_error(text, parse_generics), message) << text;
}

TEST(WhereClause, RoundTripsAndEnds) {
  const char* cases[] = {
      "",
      "where",
      "where T: Copy",
      "where T: Copy, 'a: 'b + 'c,",
      "where for<'x> &'x T: Trait",
      "where [T; N]: Sized, <T as Tr>::Out: Debug, Vec<T>: Clone",
      "where T:, U: 'static +",
      "where Self: Sized, F: FnOnce() -> R + Send + 'static",
      "where dyn A + Send: B, (dyn Tr) + 'a: Sized",
  };
  for (const char* text : cases) EXPECT_EQ(round_trip(text, parse_where_clause), "") << text;

  for (const char* text : {"where T: Copy {}", "where T: Copy;", "where T: A, {}"}) {
    Source source(text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    ASSERT_TRUE(parse_where_clause(cursor)) << text;
    // These texts end in one extra tree, `{}` or `;`, that must stay unread. In the third, the
    // comma before `{}` must not make the parser look for another predicate.
    EXPECT_EQ(cursor.index(), source.tokens().size() - 1) << text;
  }
  EXPECT_EQ(parse_error("where T", parse_where_clause), "unexpected end of input, expected `:` @end..end");
  EXPECT_EQ(parse_error("where 'a", parse_where_clause), "unexpected end of input, expected `:` @end..end");
}

}  // namespace
}  // namespace velkan::syntax
