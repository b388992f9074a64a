#include <gtest/gtest.h>

#include "lib/macro_table.hpp"
#include "syntax/builder.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {
namespace {

TEST(SyntaxError, RendersCompileErrorAtStartAndEnd) {
  SyntaxError error("bad \"thing\"\n\\ é", Span{3}, Span{7});
  TokenStream tokens = error.to_compile_error();
  ASSERT_EQ(tokens.size(), 8u);
  const char* text[] = {":", ":", "core", ":", ":", "compile_error", "!"};
  const Spacing spacing[] = {Spacing::Joint, Spacing::Alone, Spacing::Alone, Spacing::Joint,
                             Spacing::Alone, Spacing::Alone, Spacing::Alone};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(tokens[i].span(), Span{3}) << i;
    if (tokens[i].is_punct()) {
      EXPECT_EQ(std::string(1, tokens[i].punct_char()), text[i]);
      EXPECT_EQ(tokens[i].spacing(), spacing[i]);
    } else {
      EXPECT_TRUE(tokens[i].is_ident(text[i]));
    }
  }
  const TokenTree& group = tokens[7];
  ASSERT_TRUE(group.is_group(Delimiter::Brace));
  EXPECT_EQ(group.span(), Span{7});
  ASSERT_EQ(group.stream().size(), 1u);
  EXPECT_EQ(group.stream()[0].span(), Span{7});
  EXPECT_EQ(group.stream()[0].text(), "\"bad \\\"thing\\\"\\n\\\\ é\"");
}

TEST(TokenTree, DeepNestingDropsWithoutRecursion) {
  TokenStream stream;
  for (int i = 0; i < 200000; ++i) {
    TokenStream inner = std::move(stream);
    stream = TokenStream{TokenTree::group(Delimiter::Parenthesis, std::move(inner), Span::call_site())};
  }
  EXPECT_EQ(stream.size(), 1u);
  stream.clear();
}

TEST(MacroTable, RowsInOrder) {
  const char* names[] = {"main",      "main_rt",   "test", "test_rt", "main_fail", "test_fail",
                         "select_priv_declare_output_enum", "select_priv_clean_pattern"};
  auto table = lib::macro_table();
  ASSERT_EQ(table.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(table[i].name, names[i]);
    EXPECT_EQ(table[i].kind, i < 6 ? lib::MacroKind::Attribute : lib::MacroKind::FunctionLike);
  }
}

TEST(FailingVariants, OneErrorAtCallSiteAndNoItem) {
  for (const char* name : {"main_fail", "test_fail"}) {
    const lib::MacroEntry* entry = lib::find_macro(name);
    ASSERT_NE(entry, nullptr);
    TokenStream item{TokenTree::ident("fn", Span{5})};
    TokenStream args{TokenTree::ident("flavor", Span{9})};
    lib::Expansion out = entry->attribute(args, item);
    ASSERT_FALSE(out.abort_message);
    ASSERT_EQ(out.tokens.size(), 8u);
    for (const TokenTree& tree : out.tokens) EXPECT_TRUE(tree.span().is_call_site());
    const TokenTree& group = out.tokens.back();
    ASSERT_TRUE(group.is_group(Delimiter::Brace));
    ASSERT_EQ(group.stream().size(), 1u);
    std::string expected = std::string("\"The #[velkan::") + (name[0] == 'm' ? "main" : "test") +
                           "] macro requires rt or rt-multi-thread.\"";
    EXPECT_EQ(group.stream()[0].text(), expected);
  }
}

}  // namespace
}  // namespace velkan::syntax
