// The C interface as the Rust crate uses it, driven by a stand-in for the
// compiler's side: token trees kept in a table, handed over one level at a
// time through the expansion callback.
#include "bridge/c_abi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Plays the compiler for a call into the core: a test builds a tree of nodes, flattens one level
// of it into records, hands that over and compares what comes back as readable lines. The fake
// compiler keeps pointers to the nodes and a running span counter; when the core calls back with a
// group's index, it converts that group's children the same way. Expected spans and origins thus
// follow from the order of conversion, and one more tree early on shifts the later numbers. Nodes
// must outlive the calls that expand them, and an output is read before it is freed.
struct Node {
  std::uint8_t kind = VELKAN_IDENT;
  std::string text;
  char ch = 0;
  std::uint8_t spacing = VELKAN_ALONE;
  std::uint8_t delimiter = VELKAN_PARENTHESIS;
  // Held by value, so destroying a node destroys its whole subtree recursively; the deep nesting
  // test takes its tree apart by hand for that reason.
  std::vector<Node> children;
};

Node ident(std::string text) { return Node{VELKAN_IDENT, std::move(text), 0, VELKAN_ALONE, 0, {}}; }
Node literal(std::string text) { return Node{VELKAN_LITERAL, std::move(text), 0, VELKAN_ALONE, 0, {}}; }
// Joint means that the next punctuation character belongs with this one: `::` is a joint `:` and
// then an alone `:`.
Node punct(char ch, std::uint8_t spacing = VELKAN_ALONE) { return Node{VELKAN_PUNCT, "", ch, spacing, 0, {}}; }
Node group(std::uint8_t delimiter, std::vector<Node> children) {
  return Node{VELKAN_GROUP, "", 0, VELKAN_ALONE, delimiter, std::move(children)};
}

// Mirrors the Rust side: every tree handed over gets an index in `trees`,
// every span an index in `spans` (0 is the call site), and groups cross as
// their index until the core asks for their contents.
class FakeCompiler {
 public:
  // `text` holds the level's spellings back to back, and the records refer to it by offset and
  // length, not by address, so a level can be moved without touching its records.
  struct Level {
    std::vector<VelkanTokenIn> records;
    std::string text;
    // The pointers are taken at this call: ask for the stream once the level is in its final
    // place, and drop it before the level changes or dies.
    VelkanStreamIn stream() const { return {records.data(), records.size(), text.data(), text.size()}; }
  };

  // Indexes and spans run on across calls, so the trees of one level are all numbered before
  // anything inside its groups. Nodes are stored by address and have to stay put while they may
  // still be expanded.
  Level convert(const std::vector<Node>& nodes) {
    Level level;
    for (const Node& node : nodes) {
      VelkanTokenIn record{};
      record.kind = node.kind;
      record.ch = static_cast<unsigned char>(node.ch);
      record.spacing = node.spacing;
      record.delimiter = node.delimiter;
      record.span = next_span++;
      // A group takes three spans in a row. For `a (b) c` on a new compiler, `a` gets 1, the group
      // 2 with 3 and 4 for its delimiters, and `c` 5; `b` gets a number once the group is
      // expanded.
      if (node.kind == VELKAN_GROUP) {
        record.span_open = next_span++;
        record.span_close = next_span++;
      }
      // The offset is read before the text is appended: `async` and then `fn` give offsets 0 and
      // 5. A tree without text gets length 0.
      record.text_offset = static_cast<std::uint32_t>(level.text.size());
      record.text_len = static_cast<std::uint32_t>(node.text.size());
      level.text += node.text;
      record.origin = static_cast<std::uint32_t>(trees.size());
      trees.push_back(&node);
      level.records.push_back(record);
    }
    return level;
  }

