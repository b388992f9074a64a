/*
 * Checks how an error turns into tokens, how token trees hold, copy and release their contents,
 * and how macros are found and called through the macro table. A rendered error is eight trees,
 * `::core::compile_error!` followed by a brace group with the message, and several tests count on
 * that layout. Spans are made-up numbers, chosen to differ so that a token carrying the wrong one
 * shows up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/macro_table.hpp"
#include "syntax/builder.hpp"
#include "syntax/error.hpp"
#include "syntax/lit.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"

namespace velkan::syntax {
namespace {

TEST(SyntaxError, RendersCompileErrorAtStartAndEnd) {
  SyntaxError error("bad \"thing\"\n\\ é", Span{3}, Span{7});
  TokenStream tokens = error.to_compile_error();
  ASSERT_EQ(tokens.size(), 8u);
  const char* text[] = {":", ":", "core", ":", ":", "compile_error", "!"};
  // Indexed alongside `text`; the entries beside the identifiers are fillers, since spacing is
  // compared for puncts alone. In each `::` the first colon is joint and the second alone.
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
  // The path carries the start span and the group the end span, so the invocation as a whole
  // reaches from one to the other.
  EXPECT_EQ(group.span(), Span{7});
  ASSERT_EQ(group.stream().size(), 1u);
  EXPECT_EQ(group.stream()[0].span(), Span{7});
  // `text()` is the literal as written in source, with its quotes: the quote, newline and
  // backslash of the message come out escaped, while `é` stays as it is.
  EXPECT_EQ(group.stream()[0].text(), "\"bad \\\"thing\\\"\\n\\\\ é\"");
}

// Each message becomes one literal that lexes back whole and reads back as
// the message; the messages are rendered in order, each at its own spans.
TEST(SyntaxError, RendersEveryMessageInOrderAsAStringLiteral) {
  // The message with a NUL passes its length, 3 + 1 + 4 = 8, because a plain C string would end at
  // the NUL and the case would be lost.
  const std::vector<std::string> messages = {
      "plain",
      "quote \" and backslash \\",
      "lines\nand\r\nreturns",
      "tab\there",
      std::string("nul\0byte", 8),
      "control \x01 \x1f \x7f",
      "non-ASCII \xc3\xa9 \xe2\x82\xac \xf0\x9f\xa6\x80",
      "braces {} and #[velkan::main]",
      "",
  };
  // The core reports one message per error; rendered one after another.
  TokenStream tokens;
  // Message i gets spans 2i + 1 and 2i + 2, so the first has 1 and 2, the next 3 and 4, and no two
  // messages share one.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    append(tokens, SyntaxError(messages[i], Span{static_cast<std::uint32_t>(2 * i + 1)},
                               Span{static_cast<std::uint32_t>(2 * i + 2)})
                       .to_compile_error());
  }
  ASSERT_EQ(tokens.size(), 8 * messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    const Span start{static_cast<std::uint32_t>(2 * i + 1)};
    const Span end{static_cast<std::uint32_t>(2 * i + 2)};
    // Message i starts at tree 8i: for i = 2 that is 16, with `core` at 18, `compile_error` at 21
    // and the group at 23.
    EXPECT_TRUE(tokens[8 * i + 2].is_ident("core"));
    EXPECT_TRUE(tokens[8 * i + 5].is_ident("compile_error"));
    for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(tokens[8 * i + k].span(), start) << k;
    const TokenTree& group = tokens[8 * i + 7];
    ASSERT_TRUE(group.is_group(Delimiter::Brace));
    EXPECT_EQ(group.span(), end);
    EXPECT_EQ(group.span_open(), end);
    EXPECT_EQ(group.span_close(), end);
    ASSERT_EQ(group.stream().size(), 1u);
    const TokenTree& literal = group.stream()[0];
    EXPECT_EQ(literal.span(), end);
    // Reading the literal back pins its value, not the spelling of its escapes. Span 99 is
    // arbitrary, as the new tokens' spans are not looked at.
    Result<TokenStream> lexed = lex_with_span(literal.text(), Span{99});
    ASSERT_TRUE(lexed.ok());
    ASSERT_EQ(lexed.value().size(), 1u);
    Lit lit = classify_literal(lexed.value()[0]);
    EXPECT_EQ(lit.kind, LitKind::Str);
    EXPECT_EQ(lit.str_value(), messages[i]);
  }
}

TEST(TokenTree, DeepNestingDropsWithoutRecursion) {
  TokenStream stream;
  for (int i = 0; i < 200000; ++i) {
    // The stream is moved into the next group, as copying it at each of the 200000 levels would
    // copy the whole nest again.
    TokenStream inner = std::move(stream);
    stream = TokenStream{TokenTree::group(Delimiter::Parenthesis, std::move(inner), Span::call_site())};
  }
  EXPECT_EQ(stream.size(), 1u);
  // Clearing here runs the teardown inside the test; a destructor that called itself once per
  // level could exhaust the stack.
  stream.clear();
}

// A group and a leaf keep their fields in one place: every copy, move and
// assignment between the kinds must leave the right one behind.
TEST(TokenTree, CopiesMovesAndAssignmentsAcrossKinds) {
  // Long enough that a string has to allocate it, so a change of kind that mishandles the old text
  // has real storage to get wrong.
  const std::string long_name = "an_identifier_longer_than_any_inline_buffer";
  const TokenTree leaf = TokenTree::ident(long_name, Span{1});
  const TokenTree group =
      TokenTree::group(Delimiter::Brace, stream_of(TokenTree::literal("1", Span{2})), Span{3}, Span{4}, Span{5});
  EXPECT_EQ(group.text(), "");
  // A leaf has no delimiters and answers with its own span.
  EXPECT_EQ(leaf.span_open(), Span{1});
  EXPECT_EQ(group.span_open(), Span{4});
  EXPECT_EQ(group.span_close(), Span{5});

  TokenTree a = leaf;
  a = group;  // leaf to group
  EXPECT_TRUE(a.is_group(Delimiter::Brace));
  EXPECT_EQ(a.span_close(), Span{5});
  ASSERT_EQ(a.stream().size(), 1u);
  EXPECT_EQ(a.stream()[0].text(), "1");
  a = leaf;  // group to leaf
  EXPECT_TRUE(a.is_ident(long_name));
  TokenTree b = std::move(a);
  EXPECT_TRUE(b.is_ident(long_name));
  b = TokenTree(group);
  EXPECT_TRUE(b.is_group());
  b = TokenTree::punct(';', Spacing::Joint, Span{6});
  EXPECT_TRUE(b.is_punct(';'));
  EXPECT_EQ(b.text(), "");
  // The self-move goes through a reference because compilers warn about the direct form; the tree
  // must keep its value.
  TokenTree& self = b;
  b = std::move(self);
  EXPECT_TRUE(b.is_punct(';'));

  // A tree given one of its own group's trees: the group goes only after
  // the tree is taken.
  TokenTree outer = TokenTree::group(Delimiter::Parenthesis, stream_of(group), Span{7});
  outer = outer.stream()[0];
  EXPECT_TRUE(outer.is_group(Delimiter::Brace));
  EXPECT_EQ(outer.stream()[0].text(), "1");
  TokenTree moved = TokenTree::group(Delimiter::Parenthesis, stream_of(leaf), Span{8});
  // `stream()` gives const access, and moving from a const tree would quietly copy, so the cast is
  // what makes this a move out of the group being replaced.
  moved = std::move(const_cast<TokenTree&>(moved.stream()[0]));
  EXPECT_TRUE(moved.is_ident(long_name));

  TokenTree span_changed = group;
  span_changed.set_span(Span{9});
  // Setting the span of a group also resets its opening delimiter's span, from 4 to 9 here, and
  // the tree it was copied from must not change with it.
  EXPECT_EQ(span_changed.span_open(), Span{9});
  EXPECT_EQ(group.span_open(), Span{4});
}

// The names and their order are pinned against the crate's exports by the
// bridge's own test; here each row must be found under its name and carry
// the handler of its kind, the attribute macros before the function-like.
TEST(MacroTable, RowsInOrder) {
  auto table = lib::macro_table();
  ASSERT_FALSE(table.empty());
  bool function_like_seen = false;
  for (const lib::MacroEntry& row : table) {
    const bool attribute = row.kind == lib::MacroKind::Attribute;
    // Comparing addresses also catches duplicate names: a lookup yields one row per name, so the
    // other row would fail.
    EXPECT_EQ(lib::find_macro(row.name), &row) << row.name;
    EXPECT_EQ(row.attribute != nullptr, attribute) << row.name;
    EXPECT_EQ(row.function != nullptr, !attribute) << row.name;
    // Once a function-like row has been seen, a later attribute row fails here.
    EXPECT_FALSE(attribute && function_like_seen) << row.name;
    function_like_seen = function_like_seen || !attribute;
  }
  EXPECT_EQ(lib::find_macro("no_such_macro"), nullptr);
}

TEST(FailingVariants, OneErrorAtCallSiteAndNoItem) {
  for (const char* name : {"main_fail", "test_fail"}) {
    const lib::MacroEntry* entry = lib::find_macro(name);
    ASSERT_NE(entry, nullptr);
    // Item and arguments carry spans of their own, so a token passed on from either would fail the
    // call-site check below. Eight trees in the result leave room for one error and nothing else.
    TokenStream item{TokenTree::ident("fn", Span{5})};
    TokenStream args{TokenTree::ident("flavor", Span{9})};
    lib::Expansion out = entry->attribute(args, item);
    ASSERT_FALSE(out.abort_message);
    ASSERT_EQ(out.tokens.size(), 8u);
    for (const TokenTree& tree : out.tokens) EXPECT_TRUE(tree.span().is_call_site());
    const TokenTree& group = out.tokens.back();
    ASSERT_TRUE(group.is_group(Delimiter::Brace));
    ASSERT_EQ(group.stream().size(), 1u);
    // The first letter of the entry's name picks the attribute named in the message: `main_fail`
    // gives `main`, `test_fail` gives `test`. The outer quotes belong to the expected text, as the
    // literal is compared in its source form.
    std::string expected = std::string("\"The #[velkan::") + (name[0] == 'm' ? "main" : "test") +
                           "] macro requires rt or rt-multi-thread.\"";
    EXPECT_EQ(group.stream()[0].text(), expected);
  }
}

}  // namespace
}  // namespace velkan::syntax
