/*
 * Checks the enum and the mask type that declare_output_enum generates from the first group of its
 * input. The number of trees in that group sets the generic parameters, the variants and the width
 * of Mask; their content plays no part. branches_in builds such input, source brings the expected
 * text into comparable form, and render does the same for the output while checking spans and
 * spacing. Unusable input is reported through abort_message with no tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lib/macro_table.hpp"
#include "pat_test_support.hpp"
#include "select/select.hpp"
#include "syntax/token.hpp"

namespace velkan::select {
namespace {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// The output written out, after checking that every tree carries the call
// site and that no punctuation is joined to the next.
std::string render(const TokenStream& stream) {
  // The walk exists for its checks. The recursive call goes into nested groups and its returned
  // string is dropped, as the last line writes out the whole stream, groups included.
  for (const TokenTree& tree : stream) {
    EXPECT_TRUE(tree.span().is_call_site() && tree.span_open().is_call_site() && tree.span_close().is_call_site());
    if (tree.is_punct()) {
      EXPECT_EQ(tree.spacing(), Spacing::Alone);
    }
    if (tree.is_group()) render(tree.stream());
  }
  return syntax::testing::render(stream);
}

// Expected text is lexed and rendered like the output, so line breaks and extra blanks in it do
// not affect the comparison.
std::string source(std::string_view text) { return syntax::testing::render(syntax::testing::lex_text(text)); }

// Returns a stream of one group holding `count` trees. For 3 these are `b`, `[x]`, `b`. The input
// spans are set explicitly, so output that copied them in place of the call site would be noticed
// by render.
TokenStream branches_in(Delimiter delimiter, int count) {
  TokenStream inner;
  for (int i = 0; i < count; ++i) {
    // Mix leaves and nested groups: a nested group counts as one branch.
    if (i % 3 == 1) {
      inner.push_back(TokenTree::group(Delimiter::Bracket, {TokenTree::ident("x", Span{9})}, Span{5}));
    } else {
      inner.push_back(TokenTree::ident("b", Span{4}));
    }
  }
  return {TokenTree::group(delimiter, std::move(inner), Span{3})};
}

TEST(DeclareOutputEnum, ExactTokensForTwoBranches) {
  lib::Expansion out = declare_output_enum(branches_in(Delimiter::Parenthesis, 2));
  ASSERT_FALSE(out.abort_message);
  EXPECT_EQ(render(out.tokens),
            source("pub(super) enum Out<_0, _1> { _0(_0), _1(_1), Disabled, } pub(super) type Mask = u8;"));
}

TEST(DeclareOutputEnum, ExactTokensForNoBranches) {
  lib::Expansion out = declare_output_enum(branches_in(Delimiter::Brace, 0));
  ASSERT_FALSE(out.abort_message);
  // The blank in `Out< >` keeps the two characters apart when this text is lexed, matching the
  // unjoined punctuation that render demands.
  EXPECT_EQ(render(out.tokens), source("pub(super) enum Out< > { Disabled, } pub(super) type Mask = u8;"));
}

TEST(DeclareOutputEnum, MaskWidthFollowsBranchCountForEveryDelimiter) {
  struct Case {
    int branches;
    const char* mask;
  };
  // Mask is the narrowest of the four types with at least one bit per branch, so the rows sit on
  // both sides of each step: 8 fits u8 and 9 needs u16. No branches still gives u8.
  const std::vector<Case> cases = {{0, "u8"},   {1, "u8"},   {8, "u8"},   {9, "u16"}, {16, "u16"},
                                   {17, "u32"}, {32, "u32"}, {33, "u64"}, {64, "u64"}};
  for (Delimiter delimiter : {Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket, Delimiter::None}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.branches) + " branches, delimiter " + std::to_string(int(delimiter)));
      lib::Expansion out = declare_output_enum(branches_in(delimiter, c.branches));
      ASSERT_FALSE(out.abort_message);
      std::string generics, variants;
      // Builds the expected lists: two branches give `_0, _1` and `_0(_0), _1(_1), `. The variants
      // keep their last comma because Disabled always follows, while the generics put commas only
      // between names.
      for (int i = 0; i < c.branches; ++i) {
        std::string name = "_" + std::to_string(i);
        generics += (i ? ", " : "") + name;
        variants += name + "(" + name + "), ";
      }
      EXPECT_EQ(render(out.tokens), source("pub(super) enum Out< " + generics + " > { " + variants +
                                           "Disabled, } pub(super) type Mask = " + c.mask + ";"));
    }
  }
}

TEST(DeclareOutputEnum, TokensAfterTheGroupAreIgnored) {
  TokenStream input = branches_in(Delimiter::Parenthesis, 2);
  input.push_back(TokenTree::ident("c", Span{6}));
  input.push_back(TokenTree::group(Delimiter::Parenthesis, {}, Span{7}));
  lib::Expansion out = declare_output_enum(input);
  ASSERT_FALSE(out.abort_message);
  // The closing `>` right after `_1` is what shows that the extra identifier and group were not
  // counted as branches.
  EXPECT_NE(render(out.tokens).find(source("Out<_0, _1>")), std::string::npos);
}

TEST(DeclareOutputEnum, AbortsOnInputItCannotUse) {
  struct Case {
    const char* name;
    TokenStream input;
    const char* message;
  };
  // 65 is the first count with no mask type, one more than the bits of u64.
  TokenStream too_many = branches_in(Delimiter::Parenthesis, 65);
  TokenStream ident_first = {TokenTree::ident("a", Span{1}), branches_in(Delimiter::Parenthesis, 1)[0]};
  // The input check comes first even when a later group would be too wide.
  TokenStream punct_first = {TokenTree::punct(',', Spacing::Alone, Span{1}), too_many[0]};
  const std::vector<Case> cases = {
      {"empty", {}, "unexpected macro input"},
      {"identifier first", ident_first, "unexpected macro input"},
      {"punctuation first", punct_first, "unexpected macro input"},
      {"literal", {TokenTree::literal("1", Span{1})}, "unexpected macro input"},
      {"65 branches", too_many, "up to 64 branches supported"},
      {"65 branches, invisible", branches_in(Delimiter::None, 65), "up to 64 branches supported"},
      {"65 branches, brackets", branches_in(Delimiter::Bracket, 65), "up to 64 branches supported"},
      {"65 branches, braces", branches_in(Delimiter::Brace, 65), "up to 64 branches supported"},
      {"1000 branches", branches_in(Delimiter::Brace, 1000), "up to 64 branches supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lib::Expansion out = declare_output_enum(c.input);
    // Has to be an ASSERT, since the next line dereferences the optional message.
    ASSERT_TRUE(out.abort_message);
    EXPECT_EQ(*out.abort_message, c.message);
    // An abort carries no partial output, even when the group itself was well formed but too wide.
    EXPECT_TRUE(out.tokens.empty());
  }
}

TEST(DeclareOutputEnum, ReachedThroughTheMacroTable) {
  const lib::MacroEntry* entry = lib::find_macro("select_priv_declare_output_enum");
  ASSERT_NE(entry, nullptr);
  lib::Expansion out = entry->function(branches_in(Delimiter::Bracket, 3));
  ASSERT_FALSE(out.abort_message);
  // With three branches the last index is 2, so this fragment shows both that the count reached
  // the function and that Disabled comes directly after the final branch.
  EXPECT_NE(render(out.tokens).find(source("_2(_2), Disabled,")), std::string::npos);
}

}  // namespace
}  // namespace velkan::select
