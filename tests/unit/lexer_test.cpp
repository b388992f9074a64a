/*
 * Checks the lexer from text to token trees: what it yields, how it fails and where its spans
 * point. The table tests go through lex_rendered, which flattens a result into one string, while
 * the span tests call lex with a SpanMap and turn spans back into lines and columns. The remaining
 * tests use lex_with_span, which needs no map, to reach nested groups, very deep input and
 * arbitrary bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/lexer.hpp"
#include "token_test_support.hpp"

namespace velkan::syntax {
namespace {

using testing::Notation;
using testing::render_text;

// Success and failure share one string, so a table row can state either. The "error: " prefix
// keeps a failure from passing for tokens, and only the first message is compared. Each call has
// its own SpanMap, so no row depends on an earlier one.
std::string lex_rendered(std::string_view text) {
  SpanMap spans;
  Result<TokenStream> tokens = lex(text, spans.add_file("t.rs"), spans);
  if (!tokens) return "error: " + tokens.error().messages()[0].text;
  return render_text(tokens.value(), Notation::Kinds);
}

// `tokens` is the rendered stream in the table of good texts, and the bare message, without its
// "error: " prefix, in the table of bad ones.
struct Case {
  const char* text;
  const char* tokens;
};

TEST(Lexer, TokensAsTheCompilerHandsThemOver) {
  const Case cases[] = {
      // Identifiers and keywords.
      {"fn r#fn _ _x café 𝑥 Self", "fn r#fn _ _x café 𝑥 Self"},
      // Spacing: joint exactly when punctuation follows at once.
      {"a::b -> c => d", "a J:: P:: b J:- P:> c J:= P:> d"},
      {"&&x &'a x <'a> 'b: loop", "J:& P:& x P:& J:' a x P:< J:' a P:> J:' b P:: loop"},
      {"+/**/+ +//c\n+ ..= ...", "P:+ P:+ P:+ P:+ J:. J:. P:= J:. J:. P:."},
      {"#[x] #!y $x ~ ? ; , @", "P:# [ x ] J:# P:! y P:$ x P:~ P:? P:; P:, P:@"},
      {"a=(b)", "a P:= ( b )"},
      {"<-1>>=", "J:< P:- L:1 J:> J:> P:="},
      // Lifetimes and chars.
      {"'a 'static '_ 'r#a 'a' '\\'' b'x' '\\u{1F600}' 'é'",
       "J:' a J:' static J:' _ J:' r#a L:'a' L:'\\'' L:b'x' L:'\\u{1F600}' L:'é'"},
      // Numbers.
      {"1 1_000u64 0x1F_u8 0o17 0b1010_i8 1. 1.5 1e10 2.5E-3f32 1f64 0_1",
       "L:1 L:1_000u64 L:0x1F_u8 L:0o17 L:0b1010_i8 L:1. L:1.5 L:1e10 L:2.5E-3f32 L:1f64 L:0_1"},
      {"1..2 1.foo() x.0.1 1.0.0 0x1e5 1.e5",
       "L:1 J:. P:. L:2 L:1 P:. foo () x P:. L:0.1 L:1.0 P:. L:0 L:0x1e5 L:1 P:. e5"},
      // Strings.
      {R"("a\"b" "\\" "x"suf "\u{41}\x7f\0")", R"(L:"a\"b" L:"\\" L:"x"suf L:"\u{41}\x7f\0")"},
      {"\"line\\\n    continued\" \"two\nlines\"", "L:\"line\\\n    continued\" L:\"two\nlines\""},
      {R"##(r"x" r#"a"b"# r##"#"##s br"b" b"\xff" c"c" cr#"c"#)##",
       R"##(L:r"x" L:r#"a"b"# L:r##"#"##s L:br"b" L:b"\xff" L:c"c" L:cr#"c"#)##"},
      // Comments.
      {"a // c\n/* a /* nested */ still */ b //// four\n/***/ /**/ /*** three */ c", "a b c"},
      {"/// outer \"q\" 'x' \\ \t é\n//! inner\n",
       R"(P:# [ doc P:= L:" outer \"q\" \'x\' \\ \t é" ] P:# P:! [ doc P:= L:" inner" ])"},
      {"/** block\n * doc */ /*! inner */", R"(P:# [ doc P:= L:" block\n * doc " ] P:# P:! [ doc P:= L:" inner " ])"},
      {"///\u0301 \x07\u00a0\u200d\n", R"(P:# [ doc P:= L:"\u{301} \u{7}\u{a0}\u{200d}" ])"},
      {"+/// x\n+", R"(P:+ P:# [ doc P:= L:" x" ] P:+)"},
      // Groups.
      {"f(a, [b], {c}) {}", "f ( a P:, [ b ] P:, { c } ) {}"},
      // File start: byte-order mark, shebang, but `#![` is an attribute.
      {"\xEF\xBB\xBFx", "x"},
      {"#!/usr/bin/env run\nx", "x"},
      {"'a", "J:' a"},
      {"#! /* c */ [allow(x)]", "J:# P:! [ allow ( x ) ]"},
      {"a\r\nb \"c\r\nd\"", "a b L:\"c\nd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_rendered(c.text), c.tokens) << c.text;
}

TEST(Lexer, BadTextIsAnError) {
  const Case cases[] = {
      {"\"open", "unterminated double quote string"},
      {"b\"open", "unterminated double quote byte string"},
      {"r#\"open\"", "unterminated raw string"},
      {"' ", "unterminated character literal"},
      {"/* a /* b */", "unterminated block comment"},
      {"/** a", "unterminated block doc-comment"},
      {"(a]", "mismatched closing delimiter: `]`"},
      {"(a", "unclosed delimiter"},
      {"a)", "unexpected closing delimiter: `)`"},
      {"\\", "unknown start of token: \\"},
      {"a € b", "unknown start of token: \\u{20ac}"},
      {"`", "unknown start of token: `"},
      {"''", "empty character literal"},
      {"'ab'", "character literal may only contain one codepoint"},
      {"'\t'", "character constant must be escaped: `\\t`"},
      {R"("\q")", "unknown character escape: `q`"},
      {R"("\x80")", "out of range hex escape"},
      {R"("\u{110000}")", "invalid unicode character escape"},
      {R"(b"é")", "non-ASCII character in byte string literal"},
      {R"(b"\u{41}")", "unicode escape in byte string"},
      {R"(c"\0")", "null characters in C string literals are not supported"},
      {"0x", "no valid digits found for number"},
      {"1e+", "expected at least one digit in exponent"},
      {"0b102", "invalid digit for a base 2 literal"},
      {"0x1.5", "hexadecimal float literal is not supported"},
      {"'1a", "lifetimes cannot start with a number"},
      {"foo\"x\"", "prefix `foo` is unknown"},
      {"r#self", "`self` cannot be a raw identifier"},
      {"r#crate", "`crate` cannot be a raw identifier"},
      {"r#super", "`super` cannot be a raw identifier"},
      {"r#Self", "`Self` cannot be a raw identifier"},
      {"r##x", "found invalid character; only `#` is allowed in raw string delimitation: x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lex_rendered(c.text), std::string("error: ") + c.tokens) << c.text;
  }
}

TEST(Lexer, SpansCountCharacters) {
  SpanMap spans;
  std::uint32_t file = spans.add_file("t.rs");
  Result<TokenStream> lexed = lex("é =\n  (x, 'a)", file, spans);
  ASSERT_TRUE(lexed);
  const TokenStream& tokens = lexed.value();
  // Gives `line:column-line:column`, both counted from 1, with the end just past the last
  // character. A span the map has no range for reads as "call site".
  auto at = [&](Span span) {
    const std::optional<SourceRange> r = spans.range(span);
    if (!r) return std::string("call site");
    return std::to_string(r->start.line) + ":" + std::to_string(r->start.column) + "-" + std::to_string(r->end.line) +
           ":" + std::to_string(r->end.column);
  };
  ASSERT_EQ(tokens.size(), 3u);
  // `é` takes two bytes but one column, so a count of bytes would end it at 1:3.
  EXPECT_EQ(at(tokens[0].span()), "1:1-1:2");
  EXPECT_EQ(at(tokens[1].span()), "1:3-1:4");
  const TokenTree& group = tokens[2];
  // The second line is `  (x, 'a)`: the group opens at column 3 and its closing parenthesis is at
  // column 9, so the whole ends before column 10.
  EXPECT_EQ(at(group.span()), "2:3-2:10");
  EXPECT_EQ(at(group.span_open()), "2:3-2:4");
  EXPECT_EQ(at(group.span_close()), "2:9-2:10");
  const TokenStream& inner = group.stream();
  ASSERT_EQ(inner.size(), 4u);
  EXPECT_EQ(at(inner[1].span()), "2:5-2:6");
  // Both halves of a lifetime carry the whole lifetime's span, as rustc's do.
  EXPECT_EQ(at(inner[2].span()), "2:7-2:9");
  EXPECT_EQ(at(inner[3].span()), "2:7-2:9");

  Result<TokenStream> error = lex("a\n  \"open", file, spans);
  ASSERT_FALSE(error);
  // An unterminated string is reported at its opening quote alone, not over the text up to the end
  // of input.
  EXPECT_EQ(at(error.error().messages()[0].start), "2:3-2:4");
  Result<TokenStream> unclosed = lex("x [ (\n)", file, spans);
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error().messages()[0].text, "unclosed delimiter");
  // The inner `(` is closed, so the error points at the `[` in column 3, the one delimiter still
  // open.
  EXPECT_EQ(at(unclosed.error().messages()[0].start), "1:3-1:4");
}

TEST(Lexer, WithSpanGivesEveryTreeTheOneSpan) {
  Result<TokenStream> lexed = lex_with_span("a::b(/// d\n'x)", Span{9});
  ASSERT_TRUE(lexed);
  // An explicit stack of streams still to visit. The pointers lead into `lexed`, which must stay
  // alive and unchanged during the walk.
  std::vector<const TokenStream*> pending{&lexed.value()};
  int count = 0;
  while (!pending.empty()) {
    const TokenStream* stream = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *stream) {
      ++count;
      EXPECT_EQ(tree.span(), Span{9});
      if (tree.is_group()) {
        EXPECT_EQ(tree.span_open(), Span{9});
        EXPECT_EQ(tree.span_close(), Span{9});
        pending.push_back(&tree.stream());
      }
    }
  }
  // Five trees at the top (`a`, `:`, `:`, `b` and the parentheses), then `#` and its bracket
  // group, three trees inside that group (`doc`, `=` and the text), and `'` and `x`. A doc comment
  // counts as the five trees it becomes.
  EXPECT_EQ(count, 12);
}

