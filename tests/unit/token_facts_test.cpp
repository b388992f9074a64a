// The token table against its readers: the lexer, the cursor, the grammar
// and the path reader must each say of every row what the table says.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/cursor.hpp"
#include "syntax/expr.hpp"
#include "syntax/pat.hpp"
#include "syntax/path.hpp"
#include "syntax/token_facts.hpp"
#include "text/lexer.hpp"
#include "text/listing.hpp"

namespace velkan::syntax {
namespace {

// `spans` belongs to the caller, so the spans in the returned tokens can still be looked up there.
// A text that does not lex is recorded as a failure and gives an empty stream, so callers check
// the size before they index.
TokenStream lexed(std::string_view text, SpanMap& spans) {
  Result<TokenStream> tokens = lex(text, spans.add_file("t.rs"), spans);
  EXPECT_TRUE(tokens.ok()) << text;
  return tokens ? tokens.take() : TokenStream{};
}

// Yields "" when the text lexes, otherwise the text of the first message, so one comparison covers
// both outcomes.
std::string lex_error(std::string_view text) {
  SpanMap spans;
  Result<TokenStream> tokens = lex(text, spans.add_file("t.rs"), spans);
  return tokens ? "" : tokens.error().messages()[0].text;
}

TEST(TokenFacts, EveryKeywordIsReadAsTheTableSays) {
  for (const Keyword& keyword : keywords()) {
    const std::string text(keyword.text);
    SCOPED_TRACE(text);
    SpanMap spans;
    TokenStream tokens = lexed(text, spans);
    ASSERT_EQ(tokens.size(), 1u);
    ParseState state;
    Cursor cursor(tokens, state);
    EXPECT_EQ(cursor.peek_plain_ident(), !is_keyword(text));
    // A keyword is not a plain identifier, yet some may still begin a path; the row's
    // `path_segment` says which.
    EXPECT_EQ(cursor.peek_path_start(), !is_keyword(text) || keyword.path_segment);

    std::string expected = "`" + text + "`";
    // The order of these tests matters: `_` also counts as a keyword, so a later place in the
    // chain would give it the keyword wording. Rows that pass none of the tests keep the bare
    // backquoted form.
    if (text == "_") {
      expected = "reserved identifier `_`";
    } else if (is_reserved_keyword(text)) {
      expected = "reserved keyword `" + text + "`";
    } else if (is_keyword(text)) {
      expected = "keyword `" + text + "`";
    }
    EXPECT_EQ(describe(tokens[0]), expected);

    // `let kw = ...` binds a name unless every edition reserves the word.
    bool binds = false;
    if (Result<PatPtr> pat = parse_all(tokens, [](Cursor& c) { return parse_pat_single(c); })) {
      binds = (*pat.value()).get_if<PatIdent>() != nullptr;
    }
    // `async` is a keyword but not in every edition, so it is expected to bind, while `fn` is not.
    // `true` and `false` are named apart because they read as literal patterns, which bind
    // nothing.
    EXPECT_EQ(binds, !is_keyword_of_every_edition(text) && text != "true" && text != "false");

    const std::string raw = "r#" + text;
    // The lexer and the path reader must agree on raw names: where `cannot_be_raw` holds, the
    // first reports this message and the second returns false.
    EXPECT_EQ(lex_error(raw), cannot_be_raw(text) ? "`" + text + "` cannot be a raw identifier" : "");
    TokenStream path;
    EXPECT_EQ(lex_path_text(raw, Span::call_site(), path), !cannot_be_raw(text));
  }
}

TEST(TokenFacts, EveryOperatorIsOneTokenForTheCursor) {
  for (const Operator& row : multi_char_operators()) {
    const std::string_view op = row.text;
    SCOPED_TRACE(op);
    SpanMap spans;
    TokenStream tokens = lexed(op, spans);
    // The lexer makes one punct per character and marks all but the last as joint: `..=` gives
    // three tokens, joint, joint, alone. That mark is what lets the cursor tell an operator from
    // characters that merely follow one another.
    ASSERT_EQ(tokens.size(), op.size());
    for (std::size_t i = 0; i < op.size(); ++i) {
      EXPECT_TRUE(tokens[i].is_punct(op[i]));
      EXPECT_EQ(tokens[i].is_joint(), i + 1 < op.size());
    }
    ParseState state;
    Cursor cursor(tokens, state);
    EXPECT_TRUE(cursor.peek_op(op));
    // The error must name the whole operator and reach from its first to its last character,
    // although the cursor stands on a single punct.
    SyntaxError error = cursor.error_expected("`x`");
    ASSERT_EQ(error.messages().size(), 1u);
    EXPECT_EQ(error.messages()[0].text, "expected `x`, found `" + std::string(op) + "`");
    EXPECT_EQ(error.messages()[0].start, tokens.front().span());
    EXPECT_EQ(error.messages()[0].end, tokens.back().span());

    TokenStream path;
    // The path reader gives its tokens one common span, so just their number and spacing are
    // compared with the lexer's.
    ASSERT_TRUE(lex_path_text(op, Span::call_site(), path));
    ASSERT_EQ(path.size(), tokens.size());
    for (std::size_t i = 0; i < path.size(); ++i) EXPECT_EQ(path[i].is_joint(), tokens[i].is_joint());
  }
}

TEST(TokenFacts, OperatorsComeLongestFirst) {
  auto ops = operators();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    for (std::size_t j = i + 1; j < ops.size(); ++j) {
      const std::string_view a = ops[i].text, b = ops[j].text;
      // No later row may extend an earlier one: `<` ahead of `<=` would fail, since a reader that
      // takes the first match would stop at `<`. Rows that share no prefix may stand in either
      // order.
      EXPECT_FALSE(b.size() > a.size() && b.starts_with(a)) << a << " before " << b;
    }
  }
}

// The expression reader does with each operator what the table says: one
// between operands joins them (comparisons once only), one that joins none
// ends the expression, and `<-` is read as `<` and `-`.
TEST(TokenFacts, EveryOperatorJoinsOperandsAsTheTableSays) {
  // `parse_all` must use up the text, so an operator that ends the expression early leaves tokens
  // behind and makes this false.
  auto parses = [](const std::string& text) {
    SpanMap spans;
    TokenStream tokens = lexed(text, spans);
    return parse_all(tokens, [](Cursor& c) { return parse_expr(c); }).ok();
  };
  for (const Operator& op : operators()) {
    const std::string text(op.text);
    SCOPED_TRACE(text);
    const std::string once = "a " + text + " b";
    const std::string twice = once + " " + text + " c";
    switch (op.use) {
      case OperatorUse::Binary:
      case OperatorUse::Lazy:
      case OperatorUse::Assign:
        EXPECT_TRUE(parses(once));
        // Repeating the operator tells chaining operators from the rest: `a = b = c` parses, while
        // `a == b == c` and `a .. b .. c` do not.
        EXPECT_TRUE(parses(twice));
        break;
      case OperatorUse::Comparison:
      case OperatorUse::Range:
      case OperatorUse::Split:  // `a < -b < -c` chains comparisons
        EXPECT_TRUE(parses(once));
        EXPECT_FALSE(parses(twice));
        break;
      // `a :: b` parses because it is a path, not two joined operands; with any other operator of
      // this kind the text must be refused.
      case OperatorUse::None: EXPECT_EQ(parses(once), text == "::"); break;
    }
  }
}

// Look-alikes: characters apart are not one operator.
TEST(TokenFacts, SpacedCharactersAreNoOperator) {
  struct Case {
    const char* text;
    const char* found;
  };
  // A blank or a comment between two characters leaves the first one alone, not joint. In `. .=`
  // the error therefore names just the first `.`, even though `.=` follows, and its span covers
  // that one token.
  const Case cases[] = {{": :", "`:`"}, {"- >", "`-`"}, {". .=", "`.`"}, {"=/**/>", "`=`"}, {"|//\n|", "`|`"}};
  for (const Case& c : cases) {
    SpanMap spans;
    TokenStream tokens = lexed(c.text, spans);
    ParseState state;
    Cursor cursor(tokens, state);
    SyntaxError error = cursor.error_expected("`x`");
    EXPECT_EQ(error.messages()[0].text, std::string("expected `x`, found ") + c.found) << c.text;
    EXPECT_EQ(error.messages()[0].start, tokens[0].span()) << c.text;
    EXPECT_EQ(error.messages()[0].end, tokens[0].span()) << c.text;
  }
}

// What the bridge asks before it makes an identifier, plain and raw.
TEST(TokenFacts, IdentifiersPlainAndRaw) {
  // Keywords such as `fn` pass in both forms, as the question is about spelling. The escaped texts
  // are an accented letter in one code point and the same letter as `e` plus a combining accent.
  for (const char* text : {"a", "_0", "fn", "SELF", "\xc3\xa9", "e\xcc\x81"}) {
    EXPECT_TRUE(is_identifier(text)) << text;
    EXPECT_TRUE(is_identifier(text, true)) << text;
  }
  for (const char* text : {"_", "self", "Self", "crate", "super"}) {
    EXPECT_TRUE(is_identifier(text)) << text;
    EXPECT_FALSE(is_identifier(text, true)) << text;
  }
  // A combining accent continues an identifier but does not start one;
  // U+2E2F is alphabetic but Pattern_Syntax.
  for (const char* text : {"0a", "", "a-b", "r#x", "\xcc\x81", "\xe2\xb8\xaf", "a\xe2\xb8\xaf", "a\xff"}) {
    // `r#x` fails even when raw is asked for: the prefix is not part of the name, and rawness is
    // passed as the flag. The last text holds a byte that is not valid UTF-8.
    EXPECT_FALSE(is_identifier(text)) << text;
    EXPECT_FALSE(is_identifier(text, true)) << text;
  }
}

TEST(TokenFacts, KeywordsByEdition) {
  struct Case {
    const char* text;
    bool keyword;
    bool every_edition;
  };
  // `async`, `await` and `dyn` are the rows where the two answers differ. `try` and `gen` count as
  // no keyword here, though later Rust editions reserve them. Matching is exact, so neither `Fn`
  // nor `r#fn` is a keyword.
  const Case cases[] = {
      {"fn", true, true},      {"self", true, true},          {"_", true, true},
      {"box", true, true},     {"async", true, false},        {"await", true, false},
      {"dyn", true, false},    {"try", false, false},         {"gen", false, false},
      {"union", false, false}, {"macro_rules", false, false}, {"foo", false, false},
      {"r#fn", false, false},  {"Fn", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_keyword(c.text), c.keyword) << c.text;
    EXPECT_EQ(is_keyword_of_every_edition(c.text), c.every_edition) << c.text;
  }
}

}  // namespace
}  // namespace velkan::syntax
