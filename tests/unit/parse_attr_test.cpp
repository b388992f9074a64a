/*
 * Checks the parsers of attributes, of the option lists inside them and of visibilities. Each test
 * lexes a text into a Source, runs a parser over a Cursor on its tokens, and looks at the parsed
 * value, the printed tokens or the error. Positions in the expected errors count characters from
 * 1, with the end exclusive. A text written `__none[...]` stands for a group without visible
 * delimiters, the form in which a fragment of a declarative macro arrives.
 */
#include <gtest/gtest.h>

#include "parse_test_support.hpp"
#include "parser_entry_points.hpp"
#include "syntax/attr.hpp"
#include "syntax/vis.hpp"

namespace velkan::syntax {
namespace {

using parse_testing::parse_error;
using parse_testing::round_trip;
using parse_testing::Source;
using testing::print_attributes;
using testing::print_meta_list;

// Joins both readers into the one function that round_trip and parse_error take. The order is
// fixed: outer attributes are read first, and one that comes after an inner attribute is left
// unread. Either reader's error ends the function at once through VELKAN_TRY.
Result<std::vector<Attribute>> outer_and_inner(Cursor& cursor) {
  VELKAN_TRY(std::vector<Attribute> attrs, parse_outer_attributes(cursor));
  VELKAN_TRY(std::vector<Attribute> inner, parse_inner_attributes(cursor));
  for (Attribute& attr : inner) attrs.push_back(std::move(attr));
  return attrs;
}

TEST(Attribute, RoundTrips) {
  const char* cases[] = {
      "#[test]",
      "#[::core::prelude::v1::test]",
      "#[cfg(all(unix, not(test)))]",
      "#[doc = \"text\"] #[doc = r\"raw\"]",
      "#[a[1]] #[b{2}]",
      "#[crate::x = 1 + 2]",
      "#[unsafe(no_mangle)]",
      "#[doc = concat!(\"a\", \"b\")]",
      "#[test] #![inner] #![allow(x)]",
      "#[doc = \" text\"] #![doc = \" inner\"]",
      "# ! [spaced]",
      "#[r#type]",
      "#[a::<T>::b]",
  };
  for (const char* text : cases) EXPECT_EQ(round_trip(text, outer_and_inner, print_attributes), "") << text;
}

TEST(Attribute, StylesAndMeta) {
  Source source("#[a] #[b(1)] #![c = 2] #[d]");
  ParseState state;
  // One cursor serves both readers, so each starts where the other stopped. The outer reader takes
  // `#[a]` and `#[b(1)]`, the inner one `#![c = 2]`, and `#[d]` remains.
  Cursor cursor(source.tokens(), state);
  Result<std::vector<Attribute>> outer = parse_outer_attributes(cursor);
  ASSERT_TRUE(outer);
  ASSERT_EQ(outer.value().size(), 2u);
  EXPECT_EQ(outer.value()[0].meta.kind, Meta::Kind::Path);
  EXPECT_EQ(outer.value()[1].meta.kind, Meta::Kind::List);
  EXPECT_EQ(outer.value()[1].style, AttrStyle::Outer);
  // An outer reader stops before `#!`; the inner reader stops before `#[`.
  Result<std::vector<Attribute>> inner = parse_inner_attributes(cursor);
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner.value().size(), 1u);
  const Attribute& attr = inner.value()[0];
  EXPECT_EQ(attr.style, AttrStyle::Inner);
  ASSERT_TRUE(attr.bang);
  EXPECT_EQ(attr.meta.kind, Meta::Kind::NameValue);
  ASSERT_TRUE(attr.meta.value.is_literal());
  EXPECT_EQ(attr.meta.value.literal().kind, LitKind::Int);
  EXPECT_TRUE(cursor.peek_punct('#'));
  // An inner attribute switched to the outer style prints without its `!`.
  const Span pound = attr.pound.span();
  // Both spans are copied before the move below, because `attr` refers to the element that is
  // moved from.
  const Span brackets = attr.brackets.span();
  Attribute as_outer = std::move(inner.value()[0]);
  as_outer.style = AttrStyle::Outer;
  TokenStream printed = as_outer.to_tokens();
  // Two trees are the `#` and the bracket group; a printed `!` would make a third.
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].span(), pound);
  EXPECT_EQ(printed[1].span(), brackets);
}

