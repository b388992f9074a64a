/*
 * Checks `parse_signature`, which reads a function header from its qualifiers to its `where`
 * clause and leaves the body to the caller. Beside the tables of accepted and rejected texts,
 * separate tests look at the parts of a parsed `Signature`, at removing `async`, and at what
 * printing preserves. Printing matters as much as parsing here: tokens must come back with their
 * spans and origins, not just with the same text.
 */
#include <gtest/gtest.h>

#include "parse_test_support.hpp"
#include "syntax/signature.hpp"
#include "syntax_entries.hpp"

namespace velkan::syntax {
namespace {

using parse_testing::parse_error;
using parse_testing::round_trip;
using parse_testing::Source;

TEST(Signature, RoundTrips) {
  // The parser takes forms that are valid only in some places, such as `safe fn`, parameters
  // without names and a `where` with nothing after it. Whether a form suits its context is not
  // decided at this stage. The `__none[...]` cases put such groups where a type, pattern, trait,
  // lifetime or ABI string is expected, and the groups must still be there after printing.
  const char* cases[] = {
      "fn f()",
      "async fn main()",
      "const async unsafe extern \"C\" fn f()",
      "unsafe extern fn f()",
      "safe fn f()",
      "extern \"C-unwind\" fn f()",
      "extern r\"system\" fn f()",
      "extern c\"C\" fn f()",
      "fn r#type()",
      "fn f<'a, T: Copy>(x: &'a T) -> &'a T where T: 'a",
      "fn f(self)",
      "fn f(mut self)",
      "fn f(&self)",
      "fn f(&mut self,)",
      "fn f(&'a self)",
      "fn f(&'a mut self, x: u8)",
      "fn f(self: Box<Self>)",
      "fn f(mut self: Pin<&mut Self>)",
      "fn f((a, b): (u8, u8), Point { x, y }: Point, _: u8, mut v: Vec<u8>)",
      "fn f(#[cfg(test)] x: u8, #[a] #[b] &self)",
      "fn f(ref x: u8, &(a, b): &(u8, u8), [a, ..]: [u8; 2], S(x): S, a::B: a::B)",
      "fn printf(fmt: *const u8, ...)",
      "fn printf(fmt: *const u8, args: ...)",
      "fn f(&self, u8, Vec<u8>)",
      "fn f() -> impl Iterator<Item = &'a str> + use<'a>",
      "fn f() -> Result<(), Box<dyn Error + Send + Sync>>",
      "fn f() -> !",
      "fn f() -> impl Fn() -> u8 + Send",
      "fn f<T>() where",
      "fn f(__none[(a, b)]: __none[(u8, u8)], y: &__none[str]) -> __none[Vec<u8>] where __none[T]: __none[Tr]",
      "fn f<T>() where T: Copy, for<'x> &'x T: Tr, [T; N]: Sized, <T as Tr>::Out: Debug, Vec<T>: Clone,",
      "fn f(x: <T as __none[Tr]>::In) -> <T as __none[a::Tr]>::Out",
      // `literal` and `lifetime` fragments of declarative macros.
      "extern __none[\"C\"] fn f()",
      "extern __none[__none[\"C\"]] fn f()",
      ("fn f<__none['a]: __none['b], 'b, T: __none['a]>(x: &__none['a] T, y: &__none['b] mut u8) -> &__none['a] T "
       "where __none['a]: __none['b], T: __none['a] + Copy"),
      "fn f(&__none['a] self)",
      "fn f(&__none['a] mut self, x: u8)",
      "fn f(x: Box<dyn Tr + __none['a]>) -> impl Tr + use<__none['a]>",
  };
  for (const char* text : cases) EXPECT_EQ(round_trip(text, parse_signature), "") << text;
}

// The one text has a receiver, an attributed parameter, a variadic end, a return type and a
// `where` clause, so each field can be checked against known tokens. Absent parts matter as well:
// `unsafety` must be unset.
TEST(Signature, Parts) {
  Source source("const async fn run<T>(&self, #[x] a: u8, ...) -> u8 where T: Copy");
  ParseState state;
  Cursor cursor(source.tokens(), state);
  Result<Signature> result = parse_signature(cursor);
  ASSERT_TRUE(result);
  Signature& sig = result.value();
  EXPECT_TRUE(sig.has_async());
  EXPECT_TRUE(sig.constness);
  EXPECT_FALSE(sig.unsafety);
  EXPECT_TRUE(sig.ident.is_ident("run"));
  EXPECT_TRUE(sig.fn_token.is_ident("fn"));
  ASSERT_EQ(sig.inputs.size(), 3u);
  EXPECT_TRUE(is_receiver(sig.inputs[0]));
  EXPECT_FALSE(is_receiver(sig.inputs[1]));
  EXPECT_EQ(sig.inputs[1].tokens.size(), 5u);  // `#` `[x]` `a` `:` `u8`, without the comma
  EXPECT_TRUE(sig.inputs[2].is_variadic);
  ASSERT_TRUE(sig.output);
  // Only `u8` counts as the type; the arrow is not among its tokens.
  EXPECT_EQ(sig.output->type.tokens.size(), 1u);
  EXPECT_FALSE(sig.where_clause.empty());

  // Clearing `async` removes exactly that token; the rest keeps its spans.
  sig.clear_async();
  TokenStream printed;
  sig.print(printed);
  TokenStream expected = source.tokens();
  // Index 1 is `async`, since `const` comes first. The expected stream is the source without that
  // token, so a printer that moved or rebuilt its neighbours would show up in the comparison.
  expected.erase(expected.begin() + 1);
  EXPECT_TRUE(same_tokens(printed, expected));
}

TEST(Signature, PrintingKeepsTheBridgeOrigins) {
  Source source("unsafe fn f<T>(x: T) -> T where T: Copy");
  TokenStream tokens = source.tokens();
  // Origins run from 100 upwards and differ per top-level tree, so a token rebuilt from its text
  // and span, or printed out of order, gives a wrong number. Trees inside the parameter group are
  // not marked.
  for (std::size_t i = 0; i < tokens.size(); ++i) tokens[i].set_origin(static_cast<std::uint32_t>(100 + i));
  Result<Signature> sig = parse_all(tokens, parse_signature);
  ASSERT_TRUE(sig);
  TokenStream printed;
  sig.value().print(printed);
  // Sizes are compared first, and fatally, because the loop below indexes both streams with the
  // same `i`.
  ASSERT_EQ(printed.size(), tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(printed[i].origin(), 100 + i) << i;
}

TEST(Signature, EmptyParameters) {
  for (const char* text : {"fn main()", "fn main( )"}) {
    Source source(text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    Result<Signature> sig = parse_signature(cursor);
    ASSERT_TRUE(sig);
    EXPECT_TRUE(sig.value().inputs.empty());
    // A missing arrow leaves `output` unset; it is not filled in as `()`, so code that needs the
    // return type must handle both cases.
    EXPECT_FALSE(sig.value().output);
  }
}

// The `where` clause has no closing token of its own, so the brace has to end it. The cursor then
// rests on the body, ready for whoever reads the rest.
TEST(Signature, StopsBeforeTheBody) {
  Source source("fn f() -> u8 where T: Copy { body } ;");
  ParseState state;
  Cursor cursor(source.tokens(), state);
  ASSERT_TRUE(parse_signature(cursor));
  EXPECT_TRUE(cursor.peek_group(Delimiter::Brace));
}

TEST(Signature, Rejections) {
  // In `fn f(a: )` the error names the closing `)`, while `fn f() -> ` with nothing after it
  // reports the end of input. An operator is named whole, so `..=` covers columns 12 to 15. For
  // `fn f(..., a: u8)` the position is that of `a`, the parameter that follows the dots. The
  // choices listed depend on what was already read: after `fn f` both `(` and `<` fit, after `fn
  // f<T>` just `(`.
  const std::pair<const char*, const char*> cases[] = {
      {"struct S", "expected `fn`, found keyword `struct` @1..7"},
      {"async struct", "expected `fn`, found keyword `struct` @7..13"},
      {"", "unexpected end of input, expected `fn` @end..end"},
      {"fn 1()", "expected identifier, found `1` @4..5"},
      {"fn self()", "expected identifier, found keyword `self` @4..8"},
      {"fn box()", "expected identifier, found reserved keyword `box` @4..7"},
      // A group is named and placed by its opening delimiter.
      {"fn f {}", "expected one of `(` or `<`, found `{` @6..7"},
      {"fn f<T> {}", "expected `(`, found `{` @9..10"},
      {"fn f() -> 'a", "expected type, found `'a` @11..13"},
      {"fn f(x: u8 ..= 1)", "expected one of `,` or `)`, found `..=` @12..15"},
      {"fn f(a: u8 b)", "expected one of `,` or `)`, found `b` @12..13"},
      {"fn f(a: )", "expected type, found `)` @9..10"},
      {"fn f(..., a: u8)", "`...` must be the last argument of a C-variadic function @11..12"},
      {"fn f() -> ", "unexpected end of input, expected type @end..end"},
      {"fn f<T U>()", "expected one of `,` or `>`, found `U` @8..9"},
      {"fn f() where T", "unexpected end of input, expected `:` @end..end"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text, parse_signature), message) << text;
}

}  // namespace
}  // namespace velkan::syntax
