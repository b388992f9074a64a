// The C interface as the Rust crate uses it, driven by the stand-in for the
// compiler's side: token trees handed over one level at a time through the
// expansion callback, each record under the span its tree has.
#include "bridge/c_abi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/macro_table.hpp"
#include "stand_in_compiler.hpp"
#include "syntax/token.hpp"

namespace {

using namespace velkan::syntax;
using velkan::test_support::Level;
using velkan::test_support::StandInCompiler;

TokenTree ident(std::string text, std::uint32_t span = 0) { return TokenTree::ident(std::move(text), Span{span}); }
TokenTree literal(std::string text, std::uint32_t span = 0) { return TokenTree::literal(std::move(text), Span{span}); }
TokenTree punct(char ch, Spacing spacing, std::uint32_t span = 0) { return TokenTree::punct(ch, spacing, Span{span}); }
// `spans`: the group's own, its opening and its closing delimiter's.
TokenTree group(Delimiter delimiter, TokenStream stream, std::array<std::uint32_t, 3> spans = {}) {
  // Without explicit spans the array is zero-filled, so the group and both its delimiters carry
  // span 0.
  return TokenTree::group(delimiter, std::move(stream), Span{spans[0]}, Span{spans[1]}, Span{spans[2]});
}

// The output records as text, one tree per entry: "ident x @3", "group ( 2 @1".
std::vector<std::string> describe(const VelkanOutput& output) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < output.len; ++i) {
    const VelkanTokenOut& record = output.tokens[i];
    std::string line;
    // Origin is tested first because such a record stands for a whole input tree, named by its
    // index; kind and text are not consulted.
    if (record.origin != VELKAN_NO_ORIGIN) {
      line = "origin " + std::to_string(record.origin);
    } else if (record.kind == VELKAN_GROUP) {
      // The string is indexed by delimiter value: parenthesis, brace, bracket, then a blank for
      // the invisible group. An invisible group with one descendant therefore prints as "group
      // 1", with three blanks.
      line = std::string("group ") + "({[ "[record.delimiter] + " " + std::to_string(record.descendants);
    } else if (record.kind == VELKAN_PUNCT) {
      line = std::string("punct ") + static_cast<char>(record.ch) + (record.spacing == VELKAN_JOINT ? " joint" : "");
    } else {
      // Token texts share one buffer without separators, so each is cut out by offset and length.
      line = (record.kind == VELKAN_IDENT ? "ident " : "literal ") +
             std::string(output.text + record.text_offset, record.text_len);
    }
    // Only the tree's own span is printed; differing delimiter spans would not show up in a
    // comparison.
    out.push_back(line + " @" + std::to_string(record.span));
  }
  return out;
}

// The result is a view into the output, so use it before velkan_free_output.
std::string_view message_of(const VelkanOutput& output) { return {output.message, output.message_len}; }

VelkanOutput expand(std::string_view name, StandInCompiler& compiler, const TokenStream& arguments,
                    const TokenStream& item) {
  // Arguments are handed over before the item and so take the lower indexes: with one argument
  // tree, the item's first tree has origin 1; with none, it has origin 0.
  Level args = compiler.hand_over(arguments);
  Level body = compiler.hand_over(item);
  // A stream only points into its level, so both levels are named locals that live until the call
  // returns.
  VelkanStreamIn args_stream = args.stream();
  VelkanStreamIn body_stream = body.stream();
  VelkanOutput output;
  velkan_expand(name.data(), name.size(), &args_stream, &body_stream, StandInCompiler::expand, &compiler, &output);
  return output;
}

// Runs the crossing check `mode` on `input`, handed over by `compiler`.
VelkanOutput roundtrip(std::int32_t mode, StandInCompiler& compiler, const TokenStream& input) {
  Level level = compiler.hand_over(input);
  VelkanStreamIn stream = level.stream();
  VelkanOutput output;
  velkan_roundtrip(mode, &stream, StandInCompiler::expand, &compiler, &output);
  return output;
}