  static int32_t expand(void* context, uint32_t handle, VelkanStreamIn* stream) {
    auto* self = static_cast<FakeCompiler*>(context);
    // Counted ahead of the failure check, so a refused call counts too.
    ++self->expansions;
    // Tested before the table is read, so a forced failure touches no node.
    if (self->fail_expansions || handle >= self->trees.size()) return 1;
    // The level is stored first and the stream taken from the stored copy, because a stream of the
    // temporary would dangle. This overwrites the level of the previous call, whose stream ends
    // here.
    self->scratch = self->convert(self->trees[handle]->children);
    *stream = self->scratch.stream();
    return 0;
  }

  std::vector<const Node*> trees;
  std::uint32_t next_span = 1;
  int expansions = 0;
  bool fail_expansions = false;
  Level scratch;
};

// The output records as text, one tree per entry: "ident x @3", "group ( 2 @1".
std::vector<std::string> describe(const VelkanOutput& output) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < output.len; ++i) {
    const VelkanTokenOut& record = output.tokens[i];
    std::string line;
    // An origin wins over the kind: the record stands for a tree handed over earlier, and its
    // index is all that gets printed besides the span.
    if (record.origin != VELKAN_NO_ORIGIN) {
      line = "origin " + std::to_string(record.origin);
    } else if (record.kind == VELKAN_GROUP) {
      // The delimiter's value indexes the four characters, so an invisible group prints a space
      // there: `group   1`, with three spaces before the count.
      line = std::string("group ") + "({[ "[record.delimiter] + " " + std::to_string(record.descendants);
    } else if (record.kind == VELKAN_PUNCT) {
      line = std::string("punct ") + static_cast<char>(record.ch) + (record.spacing == VELKAN_JOINT ? " joint" : "");
    } else {
      line = (record.kind == VELKAN_IDENT ? "ident " : "literal ") +
             std::string(output.text + record.text_offset, record.text_len);
    }
    out.push_back(line + " @" + std::to_string(record.span));
  }
  return out;
}

std::string_view message_of(const VelkanOutput& output) { return {output.message, output.message_len}; }

// Arguments are converted before the item and take the lower numbers: with `flavor` as the one
// argument, the item starts at index 1 and span 2. Both levels end with this function, while the
// caller goes on to read the output and has to free it.
VelkanOutput expand(std::string_view name, FakeCompiler& compiler, const std::vector<Node>& arguments,
                    const std::vector<Node>& item) {
  FakeCompiler::Level args = compiler.convert(arguments);
  FakeCompiler::Level body = compiler.convert(item);
  VelkanStreamIn args_stream = args.stream();
  VelkanStreamIn body_stream = body.stream();
  VelkanOutput output;
  velkan_expand(name.data(), name.size(), &args_stream, &body_stream, FakeCompiler::expand, &compiler, &output);
  return output;
}

