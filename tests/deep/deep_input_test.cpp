// Deep and long input through the core: 10,000 nested groups in every place
// a macro reads (attribute arguments, the signature, the attributes, the body,
// patterns, the group of `select_priv_declare_output_enum`), chains of 10,000
// prefix operators, a body of a million tokens and a pattern of 100,000.
// Every handler returns a correct expansion or a clear error; none crashes
// or overflows the stack.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expansion_checks.hpp"
#include "lib/macro_table.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"

namespace velkan {
namespace {

using lib::Expansion;
using syntax::Delimiter;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// The depth of the nested groups and the length of the operator chains below. Helpers that walk or
// build such input must not recurse once per level, or the test itself could run out of stack.
constexpr std::size_t kDeep = 10000;

// Uses EXPECT because ASSERT cannot stand in a function that returns a value; after a failure the
// test goes on with an empty stream. The message shows 200 characters at most, as some inputs are
// over a megabyte long.
TokenStream lex(std::string_view text) {
  syntax::Result<TokenStream> lexed = syntax::lex_with_span(text, Span{1});
  EXPECT_TRUE(lexed.ok()) << text.substr(0, 200);
  return lexed ? lexed.take() : TokenStream{};
}

// `inner` wrapped in `depth` groups.
TokenStream nest(Delimiter delimiter, std::size_t depth, TokenStream inner) {
  // Builds from the inside out in a loop: depth 2 around `x` gives `((x))`, and depth 0 returns
  // `inner` as it is. Moving the stream into each new group avoids copying everything beneath it
  // at each level.
  for (std::size_t i = 0; i < depth; ++i) {
    TokenStream wrapped;
    wrapped.push_back(TokenTree::group(delimiter, std::move(inner), Span{2}));
    inner = std::move(wrapped);
  }
  return inner;
}

TokenStream concat(std::vector<TokenStream> parts) {
  TokenStream out;
  for (TokenStream& part : parts) syntax::append(out, std::move(part));
  return out;
}

std::string repeat(std::string_view text, std::size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// Counts a group as one tree plus its contents, so `(a b)` gives 3. The explicit stack of pending
// streams takes the place of recursion, and its pointers stay valid because nothing changes the
// tree meanwhile.
std::size_t count_trees(const TokenStream& stream) {
  std::size_t count = 0;
  std::vector<const TokenStream*> pending{&stream};
  while (!pending.empty()) {
    const TokenStream* current = pending.back();
    pending.pop_back();
    count += current->size();
    for (const TokenTree& tree : *current) {
      if (tree.is_group()) pending.push_back(&tree.stream());
    }
  }
  return count;
}

// `name` must be in the macro table and have an attribute handler: the entry found is used without
// a test.
Expansion expand_attribute(std::string_view name, const TokenStream& arguments, const TokenStream& item) {
  const lib::MacroEntry* entry = lib::find_macro(name);
  return entry->attribute(arguments, item);
}

Expansion expand_function(std::string_view name, const TokenStream& input) {
  return lib::find_macro(name)->function(input);
}

// The attributes that hand back an item or a function. `main_fail` and `test_fail` return an error
// and nothing else, so they have their own test below.
constexpr std::string_view kEntryAttributes[] = {"main", "main_rt", "test", "test_rt"};

// What an entry attribute may return: the item as received and one error, or
// one function item and at most one error. Returns whether the function was
// generated and whether an error came with it.
struct EntryOutcome {
  bool generated = false;
  bool error = false;
};

// Sorts a result into one of the allowed shapes and records a test failure for any other. With
// `generated` false, the item came back as received.
EntryOutcome check_entry_outcome(const Expansion& expansion, const TokenStream& item) {
  EXPECT_FALSE(expansion.abort_message.has_value());
  EXPECT_TRUE(checks::text_round_trips(expansion.tokens));
  TokenStream rest = expansion.tokens;
  EntryOutcome outcome;
  // The error is taken off the copy first; with it still at the end, a returned item would never
  // compare equal to `item` below.
  outcome.error = checks::take_trailing_compile_error(rest).has_value();
  if (syntax::same_tokens(rest, item)) {
    EXPECT_TRUE(outcome.error) << "the item came back without an error";
  } else {
    outcome.generated = true;
    EXPECT_TRUE(checks::is_function_item(rest)) << "neither the item nor one function";
  }
  return outcome;
}

TEST(DeepLexer, NestedGroupsOfEveryDelimiter) {
  for (std::string_view pair : {"()", "[]", "{}"}) {
    // With a depth of 3, the pair `()` would give `(((x)))`.
    std::string text = repeat(pair.substr(0, 1), kDeep) + "x" + repeat(pair.substr(1, 1), kDeep);
    TokenStream tokens = lex(text);
    EXPECT_EQ(checks::nesting_depth(tokens), kDeep) << pair;
    EXPECT_TRUE(checks::text_round_trips(tokens)) << pair;
  }
}

TEST(DeepLexer, UnclosedAndMismatchedDeepGroupsAreErrors) {
  // Three ways to be unbalanced: groups never closed, groups closed by the wrong delimiter, and
  // closing delimiters that nothing opened. The lexer is called directly because `lex` would
  // record the expected error as a test failure.
  EXPECT_FALSE(syntax::lex_with_span(repeat("(", kDeep), Span{1}).ok());
  EXPECT_FALSE(syntax::lex_with_span(repeat("(", kDeep) + repeat("]", kDeep), Span{1}).ok());
  EXPECT_FALSE(syntax::lex_with_span(repeat(")", kDeep), Span{1}).ok());
}

TEST(DeepLexer, AMillionTokens) {
  TokenStream tokens = lex(repeat("x + ", 500000));
  // `x + ` is two tokens, so 500,000 repeats make 1,000,000, all at the top level.
  EXPECT_EQ(tokens.size(), 1000000u);
  EXPECT_TRUE(checks::text_round_trips(tokens));
}

// The body is kept as tokens: deep or long, it comes back intact inside the
// generated function, with no error.
TEST(DeepEntry, BodyIsCarriedThrough) {
  // The bodies strain different things: the first three are deep groups, while the chain and the
  // million tokens are flat and strain whatever takes a step per token.
  const std::vector<std::pair<std::string, TokenStream>> bodies = {
      {"nested braces", nest(Delimiter::Brace, kDeep, lex("x"))},
      {"nested parentheses", nest(Delimiter::Parenthesis, kDeep, lex("x"))},
      {"nested invisible groups", nest(Delimiter::None, kDeep, lex("x"))},
      {"a chain of prefix operators", lex(repeat("- ", kDeep) + "x")},
      {"a million tokens", lex(repeat("x; ", 500000))},
  };
  for (const auto& [what, body] : bodies) {
    // The body goes into one more brace group, so the item is one level deeper than `body`.
    TokenStream item = concat({lex("async fn f()"), nest(Delimiter::Brace, 1, body)});
    for (std::string_view name : kEntryAttributes) {
      Expansion expansion = expand_attribute(name, lex("flavor = \"current_thread\""), item);
      EntryOutcome outcome = check_entry_outcome(expansion, item);
      EXPECT_TRUE(outcome.generated && !outcome.error) << name << ", " << what;
      // At least, not equal: the generated function may add levels and trees around the body. A
      // smaller depth or count would mean that part of the body was lost.
      EXPECT_GE(checks::nesting_depth(expansion.tokens), checks::nesting_depth(body)) << name << ", " << what;
      EXPECT_GE(count_trees(expansion.tokens), count_trees(body)) << name << ", " << what;
    }
  }
}

// Deep input in the parts the parser reads fails to parse, with an error.
TEST(DeepEntry, DeepSignatureAndAttributes) {
  // Used as a parameter type, as a return type and in a where clause, to reach the type grammar
  // from three places.
  const TokenStream deep_type = nest(Delimiter::Parenthesis, kDeep, lex("u8"));
  const TokenStream head = lex("async fn f");
  const TokenStream body = lex("{}");
  auto params = [](TokenStream inner) { return nest(Delimiter::Parenthesis, 1, std::move(inner)); };
  auto attribute = [](TokenStream inner) { return concat({lex("#"), nest(Delimiter::Bracket, 1, std::move(inner))}); };
  // Depth comes in two shapes. Most cases nest groups; the chains, such as `&&&…u8`, add no groups
  // at all, yet make the parser call itself once for each operator. The rest of each item is kept
  // short, so that the deep part is what gets tested.
  const std::vector<std::pair<std::string, TokenStream>> items = {
      {"parameter type", concat({head, params(concat({lex("x:"), deep_type})), body})},
      {"parameter pattern",
       concat({head, params(concat({nest(Delimiter::Parenthesis, kDeep, lex("x")), lex(": u8")})), body})},
      {"return type", concat({head, lex("() ->"), deep_type, body})},
      {"generic bound", concat({head, lex("<T:"), nest(Delimiter::Parenthesis, kDeep, lex("Copy")), lex(">()"), body})},
      {"const generic default",
       concat({head, lex("<const N: usize ="), nest(Delimiter::Brace, kDeep, lex("1")), lex(">()"), body})},
      {"where clause", concat({head, lex("() where"), deep_type, lex(": Copy"), body})},
      {"reference type chain", lex("async fn f(x: " + repeat("&", kDeep) + "u8) {}")},
      {"pointer type chain", lex("async fn f(x: " + repeat("*const ", kDeep) + "u8) {}")},
      {"reference pattern chain", lex("async fn f(" + repeat("&", kDeep) + "x: u8) {}")},
      {"attribute value", concat({attribute(concat({lex("doc ="), nest(Delimiter::Parenthesis, kDeep, lex("1"))})),
                                  head, lex("()"), body})},
      {"attribute list",
       concat({attribute(concat({lex("cfg"), nest(Delimiter::Parenthesis, kDeep, {})})), head, lex("()"), body})},
      {"inner attribute",
       concat({head, lex("()"),
               nest(Delimiter::Brace, 1,
                    concat({lex("#!"), nest(Delimiter::Bracket, 1,
                                            concat({lex("doc ="), nest(Delimiter::Bracket, kDeep, {})}))}))})},
      {"attribute value chain", lex("#[doc = " + repeat("!", kDeep) + "x] async fn f() {}")},
  };
  for (const auto& [what, item] : items) {
    for (std::string_view name : kEntryAttributes) {
      // `check_entry_outcome` does not know the attribute or the case, so this trace names them
      // when one of its checks fails.
      SCOPED_TRACE(std::string(name) + ", " + what);
      // The outcome is not compared with anything here: the item with an error passes, and so does
      // a generated function.
      check_entry_outcome(expand_attribute(name, {}, item), item);
    }
  }
}

TEST(DeepEntry, DeepArguments) {
  // The item is plain and correct, so that an error can be traced to the arguments.
  const TokenStream item = lex("async fn main() {}");
  // The last two cases are long instead of deep: the value has 1,000,001 tokens after its `=`, and
  // the options repeat one name 100,000 times with a comma after each.
  const std::vector<std::pair<std::string, TokenStream>> arguments = {
      {"a deep group", nest(Delimiter::Parenthesis, kDeep, {})},
      {"a deep value", concat({lex("flavor ="), nest(Delimiter::Parenthesis, kDeep, lex("\"current_thread\""))})},
      {"a deep block value", concat({lex("worker_threads ="), nest(Delimiter::Brace, kDeep, lex("1"))})},
      {"a deep list", concat({lex("flavor"), nest(Delimiter::Bracket, kDeep, {})})},
      {"a unary chain", lex("worker_threads = " + repeat("- ", kDeep) + "1")},
      {"a closure chain", lex("flavor = " + repeat("|x| ", kDeep) + "x")},
      {"a long value", lex("flavor = " + repeat("1 + ", 500000) + "1")},
      {"many options", lex(repeat("start_paused = true, ", 100000))},
  };
  for (const auto& [what, args] : arguments) {
    for (std::string_view name : kEntryAttributes) {
      SCOPED_TRACE(std::string(name) + ", " + what);
      EntryOutcome outcome = check_entry_outcome(expand_attribute(name, args, item), item);
      // Bad arguments do not cost the user the function: it has to be generated and the error has
      // to come with it.
      EXPECT_TRUE(outcome.generated && outcome.error) << name << ", " << what;
    }
  }
}

TEST(DeepFailingVariants, OneErrorWhateverTheInput) {
  // The same deep stream serves as arguments and as item. Nothing of it may come back: once the
  // error is taken off, the rest must be empty.
  TokenStream deep = nest(Delimiter::Brace, kDeep, {});
  for (std::string_view name : {"main_fail", "test_fail"}) {
    Expansion expansion = expand_attribute(name, deep, deep);
    TokenStream rest = expansion.tokens;
    EXPECT_TRUE(checks::take_trailing_compile_error(rest).has_value()) << name;
    EXPECT_TRUE(rest.empty()) << name;
  }
}

TEST(DeepDeclareOutputEnum, DeepAndLongGroups) {
  // One nested group counts as one branch, however deep.
  Expansion one = expand_function("select_priv_declare_output_enum", nest(Delimiter::Parenthesis, kDeep + 1, {}));
  EXPECT_FALSE(one.abort_message.has_value());
  EXPECT_TRUE(checks::text_round_trips(one.tokens));

  // Each of the million `x` in the group counts as a branch, far beyond the limit of 64, and the
  // input has to be refused with that message. Comparing the optional with the text also fails
  // when no message is set.
  Expansion many =
      expand_function("select_priv_declare_output_enum", nest(Delimiter::Parenthesis, 1, lex(repeat("x ", 1000000))));
  EXPECT_EQ(many.abort_message, "up to 64 branches supported");
}

// Deep patterns come back cleaned or unchanged, never crash.
TEST(DeepCleanPattern, DeepPatterns) {
  // The first four nest a single pattern, the next two are flat prefix chains, and the others
  // repeat a whole construct at each level. The ranges in slices hold no `ref` or `mut`, so for
  // them cleaned and unchanged are the same.
  const std::vector<std::pair<std::string, TokenStream>> patterns = {
      {"tuples", nest(Delimiter::Parenthesis, kDeep, lex("ref x,"))},
      {"parentheses", nest(Delimiter::Parenthesis, kDeep, lex("ref x"))},
      {"slices", nest(Delimiter::Bracket, kDeep, lex("ref x"))},
      {"invisible groups", nest(Delimiter::None, kDeep, lex("ref x"))},
      {"references", lex(repeat("&mut ", kDeep) + "ref x")},
      {"bindings", lex(repeat("ref mut x @ ", kDeep) + "_")},
      {"tuple structs", lex(repeat("S(ref a, ", kDeep) + "_" + repeat(")", kDeep))},
      {"structs", lex(repeat("S { a: ", kDeep) + "ref x" + repeat(" }", kDeep))},
      {"ranges in slices", lex(repeat("[1..=2, ", kDeep) + "x" + repeat("]", kDeep))},
      {"or-patterns", lex(repeat("Some(A | ", kDeep) + "ref x" + repeat(")", kDeep))},
  };
  for (const auto& [what, pattern] : patterns) {
    SCOPED_TRACE(what);
    Expansion expansion = expand_function("select_priv_clean_pattern", pattern);
    EXPECT_FALSE(expansion.abort_message.has_value()) << what;
    // Either result is accepted: the pattern exactly as given, or the pattern with its binding
    // modifiers removed. One that was cleaned only in part matches neither.
    EXPECT_TRUE(syntax::same_tokens(expansion.tokens, pattern) ||
                checks::is_input_without_binding_modifiers(pattern, expansion.tokens))
        << what;
    EXPECT_TRUE(checks::text_round_trips(expansion.tokens)) << what;
  }
}

TEST(DeepCleanPattern, HundredThousandTokenPattern) {
  // `(ref a, ref a, …)`: 33,334 elements of three tokens each.
  TokenStream pattern = nest(Delimiter::Parenthesis, 1, lex(repeat("ref a, ", 33334)));
  Expansion expansion = expand_function("select_priv_clean_pattern", pattern);
  // ASSERT ends the test here, since the count below has a meaning only for a single group.
  ASSERT_EQ(expansion.tokens.size(), 1u);
  // The group counts 1, and `a` and `,` remain of each element: 1 + 66,668 = 66,669. An unchanged
  // pattern would give 100,003, so a long but shallow pattern really has to be cleaned, unlike the
  // deep ones above.
  EXPECT_EQ(count_trees(expansion.tokens), 1u + 2 * 33334);
  EXPECT_TRUE(checks::is_input_without_binding_modifiers(pattern, expansion.tokens));
}

}  // namespace
}  // namespace velkan
