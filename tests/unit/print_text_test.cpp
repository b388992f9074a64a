/*
 * Prints token streams as source text and checks the result, mostly by lexing it again and
 * comparing tokens with same_token_text. Other tests pin the exact layout, the handling of very
 * deep nesting, and groups that lex_lazily leaves unread in a LexedGroups. For those the order of
 * calls matters: asking a group for its stream() reads it and ends its pending state, so printing
 * and pending checks come first.
 */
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

// Gives each token the same span, which is enough because the comparisons made with it look at
// token text and spacing. Text that does not lex records a failure and yields an empty stream, so
// the calling test goes on.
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
    // Tokens are compared, not strings, since the printer chooses its own blanks and line breaks.
    // What must survive is how the text splits: `: :` has to stay two separate colons, and `x< -1`
    // must not become `x<-1`, which holds the operator `<-`.
    EXPECT_TRUE(same_token_text(lexed(printed), tokens)) << source << "\nprinted: " << printed;
  }
}

TEST(PrintText, KeepsGeneratedSpacing) {
  // Spacing that source text would not give but a macro may build.
  TokenStream tokens;
  // Without a gap after each of these colons they would read back as joined to their neighbour,
  // and the first two would form a `::` of their own.
  push_punct(tokens, ':', Spacing::Alone);
  push_punct(tokens, ':', Spacing::Alone);
  push_op(tokens, "::");
  push_punct(tokens, '#', Spacing::Alone);
  push_punct(tokens, '!', Spacing::Alone);
  push_group(tokens, Delimiter::Bracket, quote("doc = \"x\""));
  // A joint quote followed by an identifier is a lifetime, so these two must print as `'a` with
  // nothing between them.
  push_punct(tokens, '\'', Spacing::Joint);
  push_ident(tokens, "a");
  // Printed without gaps, `r`, `#` and `x` would lex as the single raw identifier `r#x`.
  push_ident(tokens, "r");
  push_punct(tokens, '#', Spacing::Alone);
  push_ident(tokens, "x");
  // These would fuse as well: `1`, `.`, `0` into the float `1.0`, the next literal onto that
  // number, and `u8` into a literal suffix.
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
  EXPECT_EQ(
      to_source_text(lexed("#[inline] pub fn f(x: &'a u8) -> Vec<u8> { let y = x.len(); g::<T>(y)?; vec![1, 2] }")),
      "#[inline]\n"
      "pub fn f(x: &'a u8) -> Vec<u8> {\n"
      "    let y = x.len();\n"
      "    g::<T>(y)?;\n"
      "    vec![1, 2]\n"
      "}");
  // A block with a lone short expression, such as `{ y }`, stays on one line, while the body of
  // `b` breaks because it holds further blocks.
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
  // An invisible group has no delimiters to write, so its boundaries are lost in the text and
  // lexing it again would give a flat list.
  push_group(tokens, Delimiter::None, quote("b + c"));
  push_ident(tokens, "d");
  EXPECT_EQ(to_source_text(tokens), "a b + c d");
}

TEST(PrintText, DeepNesting) {
  // Recursing once per level, in lexing, printing or destroying the stream, could exhaust the
  // stack at this depth.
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
  // The limit is 3,000,000 characters, or 300 per level. Indenting each level by four more blanks
  // would take about 4 * 10000 * 10000 / 2 = 200,000,000 for the opening lines alone.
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
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SpanMap spans;
    Result<TokenStream> tokens = lex(text, spans.add_file(entry.path().string()), spans);
    ASSERT_TRUE(tokens) << entry.path();
    std::string printed = to_source_text(tokens.value());
    EXPECT_TRUE(same_token_text(lexed(printed), tokens.value())) << entry.path() << "\n" << printed;
    ++files;
  }
  // Guards against passing on a nearly empty directory, where the loop would check next to
  // nothing.
  EXPECT_GT(files, 3);
}

// Groups two levels deep lexed lazily print as the same text without being
// read, and give the same trees and spans once read.
TEST(PrintText, LazyGroupsPrintAndReadAsLexed) {
  std::filesystem::path dir = std::filesystem::path(VELKAN_SOURCE_DIR) / "tests/lexer-agreement/fixtures";
  int pending = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SpanMap spans;
    Result<TokenStream> eager = lex(text, spans.add_file(entry.path().string()), spans);
    ASSERT_TRUE(eager) << entry.path();
    // The lazy lexing gets a fresh map so that both start from the same state; same_tokens below
    // also compares spans.
    SpanMap lazy_spans;
    LexedGroups groups;
    Result<TokenStream> lazy = lex_lazily(text, lazy_spans.add_file(entry.path().string()), lazy_spans, groups);
    ASSERT_TRUE(lazy) << entry.path();
    // Must come before the loop, which reads the outer groups through stream().
    EXPECT_EQ(to_source_text(lazy.value()), to_source_text(eager.value())) << entry.path();
    for (const TokenTree& tree : lazy.value()) {
      if (!tree.is_group()) continue;
      for (const TokenTree& inner : tree.stream()) {
        std::uint32_t handle = 0;
        // pending names the LexedGroups that still holds the unread group. Asking does not read
        // it, so the inner groups stay lazy until same_tokens walks them.
        if (LexedGroups::pending(inner, handle) == &groups) ++pending;
      }
    }
    EXPECT_TRUE(same_tokens(lazy.value(), eager.value())) << entry.path();
  }
  EXPECT_GT(pending, 10);
}

TEST(PrintText, LazyGroupsTellWhatTheyMayHold) {
  SpanMap spans;
  LexedGroups groups;
  Result<TokenStream> lexed =
      lex_lazily("fn f() { g(velkan::x, \"s\"); h([1], 'a'); }", spans.add_file("t.rs"), spans, groups);
  ASSERT_TRUE(lexed);
  // Index 3 is the function's block, after `fn`, `f` and `()`. In it the argument groups of `g`
  // and `h` are trees 1 and 4. The local `lexed` hides the helper of that name here.
  const TokenStream& body = lexed.value()[3].stream();
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  ASSERT_EQ(LexedGroups::pending(body[1], first), &groups);
  ASSERT_EQ(LexedGroups::pending(body[4], second), &groups);
  EXPECT_TRUE(groups.may_hold(first, "velkan"));
  EXPECT_FALSE(groups.may_hold(second, "velkan"));
  EXPECT_EQ(to_source_text(body), "g(velkan::x, \"s\");\nh([1], 'a');");
  // Read, a group is no longer pending.
  EXPECT_EQ(body[4].stream().size(), 3u);
  EXPECT_EQ(LexedGroups::pending(body[4], second), nullptr);
  // Spans stay right when a group is read late: `'a'` starts after 35 characters, which is column
  // 36 counted from 1.
  EXPECT_EQ(spans.range(body[4].stream()[2].span())->start.column, 36u);
}

}  // namespace
}  // namespace velkan::syntax