TEST(BridgeCAbi, TableListsTheEightRowsInOrder) {
  const char* expected[] = {"main",
                            "main_rt",
                            "test",
                            "test_rt",
                            "main_fail",
                            "test_fail",
                            "select_priv_declare_output_enum",
                            "select_priv_clean_pattern"};
  ASSERT_EQ(velkan_macro_count(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const char* name = nullptr;
    std::size_t len = 0;
    // Set anew for each row, so a value left from the row before cannot pass for this one.
    int32_t kind = -1;
    ASSERT_EQ(velkan_macro_entry(i, &name, &len, &kind), 0);
    EXPECT_EQ(std::string_view(name, len), expected[i]);
    EXPECT_EQ(kind, i < 6 ? VELKAN_ATTRIBUTE : VELKAN_FUNCTION_LIKE);
  }
  const char* name = nullptr;
  std::size_t len = 0;
  int32_t kind = 0;
  // Index 8 is one past the last row and has to be refused with a nonzero result.
  EXPECT_NE(velkan_macro_entry(8, &name, &len, &kind), 0);
}

// The error comes back as generated code, a `::core::compile_error!` call, so the status is OK.
// Its tokens sit at span 0, and no callback happens although the item holds two groups at its top
// level.
TEST(BridgeCAbi, FailingVariantReadsNoGroupAndReturnsOnlyTheError) {
  FakeCompiler compiler;
  std::vector<Node> item = {ident("async"), ident("fn"), ident("main"), group(VELKAN_PARENTHESIS, {}),
                            group(VELKAN_BRACE, {ident("body"), group(VELKAN_PARENTHESIS, {})})};
  VelkanOutput output = expand("main_fail", compiler, {ident("flavor")}, item);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  EXPECT_EQ(compiler.expansions, 0);
  std::vector<std::string> expected = {
      "punct : joint @0", "punct : @0",   "ident core @0",
      "punct : joint @0", "punct : @0",   "ident compile_error @0",
      "punct ! @0",       "group { 1 @0", "literal \"The #[velkan::main] macro requires rt or rt-multi-thread.\" @0"};
  EXPECT_EQ(describe(output), expected);
  velkan_free_output(&output);
  EXPECT_EQ(output.owner, nullptr);
}

// An abort has a status of its own, apart from a failed call, and its output is freed like any
// other.
TEST(BridgeCAbi, AbortCarriesTheMessageAndNoTokens) {
  FakeCompiler compiler;
  VelkanOutput output = expand("select_priv_declare_output_enum", compiler, {}, {ident("a")});
  EXPECT_EQ(output.status, VELKAN_ABORTED);
  EXPECT_EQ(message_of(output), "unexpected macro input");
  EXPECT_EQ(output.len, 0u);
  velkan_free_output(&output);
}

// Origins count from 0 and spans from 1, hence `origin 0 @1` for the first tree; the empty
// argument list uses up neither.
TEST(BridgeCAbi, UnchangedTreesGoBackByOrigin) {
  // Two identifiers are no single pattern: the cleaner returns its input.
  FakeCompiler compiler;
  VelkanOutput output = expand("select_priv_clean_pattern", compiler, {}, {ident("ref"), ident("x"), ident("y")});
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  std::vector<std::string> lines = describe(output);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "origin 0 @1");
  EXPECT_EQ(lines[1], "origin 1 @2");
  EXPECT_EQ(lines[2], "origin 2 @3");
  velkan_free_output(&output);
}

TEST(BridgeCAbi, RoundtripExpandsEveryGroupOnceAndRebuildsInPreOrder) {
  FakeCompiler compiler;
  std::vector<Node> input = {punct(':', VELKAN_JOINT), punct(':'), ident("r#type"),
                             group(VELKAN_BRACKET, {literal("-1"), group(VELKAN_NONE, {literal("b'x'")}), punct(',')}),
                             group(VELKAN_BRACE, {})};
  FakeCompiler::Level level = compiler.convert(input);
  VelkanStreamIn stream = level.stream();
  VelkanOutput output;
  velkan_roundtrip(VELKAN_REBUILD, &stream, FakeCompiler::expand, &compiler, &output);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  // The brackets, the invisible group and the empty braces each cost one call. The bracket group
  // then counts 4 descendants: two literals, the invisible group and the comma.
  EXPECT_EQ(compiler.expansions, 3);
  // Spans: 1, 2, 3 for the leaves; the bracket group 4 (open 5, close 6);
  // the brace group 7 (8, 9); inside the brackets 10, 11 (12, 13) and 14;
  // inside the invisible group 15.
  std::vector<std::string> expected = {"punct : joint @1", "punct : @2",     "ident r#type @3",
                                       "group [ 4 @4",     "literal -1 @10", "group   1 @11",
                                       "literal b'x' @15", "punct , @14",    "group { 0 @7"};
  EXPECT_EQ(describe(output), expected);
  velkan_free_output(&output);
}