TEST(BridgeCAbi, TableListsTheRowsInOrder) {
  const auto table = velkan::lib::macro_table();
  ASSERT_EQ(velkan_macro_count(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Declared inside the loop so that a row that left a value unset cannot pass with the one from
    // the row before.
    const char* name = nullptr;
    std::size_t len = 0;
    int32_t kind = -1;
    ASSERT_EQ(velkan_macro_entry(i, &name, &len, &kind), 0);
    EXPECT_EQ(std::string_view(name, len), table[i].name);
    EXPECT_EQ(kind, table[i].kind == velkan::lib::MacroKind::Attribute ? VELKAN_ATTRIBUTE : VELKAN_FUNCTION_LIKE);
  }
  const char* name = nullptr;
  std::size_t len = 0;
  int32_t kind = 0;
  // The count itself is the first index past the end: with three rows, 0 to 2 succeed and 3 must
  // be refused.
  EXPECT_NE(velkan_macro_entry(table.size(), &name, &len, &kind), 0);
}

TEST(BridgeCAbi, FailingVariantReadsNoGroupAndReturnsOnlyTheError) {
  StandInCompiler compiler;
  TokenStream item = {ident("async"), ident("fn"), ident("main"), group(Delimiter::Parenthesis, {}),
                      group(Delimiter::Brace, {ident("body"), group(Delimiter::Parenthesis, {})})};
  VelkanOutput output = expand("main_fail", compiler, {ident("flavor")}, item);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  // The counter rises on every callback, even a refused one, so zero proves that the function body
  // was never requested.
  EXPECT_EQ(compiler.expansions(), 0);
  std::vector<std::string> expected = {
      "punct : joint @0", "punct : @0",   "ident core @0",
      "punct : joint @0", "punct : @0",   "ident compile_error @0",
      "punct ! @0",       "group { 1 @0", "literal \"The #[velkan::main] macro requires rt or rt-multi-thread.\" @0"};
  // Comparing the whole list also proves that no record of the input function follows the error.
  EXPECT_EQ(describe(output), expected);
  velkan_free_output(&output);
  EXPECT_EQ(output.owner, nullptr);
}

TEST(BridgeCAbi, AbortCarriesTheMessageAndNoTokens) {
  StandInCompiler compiler;
  VelkanOutput output = expand("select_priv_declare_output_enum", compiler, {}, {ident("a")});
  // An abort has its own status, apart from VELKAN_FAILED; main_fail, by contrast, reports success
  // and returns its error as tokens.
  EXPECT_EQ(output.status, VELKAN_ABORTED);
  EXPECT_EQ(message_of(output), "unexpected macro input");
  EXPECT_EQ(output.len, 0u);
  velkan_free_output(&output);
}

TEST(BridgeCAbi, UnchangedTreesGoBackByOrigin) {
  // Two identifiers are no single pattern: the cleaner returns its input.
  StandInCompiler compiler;
  VelkanOutput output =
      expand("select_priv_clean_pattern", compiler, {}, {ident("ref", 1), ident("x", 2), ident("y", 3)});
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  std::vector<std::string> lines = describe(output);
  // Stops the test before the indexing below could run past the end; further records are allowed
  // and not checked.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "origin 0 @1");
  EXPECT_EQ(lines[1], "origin 1 @2");
  EXPECT_EQ(lines[2], "origin 2 @3");
  velkan_free_output(&output);
}

TEST(BridgeCAbi, RoundtripExpandsEveryGroupOnceAndRebuildsInPreOrder) {
  StandInCompiler compiler;
  // Spans: 1, 2, 3 for the leaves; the bracket group 4 (open 5, close 6);
  // the brace group 7 (8, 9); inside the brackets 10, 11 (12, 13) and 14;
  // inside the invisible group 15.
  TokenStream input = {punct(':', Spacing::Joint, 1), punct(':', Spacing::Alone, 2), ident("r#type", 3),
                       group(Delimiter::Bracket,
                             {literal("-1", 10), group(Delimiter::None, {literal("b'x'", 15)}, {11, 12, 13}),
                              punct(',', Spacing::Alone, 14)},
                             {4, 5, 6}),
                       group(Delimiter::Brace, {}, {7, 8, 9})};
  VelkanOutput output = roundtrip(VELKAN_REBUILD, compiler, input);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  // One callback each for the bracket, invisible and brace groups; the empty brace group is
  // requested as well.
  EXPECT_EQ(compiler.expansions(), 3);
  std::vector<std::string> expected = {"punct : joint @1", "punct : @2",     "ident r#type @3",
                                       "group [ 4 @4",     "literal -1 @10", "group   1 @11",
                                       "literal b'x' @15", "punct , @14",    "group { 0 @7"};
  // Descendants count all depths: the bracket group at index 3 has 4, namely its three direct
  // trees and the literal inside the invisible group. Its next sibling is thus at 3 + 1 + 4 = 8,
  // the brace group.
  EXPECT_EQ(describe(output), expected);
  velkan_free_output(&output);
}

TEST(BridgeCAbi, DeepNestingCrossesWithoutRecursion) {
  constexpr int kDepth = 20000;
  TokenStream stream = {ident("x")};
  // Each round moves the tree built so far into a new group, so building the input neither copies
  // it nor recurses.
  for (int i = 0; i < kDepth; ++i) {
    TokenStream outer;
    outer.push_back(group(Delimiter::Parenthesis, std::move(stream)));
    stream = std::move(outer);
  }
  StandInCompiler compiler;
  VelkanOutput output = roundtrip(VELKAN_REBUILD, compiler, stream);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  // One record per group plus the identifier: 20000 + 1. In pre-order the outermost group comes
  // first, the innermost at index 19999 and the identifier at 20000.
  ASSERT_EQ(output.len, static_cast<std::size_t>(kDepth) + 1);
  EXPECT_EQ(output.tokens[0].descendants, static_cast<std::uint32_t>(kDepth));
  EXPECT_EQ(output.tokens[kDepth - 1].descendants, 1u);
  EXPECT_EQ(output.tokens[kDepth].kind, VELKAN_IDENT);
  velkan_free_output(&output);
}

TEST(BridgeCAbi, FailuresBecomeAStatusAndAMessage) {
  {
    StandInCompiler compiler;
    // Set before the call, so the first request for the brace group's contents already fails.
    compiler.refuse_expansions();
    const TokenStream input = {group(Delimiter::Brace, {ident("x")})};
    VelkanOutput output = roundtrip(VELKAN_REBUILD, compiler, input);
    EXPECT_EQ(output.status, VELKAN_FAILED);
    EXPECT_EQ(message_of(output), "the compiler side could not hand over a group's contents");
    // A failed call must not deliver a partly built result.
    EXPECT_EQ(output.len, 0u);
    velkan_free_output(&output);
  }
  {
    StandInCompiler compiler;
    const TokenStream input = {ident("abc")};
    Level level = compiler.hand_over(input);
    // The text buffer holds 3 bytes, so a length of 99 from offset 0 reaches past its end. The
    // roundtrip wrapper lowers the trees itself and leaves no chance to alter a record, hence the
    // direct call below.
    level.records[0].text_len = 99;
    VelkanStreamIn stream = level.stream();
    VelkanOutput output;
    velkan_roundtrip(VELKAN_REBUILD, &stream, StandInCompiler::expand, &compiler, &output);
    EXPECT_EQ(output.status, VELKAN_FAILED);
    EXPECT_EQ(message_of(output), "token text out of bounds");
    velkan_free_output(&output);
  }
  {
    StandInCompiler compiler;
    // Both streams are empty, leaving the unknown name as the reason for the failure.
    VelkanOutput output = expand("no_such_macro", compiler, {}, {});
    EXPECT_EQ(output.status, VELKAN_FAILED);
    EXPECT_EQ(message_of(output), "no such macro in the table");
    velkan_free_output(&output);
  }
}

TEST(BridgeCAbi, ErrorOverTheInputRunsFromFirstToLastSpan) {
  StandInCompiler compiler;
  // Spans: `a` 1, the group 2 (open 3, close 4), `c` 5, `b` 6.
  const TokenStream input = {ident("a", 1), group(Delimiter::Parenthesis, {ident("b", 6)}, {2, 3, 4}), ident("c", 5)};
  VelkanOutput output = roundtrip(VELKAN_ERROR_OVER, compiler, input);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  std::vector<std::string> lines = describe(output);
  // Same shape as the error in the main_fail test: seven records up to the exclamation mark, then
  // the group and its literal.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "punct : joint @1");
  // The end is the last top-level tree, `c` with span 5. Neither the group's closing span 4 nor
  // the larger id 6 of the nested `b` may be picked.
  EXPECT_EQ(lines[7], "group { 1 @5");
  EXPECT_EQ(lines[8], "literal \"error over the input\" @5");
  velkan_free_output(&output);
}

}  // namespace
