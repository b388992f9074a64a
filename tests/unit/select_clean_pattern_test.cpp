#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/macro_table.hpp"
#include "pat_test_support.hpp"
#include "select/select.hpp"

namespace velkan::select {
namespace {

using syntax::Delimiter;
using syntax::TokenStream;
using syntax::TokenTree;
using syntax::testing::lex_text;
using syntax::testing::render;
using syntax::testing::taken_from;

struct Case {
  const char* input;
  const char* output;
};

// The output reads as `output`, and every tree of it, with its spans, was
// taken from the input in order.
void expect_cleaned(const Case& c) {
  SCOPED_TRACE(c.input);
  TokenStream input = lex_text(c.input);
  TokenStream output = clean_pattern_macro(input);
  EXPECT_EQ(render(output), render(lex_text(c.output)));
  EXPECT_TRUE(taken_from(output, input)) << render(output);
}

TEST(CleanPattern, RemovesBindingModifiers) {
  const std::vector<Case> cases = {
      {"ref x", "x"},
      {"mut x", "x"},
      {"ref mut x", "x"},
      {"Some(ref x)", "Some(x)"},
      {"&mut x", "&x"},
      {"&mut (a, ref b)", "&(a, b)"},
      {"(ref a, mut b)", "(a, b)"},
      {"(ref x,)", "(x,)"},
      {"[ref a, .., mut b]", "[a, .., b]"},
      {"S { ref a, b: ref mut c, .. }", "S { a, b: c, .. }"},
      {"x @ Some(ref y)", "x @ Some(y)"},
      {"ref mut x @ Some(ref y)", "x @ Some(y)"},
      {"Some(ref a | ref b)", "Some(a | b)"},
      {"Some(| ref a | ref b)", "Some(| a | b)"},
      {"S { #[cfg(x)] ref a }", "S { #[cfg(x)] a }"},
      {"S { #[cfg(x)] a: ref b, #[cfg(y)] .. }", "S { #[cfg(x)] a: b, #[cfg(y)] .. }"},
      // one `&` per level, the `mut` of each cleared
      {"&&mut x", "&&x"},
      {"&mut &mut x", "& &x"},
      {"&mut &x", "& &x"},
      {"&(ref x, &mut y)", "&(x, &y)"},
      // nested lists, paths and members as read
      {"Foo::<u8>(ref x, (mut y, ref z), ..)", "Foo::<u8>(x, (y, z), ..)"},
      {"<T as Tr>::V { 0: ref a, r#type: mut b, ref mut r#in }", "<T as Tr>::V { 0: a, r#type: b, r#in }"},
      {"[ref head, ref mut tail @ ..]", "[head, tail @ ..]"},
      {"x @ (ref a | ref b)", "x @ (a | b)"},
      {"mut x @ 1..=5", "x @ 1..=5"},
      {"(ref x, [mut y, ..], S { z: &mut w })", "(x, [y, ..], S { z: &w })"},
      // parenthesised patterns are cleaned like a tuple element
      {"(ref x)", "(x)"},
      {"(ref a | ref b)", "(a | b)"},
      {"(| mut a)", "(| a)"},
      {"((ref x))", "((x))"},
      {"&(mut x)", "&(x)"},
      {"Some((ref x))", "Some((x))"},
      // fragments in invisible groups are read through
      {"__none[ref x]", "__none[x]"},
      {"__none[ref a | mut b]", "__none[a | b]"},
      {"Some(__none[mut x])", "Some(__none[x])"},
      {"S { a: __none[ref b] }", "S { a: __none[b] }"},
      {"__none[Some](ref x)", "__none[Some](x)"},
  };
  for (const Case& c : cases) expect_cleaned(c);
}

TEST(CleanPattern, LeavesPatternsWithoutModifiersAlone) {
  const std::vector<const char*> cases = {
      "x",
      "_",
      "..",
      "1",
      "-1",
      "\"s\"",
      "b'a'",
      "true",
      "1..=5",
      "-5..=-1",
      "'a'..='z'",
      "..=5",
      "5..",
      "1...5",
      "i32::MIN..=0",
      "<T as Tr>::C",
      "None",
      "Foo::Bar",
      "m!(ref x)",
      "m! { mut y }",
      "const { 1 }",
      "box ref x",
      "Some(box mut x)",
      "(a, b)",
      "()",
      "(..)",
      "[a, .., b]",
      "S { a, .. }",
      "&x",
      "&&x",
      "Some(A | B)",
  };
  for (const char* source : cases) expect_cleaned({source, source});
}

// Anything that is not exactly one pattern in the single form comes back as
// it was given, token for token with its spans.
TEST(CleanPattern, HandsBackWhatIsNotOnePattern) {
  const std::vector<const char*> cases = {
      "",       "A | B",  "| A",       "| ref a | ref b",    "ref x y",         "ref",    "mut",         "x @",
      "&",      "ref x,", "(ref a b)", "S { ref a, .., b }", "S { 0 }",         "&1..=5", "ref Some(x)", "1..=",
      "Foo(,)", "fn",     "{ ref x }", "ref x = y",          "__none[ref x] y", "#[a] x",
  };
  for (const char* source : cases) {
    SCOPED_TRACE(source);
    TokenStream input = lex_text(source);
    EXPECT_TRUE(syntax::same_tokens(clean_pattern_macro(input), input));
  }
}

// Input nested past the parser's bound comes back unchanged.
TEST(CleanPattern, HandsBackDeepNesting) {
  const std::vector<std::pair<std::string, std::string>> nestings = {{"(", ")"}, {"Some(", ")"},    {"[", "]"},
                                                                     {"&", ""},  {"S { a: ", " }"}, {"x @ ", ""}};
  for (const auto& [open, close] : nestings) {
    std::string text;
    for (int i = 0; i < 10000; ++i) text += open;
    text += "ref x";
    for (int i = 0; i < 10000; ++i) text += close;
    SCOPED_TRACE(open);
    TokenStream input = lex_text(text);
    ASSERT_FALSE(input.empty());
    EXPECT_TRUE(syntax::same_tokens(clean_pattern_macro(input), input));
  }
}

// Groups that cleaning leaves as they were come back as the very trees the
// compiler handed over; rebuilt groups keep the delimiters' spans.
TEST(CleanPattern, UntouchedGroupsKeepTheirOrigin) {
  TokenStream input = lex_text("(Some(ref x), (a, b), [c])");
  // Mark every group as handed over by the compiler.
  TokenTree& outer = input[0];
  TokenStream inner = outer.stream();
  std::uint32_t next_origin = 10;
  for (TokenTree& tree : inner) {
    if (tree.is_group()) tree.set_origin(next_origin++);
  }
  input[0] = TokenTree::group(Delimiter::Parenthesis, inner, outer.span(), outer.span_open(), outer.span_close());
  input[0].set_origin(1);

  TokenStream output = clean_pattern_macro(input);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(render(output), render(lex_text("(Some(x), (a, b), [c])")));
  const TokenTree& group = output[0];
  EXPECT_EQ(group.origin(), syntax::kNoOrigin);
  EXPECT_EQ(group.span(), input[0].span());
  EXPECT_EQ(group.span_open(), input[0].span_open());
  EXPECT_EQ(group.span_close(), input[0].span_close());
  const TokenStream& elems = group.stream();
  ASSERT_EQ(elems.size(), 6u);
  EXPECT_EQ(elems[1].origin(), syntax::kNoOrigin);  // `(ref x)` was rebuilt
  EXPECT_EQ(elems[3].origin(), 11u);                // `(a, b)`
  EXPECT_EQ(elems[5].origin(), 12u);                // `[c]`

  // A pattern that needs no change comes back with its origins.
  TokenStream clean = clean_pattern_macro(TokenStream{elems[3]});
  ASSERT_EQ(clean.size(), 1u);
  EXPECT_EQ(clean[0].origin(), 11u);
}

TEST(CleanPattern, ReachedThroughTheMacroTable) {
  const lib::MacroEntry* entry = lib::find_macro("select_priv_clean_pattern");
  ASSERT_NE(entry, nullptr);
  TokenStream input = lex_text("Some(ref mut x)");
  lib::Expansion out = entry->function(input);
  EXPECT_FALSE(out.abort_message);
  EXPECT_EQ(render(out.tokens), render(lex_text("Some(x)")));
}

}  // namespace
}  // namespace velkan::select
