// `entry::main` / `entry::test` from end to end: the outputs and fallbacks,
// the driver's own rules, and the handlers of the macro table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/configuration.hpp"
#include "entry/entry.hpp"
#include "entry/item_fn.hpp"
#include "entry/parse_knobs.hpp"
#include "entry_test_support.hpp"
#include "lib/macro_table.hpp"
#include "syntax/cursor.hpp"

namespace velkan::entry {
namespace {

// An expansion output taken apart: the tokens of the function, and the errors behind it in the
// order they stand in the output.
struct Split {
  TokenStream function;
  std::vector<syntax::ErrorMessage> errors;
};

// Cuts the trailing `::core::compile_error! { "..." }` items off an output.
Split split(const TokenStream& out) {
  Split result{out, {}};
  // One error item is eight token trees: two colons, `core`, two colons, `compile_error`, `!` and
  // the brace group. A shorter stream cannot end in one, and the size check also keeps the
  // subtraction below from wrapping around.
  while (result.function.size() >= 8) {
    // This pointer reaches into `function`, so the message and the spans must be copied out before
    // the erase at the end of the loop makes it dangle.
    const TokenTree* tail = &result.function[result.function.size() - 8];
    if (!(tail[0].is_punct(':') && tail[2].is_ident("core") && tail[5].is_ident("compile_error") &&
          tail[7].is_group(syntax::Delimiter::Brace))) {
      break;
    }
    const TokenTree& literal = tail[7].stream().at(0);
    std::string text;
    // The first and last characters are the quotes and are skipped. For the literal `"a \"b\""`
    // the loop steps over each backslash, takes the character behind it and ends with `a "b"`.
    for (std::size_t i = 1; i + 1 < literal.text().size(); ++i) {
      if (literal.text()[i] == '\\') ++i;  // the messages hold only `\"` and `\\` escapes
      text += literal.text()[i];
    }
    // The loop meets the last error first, so inserting at the front restores the output order.
    // The leading colon supplies the start span and the message literal the end span.
    result.errors.insert(result.errors.begin(), syntax::ErrorMessage{text, tail[0].span(), literal.span()});
    result.function.erase(result.function.end() - 8, result.function.end());
  }
  return result;
}

// Builds the fallback that the driver's output is compared with: the same item, generated with the
// default error configuration whatever the arguments said. The item has to parse as a function.
TokenStream generated_with_default(const TokenStream& item, bool is_test) {
  syntax::Result<ItemFn> function = syntax::parse_all(item, parse_item_fn);
  EXPECT_TRUE(function.ok());
  return parse_knobs(function.take(), is_test, default_error_configuration());
}

// Picks the entry point under test. The feature flag defaults to true, so a caller names it only
// where its value matters.
TokenStream expand(bool is_test, const TokenStream& args, const TokenStream& item, bool rt_multi_thread = true) {
  return is_test ? test(args, item, rt_multi_thread) : main(args, item, rt_multi_thread);
}

// One failing expansion. The start and end in `error` are source texts, compared with the text
// found under the spans of the reported error.
struct ErrorCase {
  bool is_test;
  const char* args;
  const char* item;
  testing::ExpectedError error;
};

TEST(Driver, ErrorsAfterTheFunctionBuiltWithTheDefaultConfiguration) {
  // Several rows hold two mistakes to fix which one is reported. Arguments on `main` win over the
  // broken `flavor = "x" y`, while the same arguments on `f` do report the `y`. A second test
  // attribute wins over `flavor(x) y`, and of three such attributes the first in the source is
  // named.
  const ErrorCase cases[] = {
      {false, "", "async fn main(x: u8) {}", {"the main function cannot accept arguments", "main", "main"}},
      {false,
       "flavor = \"x\" y",
       "async fn main(x: u8) {}",
       {"the main function cannot accept arguments", "main", "main"}},
      {false, "flavor = \"x\" y", "async fn f() {}", {"expected `,`, found `y`", "y", "y"}},
      {false, "worker_threads = 0", "async fn main() { a; }", {"`worker_threads` may not be 0.", "0", "0"}},
      {false, "", "fn main() {}", {"the `async` keyword is missing from the function declaration", "fn", "fn"}},
      {true,
       "",
       "#[test] async fn t() {}",
       {"second test attribute is supplied, consider removing or changing the order of your test attributes", "#",
        "[test]"}},
      {true,
       "flavor(x) y",
       "async fn t() { #![test] }",
       {"second test attribute is supplied, consider removing or changing the order of your test attributes", "#",
        "[test]"}},
      {true,
       "",
       "#[::core::prelude::v1::test] async fn t() {}",
       {"second test attribute is supplied, consider removing or changing the order of your test attributes", "#",
        "[::core::prelude::v1::test]"}},
      {true,
       "",
       "#[std::prelude::rust_2021::test] #[test] async fn t() { #![test] }",
       {"second test attribute is supplied, consider removing or changing the order of your test attributes", "#",
        "[std::prelude::rust_2021::test]"}},
      {true,
       "worker_threads = 2",
       "async fn t() {}",
       {"The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
        "`#[velkan::test(flavor = \"multi_thread\")]`",
        "2", "2"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " / " + c.item);
    Sources sources;
    TokenStream args = sources.lex(c.args);
    TokenStream item = sources.lex(c.item);
    Split out = split(expand(c.is_test, args, item));
    // A fatal check, because the lines below index the first error. It also fixes that a row with
    // two mistakes yields one error only.
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0].text, c.error.message);
    EXPECT_EQ(sources.text(out.errors[0].start), c.error.start);
    EXPECT_EQ(sources.text(out.errors[0].end), c.error.end);
    // The function is still generated after an error, from the default configuration. In the
    // `worker_threads = 2` row, for instance, the rejected option must leave no trace in the
    // function.
    EXPECT_TRUE(syntax::same_tokens(out.function, generated_with_default(item, c.is_test)))
        << render_text(out.function);
  }
}

TEST(Driver, SecondTestAttributeInsideTheBodySpansItsBang) {
  Sources sources;
  TokenStream item = sources.lex("async fn t() { #![test] }");
  Split out = split(test({}, item, true));
  ASSERT_EQ(out.errors.size(), 1u);
  // From the `#` over the `!` to the brackets.
  const TokenStream& body = item.back().stream();
  // The body is cut as `#`, `!` and the bracket group, so index 2 is the bracket group and the
  // span pair takes in the `!` at index 1.
  EXPECT_EQ(out.errors[0].start, body[0].span());
  EXPECT_EQ(out.errors[0].end, body[2].span());
}

TEST(Driver, ItemThatIsNoFunctionComesBackAsReceived) {
  // An item that fails to parse is reported ahead of the arguments: `flavor = 1 1` is malformed
  // too, yet the single error is about the stray `x`.
  const ErrorCase cases[] = {
      {false, "flavor = 1 1", "fn f() {} x", {"unexpected token", "x", "x"}},
      {true, "", "fn f();", {"expected curly braces", ";", ";"}},
  };
  for (const ErrorCase& c : cases) {
    Sources sources;
    TokenStream item = sources.lex(c.item);
    Split out = split(expand(c.is_test, sources.lex(c.args), item));
    EXPECT_TRUE(syntax::same_tokens(out.function, item)) << c.item;
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0].text, c.error.message);
    EXPECT_EQ(sources.text(out.errors[0].start), c.error.start);
  }
  // These items are no complete function either, down to the empty one, whose output is the error
  // alone. The message is left open and only the count is fixed, so `bogus` must not add a second
  // error.
  for (const char* item_text : {"struct S;", "", "impl X {}", "#[a]"}) {
    Sources sources;
    TokenStream item = sources.lex(item_text);
    Split out = split(main(sources.lex("bogus"), item, true));
    EXPECT_TRUE(syntax::same_tokens(out.function, item)) << item_text;
    EXPECT_EQ(out.errors.size(), 1u) << item_text;
  }
}

