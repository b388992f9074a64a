#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "syntax/builder.hpp"
#include "text/lexer.hpp"
#include "text/print_text.hpp"

namespace velkan::syntax {
namespace {

TokenStream lexed(std::string_view text) {
  Result<TokenStream> tokens = lex_with_span(text, Span{1});
  EXPECT_TRUE(tokens) << text << ": " << (tokens ? "" : tokens.error().messages()[0].text);
  return tokens ? tokens.take() : TokenStream{};
}

TEST(PrintText, RoundTripsLexedSource) {
  const char* sources[] = {
      "a::b :: c : :d",
      "x: &'a T, y: &&'b mut U, 'label: loop { break 'label; }",
      "a = -1; b -= 1; c => d; e..=f; g..h; ...; x ..= y",
      "if a != b && !c || d >>= 2 { } else { }",
      "#[cfg(test)] #![allow(x)] /// doc\n//! inner\nfn f() {}",
      "v[0][1] f()() x.0.1 x.0 .1 1.foo() 1 .0 1. .. 1. + 2",
      "r#type r\"x\" b'\\'' 'x' \"s\"suf 1u8 0x1F 1e-3f64 c\"c\" br#\"b\"#",
      "m!(a) m![b] m! {c} a ! b $x #x # [y] #!z",
      "impl<'a, T: 'a + ?Sized> Tr for S<'a, T> where T: Fn(u8) -> bool {}",
      "|x| x + 1; || {}; async move {}; a | b",
      "x< -1 > 2 <- 3 / / 4 *= /=",
      "struct S { a: u8, b: Vec<Vec<u8>>, } enum E { A(u8), B { x: u8 } }",
      "fn main() { let x = { 1; 2 }; match x { 1 => {}, _ => () } }",
  };
  for (const char* source : sources) {
    TokenStream tokens = lexed(source);
    std::string printed = to_source_text(tokens);
    EXPECT_TRUE(same_token_text(lexed(printed), tokens)) << source << "\nprinted: " << printed;
  }
}

TEST(PrintText, KeepsGeneratedSpacing) {
  // Spacing that source text would not give but a macro may build.
  TokenStream tokens;
  push_punct(tokens, ':', Spacing::Alone);
  push_punct(tokens, ':', Spacing::Alone);
  push_op(tokens, "::");
  push_punct(tokens, '#', Spacing::Alone);
  push_punct(tokens, '!', Spacing::Alone);
  push_group(tokens, Delimiter::Bracket, quote("doc = \"x\""));
  push_punct(tokens, '\'', Spacing::Joint);
  push_ident(tokens, "a");
  push_ident(tokens, "r");
  push_punct(tokens, '#', Spacing::Alone);
  push_ident(tokens, "x");
  tokens.push_back(TokenTree::literal("1", Span{}));
  push_punct(tokens, '.', Spacing::Alone);
  tokens.push_back(TokenTree::literal("0", Span{}));
  tokens.push_back(TokenTree::literal("1", Span{}));
  push_ident(tokens, "u8");
  push_punct(tokens, '<', Spacing::Alone);
  push_punct(tokens, '-', Spacing::Alone);
  std::string printed = to_source_text(tokens);
  EXPECT_TRUE(same_token_text(lexed(printed), tokens)) << printed;
}

TEST(PrintText, ReadableLayout) {
  EXPECT_EQ(to_source_text(lexed("#[inline] pub fn f(x: &'a u8) -> Vec<u8> { let y = x.len(); g::<T>(y)?; vec![1, 2] }")),
            "#[inline]\n"
            "pub fn f(x: &'a u8) -> Vec<u8> {\n"
            "    let y = x.len();\n"
            "    g::<T>(y)?;\n"
            "    vec![1, 2]\n"
            "}");
  EXPECT_EQ(to_source_text(lexed("fn a() {} fn b() { if x { y } else { z } }")),
            "fn a() {}\nfn b() {\n    if x { y } else { z }\n}");
  // `?` joins a bound's trait, not what follows the postfix operator.
  EXPECT_EQ(to_source_text(lexed("fn f<T: ?Sized + ?Send>(x: &(impl ?Sized)) -> R where dyn ?Sized: A { x? as u8 }")),
            "fn f<T: ?Sized + ?Send>(x: &(impl ?Sized)) -> R where dyn ?Sized: A { x? as u8 }");
  // A keyword stays apart from a path that starts at the root.
  EXPECT_EQ(to_source_text(lexed("Pin<&mut dyn ::core::future::Future> as ::std::X crate::y self::z")),
            "Pin<&mut dyn ::core::future::Future> as ::std::X crate::y self::z");
}

TEST(PrintText, InvisibleGroupsPrintTheirContents) {
  TokenStream tokens;
  push_ident(tokens, "a");
  push_group(tokens, Delimiter::None, quote("b + c"));
  push_ident(tokens, "d");
  EXPECT_EQ(to_source_text(tokens), "a b + c d");
}

TEST(PrintText, DeepNesting) {
  const int depth = 100000;
  std::string text = std::string(depth, '[') + std::string(depth, ']');
  TokenStream tokens = lexed(text);
  EXPECT_EQ(to_source_text(tokens), text);
}

// Deep blocks print a text linear in their depth, not one line per level
// indented by the level.
TEST(PrintText, DeepBlocksKeepIndentationBounded) {
  const int depth = 10000;
  std::string text = "fn f() " + std::string(depth, '{') + "x;" + std::string(depth, '}');
  TokenStream tokens = lexed(text);
  std::string printed = to_source_text(tokens);
  EXPECT_LT(printed.size(), 300u * depth);
  EXPECT_TRUE(same_token_text(lexed(printed), tokens));
}

}  // namespace
}  // namespace velkan::syntax

namespace velkan::syntax {
namespace {

// Every fixture of the lexer agreement test survives printing and lexing
// again (doc comments come back as the attributes they became).
TEST(PrintText, RoundTripsFixtureFiles) {
  std::filesystem::path dir = std::filesystem::path(VELKAN_SOURCE_DIR) / "tests/lexer-agreement/fixtures";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SpanMap spans;
    Result<TokenStream> tokens = lex(text, spans.add_file(entry.path().string()), spans);
    ASSERT_TRUE(tokens) << entry.path();
    std::string printed = to_source_text(tokens.value());
    EXPECT_TRUE(same_token_text(lexed(printed), tokens.value())) << entry.path() << "\n" << printed;
    ++files;
  }
  EXPECT_GT(files, 3);
}

}  // namespace
}  // namespace velkan::syntax
