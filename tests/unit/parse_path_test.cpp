/*
 * Checks `parse_path` in its three styles, which differ in when `<` opens generic arguments and in
 * which words may be segments. The tables cover texts that print back unchanged, the number of
 * trees a path takes before it stops, and the wording of errors. One further test looks into the
 * parsed `Path`, including qualified paths and paths held in a `__none[...]` group.
 */
#include <gtest/gtest.h>

#include "parse_test_support.hpp"
#include "syntax/path.hpp"

namespace velkan::syntax {
namespace {

using parse_testing::parse_error;
using parse_testing::round_trip;

// `round_trip` and `parse_error` call a parser with just a cursor, so the style is bound here. It
// is captured by value because the lambda outlives this call.
auto path_parser(PathStyle style) {
  return [style](Cursor& cursor) { return parse_path(cursor, style); };
}

TEST(Path, RoundTripsInTypeStyle) {
  // In `Vec<Vec<Vec<u8>>>` each `>` of the run closes one list. `Foo<'static, 'c'>` puts a
  // lifetime beside a character literal, which both begin with a quote. Empty lists and trailing
  // commas, as in `Foo<>` and `HashMap<K, V,>`, must survive printing.
  const char* cases[] = {
      "a",
      "::a::b",
      "crate::x",
      "self::x",
      "super::super::x",
      "Self::Assoc",
      "r#type::r#async",
      "Vec<u8>",
      "Vec::<u8>",
      "HashMap<K, V,>",
      "Foo<>",
      "Foo<'a, T, 3>",
      "Foo<-3>",
      "Foo<{ N + 1 }>",
      "Foo<true>",
      "Foo<'static, 'c'>",
      "Vec<Vec<u8>>",
      "Vec<Vec<Vec<u8>>>",
      "Iterator<Item = u8>",
      "Iterator<Item = Vec<u8>>",
      "Iterator<Item: Copy + Send>",
      "Tr<Assoc<'a> = &'a str>",
      "Tr<Assoc<T>: Copy>",
      "Tr<N = 3>",
      "T::Assoc<'a, U>",
      "Fn(u8, &str) -> bool",
      "FnMut()",
      "FnOnce(u8,) -> Box<dyn Fn() -> u8>",
      "<T as Trait>::Assoc",
      "<T>::Assoc",
      "<[u8]>::len",
      "<T as Trait<U>>::Out",
      "<Vec<T> as IntoIterator>::IntoIter::Item",
      "<<A as B>::C as D>::E",
      "a::b<c::d<e>, f>::g",
      "__none[a::b<c>]",
      "<T as __none[Tr<U>]>::Out",
  };
  for (const char* text : cases) EXPECT_EQ(round_trip(text, path_parser(PathStyle::Type)), "") << text;
}

TEST(Path, RoundTripsInExpressionAndMetaStyle) {
  // Expression style needs `::` before the generic arguments, because a bare `<` there is a
  // comparison.
  const char* expression[] = {"Vec::<u8>::new",          "a::b::c", "::std::mem::swap::<u8>",
                              "<T as Default>::default", "Self",    "iter::empty::<Vec<u8>>"};
  for (const char* text : expression) {
    EXPECT_EQ(round_trip(text, path_parser(PathStyle::Expression)), "") << text;
  }
  // Meta style takes keywords as segments, as in `fn::async::self`, while type style rejects `fn`
  // as a path.
  const char* meta[] = {"crate",     "r#type", "fn::async::self", "::core::prelude::v1::test",
                        "a::<T>::b", "test",   "__none[a::b]"};
  for (const char* text : meta) EXPECT_EQ(round_trip(text, path_parser(PathStyle::Meta)), "") << text;
}

TEST(Path, Structure) {
  parse_testing::Source source("::core::prelude::<T>::test");
  ParseState state;
  Cursor cursor(source.tokens(), state);
  Result<Path> path = parse_path(cursor, PathStyle::Meta);
  ASSERT_TRUE(path);
  EXPECT_TRUE(cursor.eof());
  EXPECT_TRUE(path.value().has_leading_colon());
  ASSERT_EQ(path.value().segments.size(), 3u);
  // The leading `::` is recorded apart and the one before `<T>` doesn't count either, which leaves
  // the two that join three segments.
  EXPECT_EQ(path.value().separators.size(), 2u);
  EXPECT_TRUE(path.value().segments[2].ident.is_ident("test"));
  EXPECT_TRUE(path.value().segments[1].has_arguments());
  // More than one segment means there is no single identifier, and a null pointer says so.
  EXPECT_EQ(path.value().single_ident(), nullptr);

  parse_testing::Source single("r#flavor");
  Cursor one(single.tokens(), state);
  Result<Path> flavor = parse_path(one, PathStyle::Meta);
  ASSERT_TRUE(flavor);
  ASSERT_NE(flavor.value().single_ident(), nullptr);
  // The `r#` prefix stays in the text, so code that compares names has to allow for it.
  EXPECT_EQ(flavor.value().single_ident()->text(), "r#flavor");

  parse_testing::Source qualified("<T as Tr>::X");
  Cursor q(qualified.tokens(), state);
  Result<Path> qpath = parse_path(q, PathStyle::Type);
  ASSERT_TRUE(qpath);
  // The `::` after the closing `>` is stored with the qualified part, so `segments` holds `X`
  // alone.
  EXPECT_EQ(qpath.value().qself.size(), 7u);  // `<` `T` `as` `Tr` `>` `:` `:`
  EXPECT_EQ(qpath.value().segments.size(), 1u);

  // A `$p:path` fragment is the path it holds, printed as the group.
  parse_testing::Source fragment("__none[flavor]");
  Cursor f(fragment.tokens(), state);
  Result<Path> fpath = parse_path(f, PathStyle::Meta);
  ASSERT_TRUE(fpath);
  EXPECT_TRUE(f.eof());
  ASSERT_NE(fpath.value().single_ident(), nullptr);
  EXPECT_EQ(fpath.value().single_ident()->text(), "flavor");
  // Segments are read from inside the group, yet printing gives back the group itself as one tree
  // and not the bare `flavor`.
  TokenStream printed = fpath.value().to_tokens();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].is_group(Delimiter::None));
}