TEST(Driver, AcceptedFunctionsCarryNoError) {
  // Each row sits just beside a rule of the driver. Parameters are refused for `main` only under
  // the main macro, and `r#main` does not count as that name. A trailing comma in the arguments is
  // fine, attributes that merely resemble the test marker pass, and the main macro accepts a real
  // `#[test]`.
  const char* const cases[][3] = {
      // is_test ("m" / "t"), arguments, item
      {"m", "", "async fn run(x: u8) {}"},
      {"t", "", "async fn main(x: u8) {}"},
      {"m", "flavor = \"current_thread\",", "async fn main() { run().await; }"},
      {"t", "", "#[test(x)] #[test = \"x\"] #[::test] #[velkan::test] #[core::prelude::v1::bench] async fn t() {}"},
      {"m", "", "#[test] async fn main() {}"},
      {"m", "", "async fn r#main(x: u8) {}"},
  };
  for (const auto& c : cases) {
    Sources sources;
    Split out = split(expand(c[0][0] == 't', sources.lex(c[1]), sources.lex(c[2])));
    EXPECT_TRUE(out.errors.empty()) << c[2] << ": " << (out.errors.empty() ? "" : out.errors[0].text);
  }
}

TEST(Driver, RuntimeFeatureOnlyReachesTheConfiguration) {
  Sources sources;
  // No flavor is given here, so the default `multi_thread` applies and the flag decides between
  // success and an error. There is no argument token to blame, which is why that error starts at
  // the call site.
  TokenStream item = sources.lex("async fn main() { x }");
  Split with = split(main({}, item, true));
  Split without = split(main({}, item, false));
  EXPECT_TRUE(with.errors.empty());
  ASSERT_EQ(without.errors.size(), 1u);
  EXPECT_EQ(without.errors[0].text,
            "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.");
  EXPECT_TRUE(without.errors[0].start.is_call_site());
  EXPECT_TRUE(syntax::same_tokens(without.function, generated_with_default(item, false)));
  // With an explicit `local` flavor the flag plays no part, so both values must give the same
  // output.
  TokenStream local = sources.lex("flavor = \"local\"");
  EXPECT_TRUE(syntax::same_tokens(main(local, item, true), main(local, item, false)));
}