TEST(Attribute, MetaFragmentsOfDeclarativeMacros) {
  Source source("#[__none[test]] #[__none[flavor = \"x\"]]");
  ParseState state;
  Cursor cursor(source.tokens(), state);
  Result<std::vector<Attribute>> attrs = parse_outer_attributes(cursor);
  ASSERT_TRUE(attrs);
  ASSERT_EQ(attrs.value().size(), 2u);
  // single_ident returns a pointer, so it is checked before the text is read through it.
  ASSERT_NE(attrs.value()[0].meta.path.single_ident(), nullptr);
  EXPECT_EQ(attrs.value()[0].meta.path.single_ident()->text(), "test");
  EXPECT_EQ(attrs.value()[1].meta.kind, Meta::Kind::NameValue);
  EXPECT_EQ(round_trip("#[__none[a(b)]] #[__none[test]]", outer_and_inner, print_attributes), "");
  // A `$p:path` fragment with the rest of the item after it.
  Source paths("#[__none[a::b](x)] #[__none[c] = 1]");
  Cursor path_cursor(paths.tokens(), state);
  Result<std::vector<Attribute>> with_paths = parse_outer_attributes(path_cursor);
  ASSERT_TRUE(with_paths);
  ASSERT_EQ(with_paths.value().size(), 2u);
  EXPECT_EQ(with_paths.value()[0].meta.kind, Meta::Kind::List);
  EXPECT_EQ(with_paths.value()[0].meta.path.segments.size(), 2u);
  EXPECT_EQ(with_paths.value()[1].meta.kind, Meta::Kind::NameValue);
  EXPECT_EQ(round_trip("#[__none[a::b](x)] #[__none[c] = 1]", outer_and_inner, print_attributes), "");
  // A fragment must be used up by the attribute inside it. Here `a` is a whole path, and the `b`
  // left in the group is the error, at column 12.
  EXPECT_EQ(parse_error("#[__none[a b]]", outer_and_inner), "unexpected token @12..13");
}

TEST(Attribute, Rejections) {
  const std::pair<const char*, const char*> cases[] = {
      {"#[a b]", "expected one of `(`, `::`, `=`, `[`, `]`, or `{`, found `b` @5..6"},
      {"#[a = ]", "expected expression, found `]` @7..8"},
      {"#[a(b) c]", "expected `]`, found `c` @8..9"},
      {"#[1]", "expected identifier, found `1` @3..4"},
      {"#[]", "expected identifier, found `]` @3..4"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text, outer_and_inner), message) << text;
}

TEST(MetaList, RoundTripsAndForms) {
  // A comma ends an item only outside the value's own syntax: those in `f::<A, B>()` and `<T as
  // Tr<U, V>>::X` belong to the expression. An empty list and one trailing comma are both valid,
  // and a fragment may hold an item or another fragment.
  const char* cases[] = {
      "",
      "flavor = \"current_thread\"",
      "flavor = \"current_thread\",",
      "crate = \"velkan1\", worker_threads = 4, start_paused = true",
      "worker_threads = -1, a = threads(), b = x::y, c = S { a: 1 }, d = [0; 4]",
      "multi_thread, flavor(\"local\"), x[1], y{2}",
      "a = |x| x + 1, b = if c { 1 } else { 2 }",
      "a = __none[1]",
      "a = f::<A, B>(), b = <T as Tr<U, V>>::X",
      "a = 1, __none[flavor = \"x\"], __none[__none[b]]",
  };
  for (const char* text : cases) EXPECT_EQ(round_trip(text, parse_meta_list, print_meta_list), "") << text;

  Source source("a = 1, b = -1, c = true, d = __none[\"x\"], e = (1), f = x");
  ParseState state;
  Cursor cursor(source.tokens(), state);
  Result<MetaList> list = parse_meta_list(cursor);
  ASSERT_TRUE(list);
  ASSERT_EQ(list.value().items.size(), 6u);
  // Only a bare literal counts. `-1` is a negation applied to a literal, and a literal inside a
  // fragment or parentheses is not seen as one either. `true` does count, although it is lexed as
  // an identifier.
  const bool literal[] = {true, false, true, false, false, false};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(list.value().items[i].value.is_literal(), literal[i]) << i;
  }
  EXPECT_EQ(list.value().items[2].value.literal().kind, LitKind::Bool);
}