TEST(BridgeCAbi, DeepNestingCrossesWithoutRecursion) {
  constexpr int kDepth = 20000;
  std::vector<Node> stream;
  stream.push_back(ident("x"));
  for (int i = 0; i < kDepth; ++i) {
    std::vector<Node> outer;
    // Moved in through `push_back`; a braced list would copy the node, and with it the whole nest
    // built so far, on each round.
    outer.push_back(group(VELKAN_PARENTHESIS, std::move(stream)));
    stream = std::move(outer);
  }
  FakeCompiler compiler;
  FakeCompiler::Level level = compiler.convert(stream);
  VelkanStreamIn in = level.stream();
  VelkanOutput output;
  velkan_roundtrip(VELKAN_REBUILD, &in, FakeCompiler::expand, &compiler, &output);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  // 20000 groups and the identifier make 20001 records. In pre-order the outermost group comes
  // first and covers the other 20000; the innermost, at index 19999, covers `x` alone.
  ASSERT_EQ(output.len, static_cast<std::size_t>(kDepth) + 1);
  EXPECT_EQ(output.tokens[0].descendants, static_cast<std::uint32_t>(kDepth));
  EXPECT_EQ(output.tokens[kDepth - 1].descendants, 1u);
  EXPECT_EQ(output.tokens[kDepth].kind, VELKAN_IDENT);
  velkan_free_output(&output);
  // The Rust side's own nodes nest as deep; release them one level at a time.
  while (!stream.empty() && !stream[0].children.empty()) {
    // Moved to a local first, since the children live inside the vector that is replaced next. The
    // compiler's table points at these nodes, so this comes after the last call into the core.
    std::vector<Node> inner = std::move(stream[0].children);
    stream = std::move(inner);
  }
}

TEST(BridgeCAbi, FailuresBecomeAStatusAndAMessage) {
  {
    FakeCompiler compiler;
    compiler.fail_expansions = true;
    FakeCompiler::Level level = compiler.convert({group(VELKAN_BRACE, {ident("x")})});
    VelkanStreamIn stream = level.stream();
    VelkanOutput output;
    velkan_roundtrip(VELKAN_REBUILD, &stream, FakeCompiler::expand, &compiler, &output);
    EXPECT_EQ(output.status, VELKAN_FAILED);
    EXPECT_EQ(message_of(output), "the compiler side could not hand over a group's contents");
    EXPECT_EQ(output.len, 0u);
    velkan_free_output(&output);
  }
  {
    FakeCompiler compiler;
    FakeCompiler::Level level = compiler.convert({ident("abc")});
    // The level's text is 3 bytes long, so 99 bytes from offset 0 run past its end.
    level.records[0].text_len = 99;
    VelkanStreamIn stream = level.stream();
    VelkanOutput output;
    velkan_roundtrip(VELKAN_REBUILD, &stream, FakeCompiler::expand, &compiler, &output);
    EXPECT_EQ(output.status, VELKAN_FAILED);
    EXPECT_EQ(message_of(output), "token text out of bounds");
    velkan_free_output(&output);
  }
  {
    FakeCompiler compiler;
    VelkanOutput output = expand("no_such_macro", compiler, {}, {});
    EXPECT_EQ(output.status, VELKAN_FAILED);
    EXPECT_EQ(message_of(output), "no such macro in the table");
    velkan_free_output(&output);
  }
}

// `a` has span 1 and `c` has 5, as the group took 2, 3 and 4. The first generated colon carries
// the start of that range, the braces and the message its end.
TEST(BridgeCAbi, ErrorOverTheInputRunsFromFirstToLastSpan) {
  FakeCompiler compiler;
  FakeCompiler::Level level = compiler.convert({ident("a"), group(VELKAN_PARENTHESIS, {ident("b")}), ident("c")});
  VelkanStreamIn stream = level.stream();
  VelkanOutput output;
  velkan_roundtrip(VELKAN_ERROR_OVER, &stream, FakeCompiler::expand, &compiler, &output);
  ASSERT_EQ(output.status, VELKAN_OK) << message_of(output);
  std::vector<std::string> lines = describe(output);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "punct : joint @1");
  EXPECT_EQ(lines[7], "group { 1 @5");
  EXPECT_EQ(lines[8], "literal \"error over the input\" @5");
  velkan_free_output(&output);
}

}  // namespace