TEST(Driver, HandlersDifferOnlyInTheFeatureFlag) {
  struct Row {
    const char* name;
    bool is_test;
    bool rt_multi_thread;
  };
  // The names with `_rt` stand for the same macro with the multi-thread feature reported as
  // absent.
  const Row rows[] = {{"main", false, true}, {"main_rt", false, false}, {"test", true, true}, {"test_rt", true, false}};
  // The three argument texts cover the default flavor, an explicit request for threads and plain
  // nonsense, so the handlers are compared on error outputs as well as on good ones.
  for (const char* args_text : {"", "flavor = \"multi_thread\", worker_threads = 2", "bogus"}) {
    for (const Row& row : rows) {
      Sources sources;
      TokenStream args = sources.lex(args_text);
      TokenStream item = sources.lex("async fn main() { a().await }");
      lib::Expansion out = lib::find_macro(row.name)->attribute(args, item);
      EXPECT_FALSE(out.abort_message);
      // The expected tokens come from calling the entry function directly on the same streams, so
      // this checks the wiring of the table and not the generated text.
      EXPECT_TRUE(syntax::same_tokens(out.tokens, expand(row.is_test, args, item, row.rt_multi_thread))) << row.name;
    }
  }
}

TEST(Driver, TokenStreamWithErrorAppendsTheRendering) {
  // The three spans differ, so the error's start and end can be told apart from each other and
  // from the token in front.
  TokenStream tokens{TokenTree::ident("a", Span{1})};
  TokenStream out = token_stream_with_error(tokens, syntax::SyntaxError("oops", Span{2}, Span{3}));
  TokenStream expected = tokens;
  syntax::append(expected, syntax::SyntaxError("oops", Span{2}, Span{3}).to_compile_error());
  EXPECT_TRUE(syntax::same_tokens(out, expected));
}

