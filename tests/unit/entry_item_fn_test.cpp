/*
 * Checks how a function item is read from tokens into an `ItemFn` and how it is printed back.
 * Reading takes the attributes and the signature, then cuts the body into runs of tokens at its
 * top-level semicolons without looking into nested groups. Most tests lex a source text, pass it
 * through `read` and compare the parts, their spans or the printed body. Where a case depends on
 * spacing, invisible groups or groups opened on demand, the tokens are built by hand with numbered
 * spans. `into_tokens` uses the item up, so a test that needs it twice reads the tokens again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/item_fn.hpp"
#include "entry_test_support.hpp"
#include "syntax/cursor.hpp"
#include "text/listing.hpp"

namespace velkan::entry {
namespace {

// Reads the item and demands that nothing is left over. The parser stops behind the body, and it
// is `parse_all` that turns a trailing `x` into an error.
syntax::Result<ItemFn> read(const TokenStream& tokens) { return syntax::parse_all(tokens, parse_item_fn); }

// Renders the runs with a bar between neighbours, so the cuts show in one string. No statements
// give the empty string.
std::string joined_statements(const ItemFn& item) {
  std::string out;
  for (const TokenStream& statement : statements(item)) {
    if (!out.empty()) out += " | ";
    out += render_text(statement);
  }
  return out;
}

// `inner_attributes` counts the `#![...]` attributes at the head of the body, which are not part
// of any statement.
struct CutCase {
  const char* item;
  std::size_t inner_attributes;
  const char* statements;  // rendered, separated by " | "
};

TEST(ItemFn, CutsBodyIntoStatementRunsAtTopLevelSemicolons) {
  // A run keeps the `;` that ends it, and tokens behind the last `;` form a run of their own. `;;`
  // is therefore two runs. Semicolons inside brackets, parentheses or braces do not cut, and
  // neither does a closing brace: `if x { y; } z` stays one run. An outer `#[a]` belongs to the
  // statement it precedes.
  const CutCase cases[] = {
      {"async fn f() {}", 0, ""},
      {"fn f() { a; b }", 0, "a ; | b"},
      {"fn f() { a; b; }", 0, "a ; | b ;"},
      {"fn f() { ;; }", 0, "; | ;"},
      {"fn f() { if x { y; } z }", 0, "if x {y ;} z"},
      {"fn f() { let v = [1; 4]; (a; b) }", 0, "let v = [1 ; 4] ; | (a ; b)"},
      {"fn f() { #![allow(unused_mut)] let a = 1; }", 1, "let a = 1 ;"},
      {"fn f() { #![a] #![b] x }", 2, "x"},
      {"fn f() { #[a] x; }", 0, "# [a] x ;"},
  };
  for (const CutCase& c : cases) {
    Sources sources;
    TokenStream tokens = sources.lex(c.item);
    syntax::Result<ItemFn> item = read(tokens);
    ASSERT_TRUE(item.ok()) << c.item << ": " << item.error().messages()[0].text;
    EXPECT_EQ(item.value().inner_attributes.size(), c.inner_attributes) << c.item;
    EXPECT_EQ(joined_statements(item.value()), c.statements) << c.item;
    // A body ending in `;` must not yield an empty run behind it.
    for (const TokenStream& statement : statements(item.value())) EXPECT_FALSE(statement.empty()) << c.item;
  }
}

TEST(ItemFn, InnerAttributeAfterFirstStatementStaysInTheBody) {
  Sources sources;
  syntax::Result<ItemFn> item = read(sources.lex("fn f() { let a = 1; #![allow(unused_mut)] }"));
  ASSERT_TRUE(item.ok());
  EXPECT_TRUE(item.value().inner_attributes.empty());
  // The attribute is not collected once a statement has come first. It stays as a second run made
  // of `#`, `!` and the bracket group.
  ASSERT_EQ(item.value().statement_count(), 2u);
  const TokenStream second = item.value().statement(1);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_TRUE(second[0].is_punct('#'));
  EXPECT_TRUE(second[1].is_punct('!'));
  EXPECT_TRUE(second[2].is_group(Delimiter::Bracket));
}

TEST(ItemFn, StatementsAreTheBodyTokensWithTheirSpans) {
  Sources sources;
  TokenStream tokens = sources.lex("fn f() { #![x] a(1; 2); b }");
  syntax::Result<ItemFn> item = read(tokens);
  ASSERT_TRUE(item.ok());
  const TokenStream& body = tokens.back().stream();
  // Skips the three token trees of `#![x]`: the `#`, the `!` and the bracket group. What remains
  // must equal the statements joined together, so cutting neither drops nor adds a token.
  TokenStream rest(body.begin() + 3, body.end());
  TokenStream concatenated;
  for (const TokenStream& statement : statements(item.value())) syntax::append(concatenated, statement);
  EXPECT_TRUE(syntax::same_tokens(concatenated, rest));
  // The span of the whole group and those of its two braces are kept separately, and each must
  // match the group that was read.
  EXPECT_EQ(item.value().brace_span.whole, tokens.back().span());
  EXPECT_EQ(item.value().brace_span.open, tokens.back().span_open());
  EXPECT_EQ(item.value().brace_span.close, tokens.back().span_close());
}

TEST(ItemFn, JointSemicolonEndsItsRunAsALoneToken) {
  // A `;` arriving joined to the next punctuation is still a statement end.
  TokenStream body{TokenTree::ident("a", Span{1}), TokenTree::punct(';', Spacing::Joint, Span{2}),
                   TokenTree::punct(';', Spacing::Alone, Span{3})};
  TokenStream tokens{TokenTree::ident("fn", Span{4}), TokenTree::ident("f", Span{5}),
                     TokenTree::group(Delimiter::Parenthesis, {}, Span{6}),
                     TokenTree::group(Delimiter::Brace, body, Span{7})};
  syntax::Result<ItemFn> item = read(tokens);
  ASSERT_TRUE(item.ok());
  // `a;;` gives the runs `a ;` and `;`, whether or not the first semicolon is joined to the
  // second.
  ASSERT_EQ(item.value().statement_count(), 2u);
  // Joint spacing says that more punctuation follows directly, which no longer holds where a run
  // ends. Only the spacing changes; the token keeps its own span.
  EXPECT_EQ(item.value().statement(0)[1].spacing(), Spacing::Alone);
  EXPECT_EQ(item.value().statement(0)[1].span(), Span{2});
  TokenStream printed;
  // The change of spacing must show in the printed body too, not just in the single statement.
  item.value().body().print(printed);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].stream()[1].spacing(), Spacing::Alone);
}

TEST(ItemFn, ReadingFailures) {
  struct Case {
    const char* item;
    testing::ExpectedError error;
  };
  // When the tokens run out there is nothing to point at, so the error for the missing body falls
  // on the call site. The last two rows read a complete function first and fail on what follows
  // it.
  const Case table[] = {
      {"fn f();", {"expected curly braces", ";", ";"}},
      {"fn f() -> u8", {"expected curly braces", "<call site>", "<call site>"}},
      {"fn f() {} x", {"unexpected token", "x", "x"}},
      {"fn f() {} {}", {"unexpected token", "{}", "{}"}},
  };
  for (const Case& c : table) {
    Sources sources;
    syntax::Result<ItemFn> item = read(sources.lex(c.item));
    ASSERT_FALSE(item.ok()) << c.item;
    testing::expect_error(sources, item.error(), c.error);
  }
  // Only the failure itself is fixed here, not its message. `#![]` shows that attributes at the
  // head of the body are parsed during reading, so an empty one fails the whole item.
  for (const char* item : {"struct S;", "fn f() { #![] }", "#[a] pub(crate)"}) {
    Sources sources;
    EXPECT_FALSE(read(sources.lex(item)).ok()) << item;
  }
}

// A `$body:block` fragment: the braces arrive inside an invisible group,
// possibly several deep. The braces inside are the body; an invisible group
// around anything else is no body.
TEST(ItemFn, BodyInsideInvisibleGroupsIsTheBracesInside) {
  Sources sources;
  TokenStream head = sources.lex("async fn f()");
  TokenStream braces = sources.lex("{ #![a] x; y }");
  // The invisible groups share a span that differs from that of the braces, so the checks can tell
  // which of the two a result refers to.
  auto invisible = [](TokenStream inner) { return TokenTree::group(Delimiter::None, std::move(inner), Span{70}); };
  for (int depth : {1, 3}) {
    // Works on a copy, since the wrapping moves the tokens along and `braces` is still needed for
    // comparison. Depth 3 ends as three invisible groups around one brace group.
    TokenStream body = braces;
    for (int i = 0; i < depth; ++i) body = TokenStream{invisible(std::move(body))};
    TokenStream tokens = head;
    syntax::append(tokens, body);
    syntax::Result<ItemFn> item = read(tokens);
    ASSERT_TRUE(item.ok()) << depth << ": " << item.error().messages()[0].text;
    EXPECT_EQ(item.value().brace_span.whole, braces[0].span());
    EXPECT_EQ(item.value().inner_attributes.size(), 1u);
    EXPECT_EQ(joined_statements(item.value()), "x ; | y");
    TokenStream printed;
    item.value().body().print(printed);
    // The wrapping is gone after printing: one brace group comes out, with the span of the braces
    // and not that of an invisible group.
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].is_group(Delimiter::Brace));
    EXPECT_EQ(printed[0].span(), braces[0].span());
  }
  // An empty group, two brace groups and a plain token are not a single pair of braces. `inner` is
  // a copy because the elements of an initializer list are const and could not be moved from.
  for (TokenStream inner : {TokenStream{}, sources.lex("{} {}"), sources.lex("x")}) {
    TokenStream tokens = head;
    tokens.push_back(invisible(std::move(inner)));
    syntax::Result<ItemFn> item = read(tokens);
    ASSERT_FALSE(item.ok());
    EXPECT_EQ(item.error().messages()[0].text, "expected curly braces");
    // The error points at the invisible group, not at the tokens inside it.
    EXPECT_EQ(item.error().messages()[0].start, Span{70});
  }
}

TEST(ItemFn, OuterAndInnerAttributesInSourceOrder) {
  Sources sources;
  syntax::Result<ItemFn> item = read(sources.lex("#[a] #[b] fn f() { #![c] #![d] }"));
  ASSERT_TRUE(item.ok());
  // Joins the attribute contents without a separator, so `ab` means `#[a]` came before `#[b]`.
  auto names = [](const std::vector<syntax::Attribute>& attributes) {
    std::string out;
    for (const syntax::Attribute& attribute : attributes) out += render_text(attribute.meta.to_tokens());
    return out;
  };
  EXPECT_EQ(names(item.value().outer_attributes), "ab");
  EXPECT_EQ(names(item.value().inner_attributes), "cd");
}

TEST(ItemFn, IntoTokensMovesInnerAttributesInFrontAndWrapsTheNewBody) {
  Sources sources;
  TokenStream tokens = sources.lex("#[a] pub(crate) async fn f<T>(x: T) -> T where T: Copy { #![b] x }");
  syntax::Result<ItemFn> item = read(tokens);
  ASSERT_TRUE(item.ok());
  Span braces = tokens.back().span();
  // With three empty streams only the rearrangement shows. `#![b]` loses its `!` and follows
  // `#[a]` as an outer attribute, and the old body `x` is replaced by an empty one that keeps the
  // span of the braces.
  TokenStream out = std::move(item.take()).into_tokens({}, {}, {});
  EXPECT_EQ(render_text(out), "# [a] # [b] pub (crate) async fn f < T > (x : T) -> T where T : Copy {}");
  EXPECT_EQ(out.back().span(), braces);
  // The moved attribute keeps the spans of its `#` and brackets.
  EXPECT_EQ(sources.text(out[2].span()), "#");
  EXPECT_EQ(sources.text(out[3].span()), "[b]");

  // The first item was consumed by `into_tokens`. The token stream itself is untouched and can be
  // read again.
  syntax::Result<ItemFn> again = read(tokens);
  ASSERT_TRUE(again.ok());
  ItemFn function = again.take();
  function.signature.clear_async();
  // One distinct token per argument shows where each stream lands: `g` between the attributes and
  // the visibility, then `n` and `z` one after the other inside the braces.
  TokenStream generated{TokenTree::ident("g", Span::call_site())};
  TokenStream new_body{TokenTree::ident("n", Span::call_site())};
  TokenStream final_block{TokenTree::ident("z", Span::call_site())};
  out = std::move(function).into_tokens(generated, new_body, final_block);
  EXPECT_EQ(render_text(out), "# [a] # [b] g pub (crate) fn f < T > (x : T) -> T where T : Copy {n z}");
}

TEST(ItemFn, PrintedBodyIsOneBraceGroupOverTheBracesAsRead) {
  Sources sources;
  TokenStream empty = sources.lex("fn f() {}");
  syntax::Result<ItemFn> item = read(empty);
  ASSERT_TRUE(item.ok());
  EXPECT_TRUE(item.value().statement_count() == 0u);
  TokenStream printed;
  item.value().body().print(printed);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].is_group(Delimiter::Brace));
  EXPECT_TRUE(printed[0].stream().empty());
  EXPECT_EQ(sources.text(printed[0].span()), "{}");

  TokenStream with_inner = sources.lex("fn f() { #![a] x; y }");
  item = read(with_inner);
  ASSERT_TRUE(item.ok());
  // Emptied so that the size check counts only the group printed next.
  printed.clear();
  item.value().body().print(printed);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(render_text(printed), "{x ; y}");
  // The inner attribute is missing from the printed contents, yet the group still spans the braces
  // as they were read, attribute included.
  EXPECT_EQ(sources.text(printed[0].span()), "{ #![a] x; y }");
  EXPECT_TRUE(syntax::same_tokens(
      printed[0].stream(), TokenStream(with_inner.back().stream().begin() + 3, with_inner.back().stream().end())));
}

// Hands out group contents on request and remembers which were asked for.
class RecordingSource : public syntax::GroupSource {
 public:
  // Indexed by the handle given to `lazy_group`.
  std::vector<TokenStream> contents;
  // Handles in the order they were requested. A repeated request would show up as a repeated
  // entry.
  std::vector<std::uint32_t> expanded;

  // The handle must be a valid index into `contents`. The groups call back into this object when
  // opened, so it has to outlive them.
  TokenStream expand(std::uint32_t handle) noexcept override {
    expanded.push_back(handle);
    return contents[handle];
  }
};

TEST(ItemFn, NeverOpensGroupsNestedInTheBody) {
  RecordingSource source;
  // Together the entries spell the body `a {x} ; (y)`, in which both nested groups are opened on
  // demand through handles 1 and 2.
  source.contents = {
      // 0: the body
      {TokenTree::ident("a", Span{1}), TokenTree::lazy_group(Delimiter::Brace, source, 1, Span{2}, Span{2}, Span{2}),
       TokenTree::punct(';', Spacing::Alone, Span{3}),
       TokenTree::lazy_group(Delimiter::Parenthesis, source, 2, Span{4}, Span{4}, Span{4})},
      // 1, 2: nested groups
      {TokenTree::ident("x", Span{5})},
      {TokenTree::ident("y", Span{6})},
  };
  TokenTree body = TokenTree::lazy_group(Delimiter::Brace, source, 0, Span{7}, Span{8}, Span{9});
  // Marks the group before it is copied into the item, so the printed body can be recognised as
  // this very group.
  body.set_origin(42);
  TokenStream tokens{TokenTree::ident("fn", Span{10}), TokenTree::ident("f", Span{11}),
                     TokenTree::group(Delimiter::Parenthesis, {}, Span{12}), body};
  syntax::Result<ItemFn> item = read(tokens);
  ASSERT_TRUE(item.ok());
  // Cutting the body needs its top-level tokens, so handle 0 is requested, and just once. Finding
  // 1 or 2 here would mean that reading had opened a nested group.
  EXPECT_EQ(source.expanded, std::vector<std::uint32_t>{0});
  EXPECT_EQ(item.value().brace_span.open, Span{8});
  EXPECT_EQ(item.value().brace_span.close, Span{9});
  EXPECT_EQ(item.value().brace_span.whole, Span{7});

  // Unchanged, the body goes back as the group that came in.
  TokenStream printed;
  item.value().body().print(printed);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].origin(), 42u);
  EXPECT_EQ(source.expanded, std::vector<std::uint32_t>{0});
  // The nested groups are still the lazy ones: their contents come now.
  (void)printed[0].stream()[1].stream();
  (void)printed[0].stream()[3].stream();
  // Handle 0 still appears only once although the printed body's stream was read again, so
  // contents already fetched are reused.
  EXPECT_EQ(source.expanded, (std::vector<std::uint32_t>{0, 1, 2}));
}

}  // namespace
}  // namespace velkan::entry
