#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "syntax/builder.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"
#include "token_test_support.hpp"

namespace velkan::syntax {
namespace {

// `quote` reads plain generated text itself, without the lexer; each text
// below is read both ways and must give the same tokens, spacing and spans.
TEST(Quote, PlainTextReadsAsTheLexerReadsIt) {
  const char* texts[] = {
      "::runtime::Builder::new_multi_thread()",
      "#[allow(clippy::expect_used, clippy::diverging_sub_expression)]",
      "let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output =",
      ">> = body;",
      "build_local(Default::default())",
      "#[::core::prelude::v1::test]",
      "compile_error!(\"The local runtime flavor is only available\");",
      "a:::b >>= c >> > d : : e",
      "x.0 4usize 0x1F 1_000 _ __ _0",
      "{ [ ( ) ] } ( )",
      "a + b - c * d / e % f ^ g & h | i @ j ~ k ! l ? m $ n",
      "",
      "  \n\t ",
  };
  for (const char* text : texts) {
    TokenStream plain = quote(text, Span{7});
    TokenStream lexed = quote_lexed(text, Span{7});
    EXPECT_TRUE(same_tokens(plain, lexed)) << text;
    EXPECT_TRUE(same_tokens(quote_lexed(std::string(text) + " // a comment", Span{7}), lexed)) << text;
  }
}

// Text beyond the plain subset reads only through the lexer: `quote` gives
// no tokens for it rather than some of them.
TEST(Quote, OtherTextReadsOnlyThroughTheLexer) {
  struct Case {
    const char* text;
    std::size_t count;
  };
  const Case cases[] = {
      {"r#type", 1}, {"'a'", 1},         {"1.5", 1},        {"\"a\\n\"", 1}, {"/* c */ x", 1},
      {"b\"x\"", 1}, {"\"x\"suffix", 1}, {"f(1.max())", 2}, {"é", 1},
  };
  for (const Case& c : cases) {
    Result<TokenStream> lexed = lex_with_span(c.text, Span{3});
    ASSERT_TRUE(lexed) << c.text;
    TokenStream quoted = quote_lexed(c.text, Span{3});
    EXPECT_EQ(quoted.size(), c.count) << c.text;
    EXPECT_TRUE(same_token_text(quoted, lexed.value())) << c.text;
    EXPECT_TRUE(quote(c.text, Span{3}).empty()) << c.text;
  }
}

TEST(Quote, GroupsAndTokensCarryTheSpan) {
  TokenStream tokens = quote("f(a, [b])", Span{9});
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1].span(), Span{9});
  EXPECT_EQ(tokens[1].span_open(), Span{9});
  EXPECT_EQ(tokens[1].span_close(), Span{9});
  ASSERT_EQ(tokens[1].stream().size(), 3u);
  EXPECT_EQ(tokens[1].stream()[2].stream()[0].span(), Span{9});
}

// Holes, each case rendered with its spans: "b" the template's, "h" that of
// the holes' tokens, "s" that of the span hole.
TEST(Quote, HolesPutTheirTokensAndSpans) {
  struct Case {
    const char* text;
    const char* rendered;
  };
  const Case cases[] = {
      {"f(#list)", "@b f (@h x + y)"},
      {"#list; #list", "@h x + y @b ; @h x + y"},
      {"#tree::#tree", "@h z @b :: @h z"},
      {"Out<#tree>> = x", "@b Out < @h z @b >> = x"},
      {"#moved.f()", "@h m @b . f ()"},
      {"[#moved]", "@b [@h m]"},
      {"#empty;", "@b ;"},
      // A span lasts to the end of its group; the group keeps the one it opened with.
      {"a #site b (c) d", "@b a @s b (c) d"},
      {"(a #site b) c", "@b (a @s b) @b c"},
      {"f(#site body).g", "@b f (@s body) @b . g"},
      {"#site #site_b", ""},
      {"#site #list x", "@h x + y @s x"},
      // `#` before anything but a name is punctuation.
      {"#[test] #!x #", "@b # [test] # ! x #"},
      {"# list", "@b # list"},
  };
  const TokenStream list = quote("x + y", Span{8});
  const TokenTree tree = TokenTree::ident("z", Span{8});
  const testing::SpanNames names = {{Span{7}, "b"}, {Span{8}, "h"}, {Span{9}, "s"}};
  for (const Case& c : cases) {
    TokenStream moved = quote("m", Span{8});
    TokenStream quoted = quote(c.text, Span{7},
                               {{"list", list},
                                {"tree", tree},
                                {"moved", std::move(moved)},
                                {"empty", TokenStream{}},
                                {"site", Span{9}},
                                {"site_b", Span{9}}});
    std::string rendered;
    std::string current = "c";
    bool glue = false;
    testing::render_into(rendered, quoted, &names, current, glue);
    EXPECT_EQ(rendered, c.rendered) << c.text;
  }
  // Copied holes are left as they were.
  EXPECT_TRUE(same_tokens(list, quote("x + y", Span{8})));
  EXPECT_TRUE(tree.is_ident("z"));
}

// A hole the call does not name, or a moved one used twice, is a mistake in
// the template: no tokens rather than some.
TEST(Quote, MisusedHolesGiveNoTokens) {
  const TokenStream list = quote("x");
  for (const char* text : {"#lists", "#Moved", "a #moved b #moved", "(#list", "#list)"}) {
    TokenStream moved = quote("m");
    EXPECT_TRUE(quote(text, {{"list", list}, {"moved", std::move(moved)}}).empty()) << text;
  }
  TokenStream moved = quote("m");
  EXPECT_EQ(quote("#moved #list", {{"list", list}, {"moved", std::move(moved)}}).size(), 2u);
}

}  // namespace
}  // namespace velkan::syntax