TEST(Lexer, DeepNestingDoesNotRecurse) {
  // Deep enough that a function calling itself once per level would be likely to exhaust the
  // stack. The descent below is a loop for the same reason, and only the innermost stream is
  // rendered.
  const int depth = 100000;
  std::string text(depth, '(');
  text += "x";
  text += std::string(depth, ')');
  Result<TokenStream> lexed = lex_with_span(text, Span{1});
  ASSERT_TRUE(lexed);
  const TokenStream* stream = &lexed.value();
  int levels = 0;
  while (stream->size() == 1 && stream->front().is_group()) {
    stream = &stream->front().stream();
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(render_text(*stream, Notation::Kinds), "x");

  // The failing path meets the same depth: all 100000 groups are still open when the text ends.
  Result<TokenStream> unclosed = lex_with_span(std::string(depth, '['), Span{1});
  ASSERT_FALSE(unclosed);
  EXPECT_EQ(unclosed.error().messages()[0].text, "unclosed delimiter");
}

TEST(Lexer, NeverCrashesOnArbitraryBytes) {
  // Every short string over an alphabet of the characters that steer the
  // lexer, plus invalid UTF-8: each lexes or fails with a message.
  const std::string alphabet[] = {"'", "\"", "r", "#", "b", "/",  "*",    "\\",  "(",
                                  "]", "0",  "x", ".", "e", "\n", "\xff", "\xc3"};
  const std::size_t n = std::size(alphabet);
  // 17 pieces in four places make 83521 texts. Both outcomes are accepted, and a failure only has
  // to carry a message that is not empty.
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b)
      for (std::size_t c = 0; c < n; ++c)
        for (std::size_t d = 0; d < n; ++d) {
          std::string text = alphabet[a] + alphabet[b] + alphabet[c] + alphabet[d];
          Result<TokenStream> lexed = lex_with_span(text, Span{1});
          if (!lexed) {
            EXPECT_FALSE(lexed.error().messages()[0].text.empty()) << text;
          }
        }
}

}  // namespace
}  // namespace velkan::syntax