struct StopCase {
  const char* text;
  PathStyle style;
  std::size_t consumed;  // trees the path takes
};

// A path that can't go on is still a success, and the rest is left for the caller. Counts are in
// trees, and `::` is two of them: `a::b::{c}` gives `a`, `:`, `:`, `b`, so 4, with the second `::`
// left unread. In `Vec::<Vec<u8>>>> x` two of the four `>` close the lists, which makes 9.
TEST(Path, StopsWhereTheStyleEnds) {
  const StopCase cases[] = {
      {"a < b", PathStyle::Expression, 1},  // a comparison, not generics
      {"a<b>", PathStyle::Meta, 1},
      {"Vec<u8>= x", PathStyle::Type, 4},       // `>=` after a type closes the list
      {"Vec<Vec<u8>>= x", PathStyle::Type, 7},  // and so does `>>=`
      {"Vec::<Vec<u8>>>> x", PathStyle::Expression, 9},
      {"a::b::{c}", PathStyle::Expression, 4},
      {"a::*", PathStyle::Type, 1},
      {"f(x)", PathStyle::Expression, 1},
      {"a: b", PathStyle::Type, 1},
      {"a : : b", PathStyle::Type, 1},  // `: :` is not `::`
  };
  for (const StopCase& c : cases) {
    parse_testing::Source source(c.text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    Result<Path> path = parse_path(cursor, c.style);
    ASSERT_TRUE(path) << c.text;
    EXPECT_EQ(cursor.index(), c.consumed) << c.text;
  }
}

TEST(Path, Rejections) {
  // Some of these fail after the path itself was read. `a::` parses as `a` and leaves `::` behind,
  // so the complaint is about an unexpected token at column 2. In the same way, `__none[a b]` must
  // hold one path and nothing more, and `b` at column 10 is reported.
  const std::pair<const char*, const char*> cases[] = {
      {"fn", "expected identifier, found keyword `fn` @1..3"},
      {"1", "expected identifier, found `1` @1..2"},
      {"a::", "unexpected token @2..3"},
      {"Vec<u8", "unexpected end of input, expected one of `,` or `>` @end..end"},
      {"Vec<u8 u16>", "expected one of `,` or `>`, found `u16` @8..11"},
      {"<T as Tr>", "unexpected end of input, expected `::` @end..end"},
      {"<T Tr>::X", "expected one of `as` or `>`, found `Tr` @4..6"},
      {"Fn(u8 u8)", "expected one of `,` or `)`, found `u8` @7..9"},
      {"Fn(u8) -> ", "unexpected end of input, expected type @end..end"},
      {"_", "expected identifier, found reserved identifier `_` @1..2"},
      {"__none[a b]", "unexpected token @10..11"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(parse_error(text, path_parser(PathStyle::Type)), message) << text;
  }
}

}  // namespace
}  // namespace velkan::syntax
