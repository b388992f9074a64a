// The `crate` option's value read as a path: which texts are one path, the
// tokens each gives, and the one message every other text gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "entry/configuration.hpp"
#include "syntax/builder.hpp"
#include "syntax/cursor.hpp"
#include "syntax/lit.hpp"
#include "text/lexer.hpp"
#include "token_test_support.hpp"

namespace velkan::entry {
namespace {

using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

constexpr Span kLiteral{6};

// Every tree with its kind and spacing: `a J:: P:: b`.
std::string render(const TokenStream& tokens) {
  return syntax::testing::render_text(tokens, syntax::testing::Notation::Kinds);
}

struct Case {
  const char* value;
  // The path's tokens; empty when the value is no path.
  const char* tokens;
};

TEST(CratePath, TheValueIsOnePathOfIdentifiersAndSeparators) {
  const Case cases[] = {
      // Identifiers, separators, a leading `::`.
      {"a", "a"},
      {"velkan1", "velkan1"},
      {"a::b", "a J:: P:: b"},
      {"::a", "J:: P:: a"},
      {"::a::b::c", "J:: P:: a J:: P:: b J:: P:: c"},
      {"_a", "_a"},
      {"__", "__"},
      {"a_1::B2", "a_1 J:: P:: B2"},
      {"", ""},
      {"::", ""},
      {"a::", ""},
      {"a::b::", ""},
      {"a::::b", ""},
      {":::a", ""},
      {"a:::b", ""},
      {":a", ""},
      {"a:b", ""},
      {"a: :b", ""},
      {"a :: b", "a J:: P:: b"},
      {"_", ""},
      {"1a", ""},
      {"1", ""},
      {"a1::b2", "a1 J:: P:: b2"},
      // Keywords: the four that begin paths, anywhere; no other.
      {"self", "self"},
      {"Self", "Self"},
      {"crate", "crate"},
      {"super", "super"},
      {"super::super::x", "super J:: P:: super J:: P:: x"},
      {"crate::rt", "crate J:: P:: rt"},
      {"a::self", "a J:: P:: self"},
      {"::crate", "J:: P:: crate"},
      {"fn", ""},
      {"async", ""},
      {"a::type", ""},
      {"dyn", ""},
      {"union", "union"},
      {"macro_rules", "macro_rules"},
      // Raw identifiers.
      {"r#a", "r#a"},
      {"r#fn", "r#fn"},
      {"r#type::r#async", "r#type J:: P:: r#async"},
      {"::r#a", "J:: P:: r#a"},
      {"a::r#b", "a J:: P:: r#b"},
      {"r#crate", ""},
      {"r#self", ""},
      {"r#super", ""},
      {"r#Self", ""},
      {"r#_", ""},
      {"r#", ""},
      {"r#1", ""},
      {"r#r#a", ""},
      {"r#a#", ""},
      {"r", "r"},
      {"r::a", "r J:: P:: a"},
      // Blanks between and around tokens, the non-ASCII ones too.
      {"  ", ""},
      {" a ", "a"},
      {"a ::b", "a J:: P:: b"},
      {"a:: b", "a J:: P:: b"},
      {"a\n::b", "a J:: P:: b"},
      {"\ta\r\n::\x0b\x0c"
       "b",
       "a J:: P:: b"},
      {"a\xc2\x85::b", "a J:: P:: b"},  // U+0085 next line
      {"\xe2\x80\x8e"
       "a\xe2\x80\x8f",
       "a"},  // U+200E, U+200F
      {"a\xe2\x80\xa8::\xe2\x80\xa9"
       "b",
       "a J:: P:: b"},        // U+2028, U+2029
      {"a\xc2\xa0::b", ""},   // U+00A0 is no blank
      {"a\xe3\x80\x80", ""},  // U+3000 neither
      {"a b", ""},
      {"a::b c", ""},
      // Identifiers beyond ASCII.
      {"\xc3\xa9::\xc3\xbc", "\xc3\xa9 J:: P:: \xc3\xbc"},       // é::ü
      {"\xe4\xb8\xad\xe6\x96\x87", "\xe4\xb8\xad\xe6\x96\x87"},  // 中文
      {"a\xcc\x81", "a\xcc\x81"},                                // a, combining acute accent
      {"\xcc\x81"
       "a",
       ""},  // the accent cannot start one
      {"r#\xc3\xa9", "r#\xc3\xa9"},
      {"\xe2\x82\xac", ""},  // €
      {"a\xe2\x82\xac", ""},
      {"\xf0\x9f\x98\x80", ""},  // an emoji
      {"\xd9\xa3", ""},          // Arabic-Indic digit three: continues, cannot start
      {"a\xd9\xa3", "a\xd9\xa3"},
      // Comments are blanks; doc comments are attributes, never part of a path.
      {"a /* c */ ::b", "a J:: P:: b"},
      {"a::/* c */b", "a J:: P:: b"},
      {"a:/* c */:b", ""},
      {"a // c", "a"},
      {"// c\na", "a"},
      {"/* a /* nested */ */ a", "a"},
      {"/**/a", "a"},
      {"/***/a", "a"},
      {"////a\nb", "b"},
      {"/// doc\na", ""},
      {"a /// doc", ""},
      {"//! doc\na", ""},
      {"/** doc */a", ""},
      {"/*! doc */a", ""},
      {"/* unterminated", ""},
      {"a /*", ""},
      {"a /* /* */", ""},
      {"a/", ""},
      // Anything else.
      {"a-b", ""},
      {"a.b", ""},
      {"a/b", ""},
      {"a;", ""},
      {"a,b", ""},
      {"$a", ""},
      {"#a", ""},
      {"a#", ""},
      {"a\\", ""},
      {"\"a\"", ""},
      {"a\"", ""},
      {"'a", ""},
      {"a'", ""},
      {"b\"x\"", ""},
      {"br\"x\"", ""},
      {"c\"x\"", ""},
      {"r\"x\"", ""},
      {"r#\"x\"#", ""},
      {"b'x'", ""},
      {"1.0", ""},
      {"a\x7f", ""},
      {"a::{b}", ""},
      {"a::*", ""},
      {"(a)", ""},
      {"[a]", ""},
      {"{a}", ""},
      {"a)", ""},
      {"a(", ""},
      {"<T>::a", ""},
      {"<T as U>::a", ""},
      // Generic arguments as before, of identifiers and punctuation
      // (`velkan::<>` even compiles: rustc allows empty ones on a module).
      {"a::<>", "a J:: J:: J:< P:>"},
      {"a::<T>", "a J:: J:: P:< T P:>"},
      {"a<T>", "a P:< T P:>"},
      {"a::<&T, U = V>", "a J:: J:: J:< P:& T P:, U P:= V P:>"},
      // Literals, lifetimes and groups could only stand in arguments, which
      // rustc refuses on a module: the value is refused at once.
      {"a::b<'x, 3>", ""},
      {"a<3>", ""},
      {"a()", ""},
      {"Fn(u8) -> u8", ""},
  };
  for (const Case& c : cases) {
    std::string value = c.value;
    SCOPED_TRACE("\"" + value + "\"");
    syntax::Lit lit{syntax::LitKind::Str, syntax::string_literal(value, kLiteral)};
    syntax::Result<syntax::Path> path = parse_path(lit, kLiteral, "crate");
    if (*c.tokens) {
      ASSERT_TRUE(path.ok()) << path.error().messages()[0].text;
      TokenStream tokens = path.value().to_tokens();
      EXPECT_EQ(render(tokens), c.tokens);
      for (const TokenTree& tree : tokens) EXPECT_EQ(tree.span(), kLiteral);
    } else {
      ASSERT_FALSE(path.ok()) << render(path.value().to_tokens());
      ASSERT_EQ(path.error().messages().size(), 1u);
      const syntax::ErrorMessage& message = path.error().messages()[0];
      EXPECT_EQ(message.text, "Failed to parse value of `crate` as path: \"" + value + "\"");
      EXPECT_EQ(message.start, kLiteral);
      EXPECT_EQ(message.end, kLiteral);
    }
  }
}

// The path as the lexer and the path parser read `text`, refused when it has
// a qualified self.
std::optional<syntax::Path> lexed_path(const std::string& text) {
  syntax::Result<TokenStream> tokens = syntax::lex_with_span(text, kLiteral);
  if (!tokens) return std::nullopt;
  syntax::Result<syntax::Path> path = syntax::parse_all(
      tokens.value(), [](syntax::Cursor& cursor) { return syntax::parse_path(cursor, syntax::PathStyle::Type); });
  if (!path || !path.value().qself.empty()) return std::nullopt;
  return path.take();
}

// Whether the reader takes these tokens: no literal, lifetime or group.
bool only_identifiers_and_punctuation(const TokenStream& tokens) {
  for (const TokenTree& tree : tokens) {
    if (tree.is_literal() || tree.is_group() || tree.is_punct('\'')) return false;
  }
  return true;
}

// Every text of up to three pieces, and longer ones chosen by a fixed
// sequence, read as the option's value and through the lexer: the same path,
// tokens and spacing, or no path from either; a path of the lexer's with a
// literal, lifetime or group is none of the reader's.
TEST(CratePath, TheReaderReadsAsTheLexerAndPathParser) {
  const std::vector<std::string> pieces = {
      "a", "r", "#", ":", "::", " ", "\n",   "/",  "*",  "!",        "//",       "/*",           "*/",
      "_", "1", "<", ">", ",",  "'", "self", "fn", "r#", "\xc3\xa9", "\xcc\x81", "\xe2\x80\xa8", "\xe2\x82\xac"};
  std::vector<std::string> texts = {""};
  for (std::size_t length = 1, begin = 0; length <= 3; ++length) {
    std::size_t end = texts.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const std::string& piece : pieces) texts.push_back(texts[i] + piece);
    }
    begin = end;
  }
  std::uint32_t state = 12345;
  for (int n = 0; n < 6000; ++n) {
    std::string text;
    for (int length = 4 + n % 9; length > 0; --length) {
      state = state * 1103515245u + 12345u;
      text += pieces[(state >> 16) % pieces.size()];
    }
    texts.push_back(text);
  }
  std::size_t paths = 0;
  for (const std::string& text : texts) {
    std::optional<syntax::Path> expected = lexed_path(text);
    if (expected && !only_identifiers_and_punctuation(expected->to_tokens())) expected.reset();
    syntax::Lit lit{syntax::LitKind::Str, syntax::string_literal(text, kLiteral)};
    syntax::Result<syntax::Path> read = parse_path(lit, kLiteral, "crate");
    ASSERT_EQ(read.ok(), expected.has_value()) << "\"" << text << "\"";
    if (!read) continue;
    ++paths;
    EXPECT_TRUE(syntax::same_tokens(read.value().to_tokens(), expected->to_tokens())) << "\"" << text << "\"";
    EXPECT_EQ(read.value().segments.size(), expected->segments.size()) << "\"" << text << "\"";
    EXPECT_EQ(read.value().has_leading_colon(), expected->has_leading_colon()) << "\"" << text << "\"";
  }
  // Some of them are paths.
  EXPECT_GT(paths, 1000u);
}

}  // namespace
}  // namespace velkan::entry