TEST(IsTestAttribute, MarkersAndLookAlikes) {
  // Accepted are a bare `test` and a path of exactly four segments from `core` or `std` through
  // `prelude` to `test`, with or without leading colons. The third segment is free, as `anything`
  // shows. A leading colon pair on the bare name, arguments, a value, a raw identifier or another
  // case all disqualify.
  const std::pair<const char*, bool> cases[] = {
      {"#[test]", true},
      {"#[core::prelude::v1::test]", true},
      {"#[::core::prelude::v1::test]", true},
      {"#[std::prelude::rust_2021::test]", true},
      {"#[::std::prelude::anything::test]", true},
      {"#[::test]", false},
      {"#[test(x)]", false},
      {"#[test = \"x\"]", false},
      {"#[core::prelude::test]", false},
      {"#[velkan::test]", false},
      {"#[core::prelude::v1::bench]", false},
      {"#[alloc::prelude::v1::test]", false},
      {"#[core::prelude::v1::test::x]", false},
      {"#[r#test]", false},
      {"#[Test]", false},
  };
  for (const auto& [text, expected] : cases) {
    Sources sources;
    TokenStream tokens = sources.lex(text);
    syntax::Result<std::vector<syntax::Attribute>> attributes =
        syntax::parse_all(tokens, syntax::parse_outer_attributes);
    ASSERT_TRUE(attributes.ok()) << text;
    ASSERT_EQ(attributes.value().size(), 1u) << text;
    EXPECT_EQ(is_test_attribute(attributes.value()[0]), expected) << text;
  }
}

// Input nested as deep as the compiler hands over: the body is never
// entered, and the arguments and the signature fail with an error instead
// of exhausting the stack.
TEST(Driver, DeeplyNestedInputNeverCrashes) {
  // Wraps `core` in `depth` groups from the inside out, so depth 2 around `1` gives `((1))`.
  // Building in a loop keeps the helper itself from recursing.
  auto nested = [](int depth, syntax::Delimiter delimiter, TokenStream core) {
    TokenStream stream = std::move(core);
    for (int i = 0; i < depth; ++i) stream = TokenStream{TokenTree::group(delimiter, std::move(stream), Span{1})};
    return stream;
  };
  // The tokens of `async fn f()`, shared by the inputs below, which add their own body or return
  // type.
  TokenStream head{TokenTree::ident("async", Span{2}), TokenTree::ident("fn", Span{3}), TokenTree::ident("f", Span{4}),
                   TokenTree::group(syntax::Delimiter::Parenthesis, {}, Span{5})};
  TokenStream deep_body = head;
  deep_body.push_back(
      TokenTree::group(syntax::Delimiter::Brace, nested(10000, syntax::Delimiter::Parenthesis, {}), Span{6}));
  Split out = split(main({}, deep_body, true));
  EXPECT_TRUE(out.errors.empty());

  // Spells `flavor = (((1)))` with 10000 parentheses. The item is the one accepted just above, so
  // the one error must come from the arguments.
  TokenStream args{TokenTree::ident("flavor", Span{7}), TokenTree::punct('=', syntax::Spacing::Alone, Span{8})};
  syntax::append(args, nested(10000, syntax::Delimiter::Parenthesis, {TokenTree::literal("1", Span{9})}));
  out = split(test(args, deep_body, true));
  EXPECT_EQ(out.errors.size(), 1u);

  // Spells `async fn f() -> (((u8))) {}`. The arrow is two punctuation tokens, and the `-` must be
  // joint for the pair to read as `->`.
  TokenStream deep_return = head;
  deep_return.push_back(TokenTree::punct('-', syntax::Spacing::Joint, Span{10}));
  deep_return.push_back(TokenTree::punct('>', syntax::Spacing::Alone, Span{10}));
  syntax::append(deep_return, nested(10000, syntax::Delimiter::Parenthesis, {TokenTree::ident("u8", Span{11})}));
  deep_return.push_back(TokenTree::group(syntax::Delimiter::Brace, {}, Span{12}));
  out = split(main({}, deep_return, true));
  EXPECT_EQ(out.errors.size(), 1u);
}

}  // namespace
}  // namespace velkan::entry