TEST(MetaList, Rejections) {
  // `==` and `=>` are taken whole, so `a == 1` fails at 3..5 and is not read as `a =` with a bad
  // value. In `a,,` the first comma is a valid separator, and the second stands where a name must
  // begin. `@end..end` marks an error with no token left to point at.
  const std::pair<const char*, const char*> cases[] = {
      {"flavor = \"x\" y", "expected `,`, found `y` @14..15"},
      {"a b", "expected `,`, found `b` @3..4"},
      {"a = 1 +", "unexpected end of input, expected expression @end..end"},
      {"a,,", "expected identifier, found `,` @3..4"},
      {"= 1", "expected identifier, found `=` @1..2"},
      {"a == 1", "expected `,`, found `==` @3..5"},
      {"a => 1", "expected `,`, found `=>` @3..5"},
      {"a::b::", "expected `,`, found `::` @5..7"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text, parse_meta_list), message) << text;
}

TEST(Visibility, Forms) {
  struct Case {
    const char* text;
    Visibility::Kind kind;
    std::size_t consumed;
  };
  // `consumed` counts token trees, not characters: `pub(crate)` is two, the word and its group,
  // while the same text inside a fragment is one. An empty fragment is still consumed though it
  // means inherited visibility, but a fragment holding `u8` is left for the caller as a type.
  const Case cases[] = {
      {"fn", Visibility::Kind::Inherited, 0},
      {"pub fn", Visibility::Kind::Public, 1},
      {"pub(crate) fn", Visibility::Kind::Restricted, 2},
      {"pub(self)", Visibility::Kind::Restricted, 2},
      {"pub(super)", Visibility::Kind::Restricted, 2},
      {"pub(in crate::a::b)", Visibility::Kind::Restricted, 2},
      {"pub(in super)", Visibility::Kind::Restricted, 2},
      // Lookalikes: the group is a tuple field's type, not a restriction.
      {"pub (crate::X)", Visibility::Kind::Public, 1},
      {"pub (u8, u16)", Visibility::Kind::Public, 1},
      {"pub ()", Visibility::Kind::Public, 1},
      {"pub(crate, x)", Visibility::Kind::Public, 1},
      {"r#pub", Visibility::Kind::Inherited, 0},
      // `$v:vis` fragments.
      {"__none[pub(crate)] fn", Visibility::Kind::Restricted, 1},
      {"__none[] fn", Visibility::Kind::Inherited, 1},
      {"__none[u8]", Visibility::Kind::Inherited, 0},
      {"pub(in __none[crate::a])", Visibility::Kind::Restricted, 2},
  };
  for (const Case& c : cases) {
    Source source(c.text);
    ParseState state;
    Cursor cursor(source.tokens(), state);
    Result<Visibility> vis = parse_visibility(cursor);
    // Parsing succeeds in every row, since a text without a visibility is simply inherited.
    ASSERT_TRUE(vis) << c.text;
    EXPECT_EQ(vis.value().kind, c.kind) << c.text;
    EXPECT_EQ(cursor.index(), c.consumed) << c.text;
    TokenStream printed;
    vis.value().print(printed);
    // What is printed must equal exactly the trees the parser consumed, so a lookalike group that
    // was left alone must not show up in the output.
    EXPECT_TRUE(same_tokens(printed, TokenStream(source.tokens().begin(), source.tokens().begin() + c.consumed)));
  }
  EXPECT_EQ(round_trip("pub(in crate::a)", parse_visibility), "");
}

}  // namespace
}  // namespace velkan::syntax
