/*
 * Judges token streams by their structure, spans and printed text. The tree walks keep a
 * heap-allocated list of pointers into the caller's streams, which must therefore stay alive and
 * unchanged until the walk ends. The list is last in, first out, so groups are not visited in
 * source order, and no result depends on that order. Only the function that strips a trailing
 * error modifies its argument; the others just read.
 */
#include "expansion_checks.hpp"

#include <utility>
#include <vector>

#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/signature.hpp"
#include "syntax/vis.hpp"
#include "text/lexer.hpp"
#include "text/print_text.hpp"

namespace velkan::checks {

using syntax::Delimiter;
using syntax::TokenStream;
using syntax::TokenTree;

// Each pending stream carries its own depth. For `a ((b))` the depths seen are 0, 1 and 2, so the
// result is 2.
std::size_t nesting_depth(const TokenStream& stream) {
  std::size_t deepest = 0;
  std::vector<std::pair<const TokenStream*, std::size_t>> pending{{&stream, 0}};
  while (!pending.empty()) {
    // Taken by value, because the next line destroys the entry and the loop below adds new ones.
    auto [current, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    for (const TokenTree& tree : *current) {
      if (tree.is_group()) pending.emplace_back(&tree.stream(), depth + 1);
    }
  }
  return deepest;
}

namespace {

// Calls `visit` on every tree of `stream`, at any depth.
template <class Visit>
void for_each_tree(const TokenStream& stream, Visit visit) {
  // A stream's own trees are all visited before the contents of any group in it.
  std::vector<const TokenStream*> pending{&stream};
  while (!pending.empty()) {
    const TokenStream* current = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *current) {
      visit(tree);
      if (tree.is_group()) pending.push_back(&tree.stream());
    }
  }
}

}  // namespace

std::unordered_set<std::uint32_t> spans_of(const TokenStream& stream) {
  std::unordered_set<std::uint32_t> spans;
  for_each_tree(stream, [&](const TokenTree& tree) {
    spans.insert(tree.span().id);
    spans.insert(tree.span_open().id);
    spans.insert(tree.span_close().id);
  });
  return spans;
}

bool spans_within(const TokenStream& stream, const std::unordered_set<std::uint32_t>& known) {
  // Once false it stays false, though the walk still runs to the end since the visitor cannot stop
  // it.
  bool within = true;
  auto ok = [&](syntax::Span span) { return span.is_call_site() || known.count(span.id) > 0; };
  for_each_tree(stream, [&](const TokenTree& tree) {
    within = within && ok(tree.span()) && ok(tree.span_open()) && ok(tree.span_close());
  });
  return within;
}

// Has its own loop instead of using for_each_tree so that it can return at the first invisible
// group.
bool holds_invisible_group(const TokenStream& stream) {
  std::vector<const TokenStream*> pending{&stream};
  while (!pending.empty()) {
    const TokenStream* current = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *current) {
      if (!tree.is_group()) continue;
      if (tree.delimiter() == Delimiter::None) return true;
      pending.push_back(&tree.stream());
    }
  }
  return false;
}

bool text_round_trips(const TokenStream& stream) {
  if (holds_invisible_group(stream)) return true;
  syntax::Result<TokenStream> relexed =
      syntax::lex_with_span(syntax::to_source_text(stream), syntax::Span::call_site());
  // Text that fails to lex counts as a failed round trip; the result is tested before its value is
  // read.
  return relexed && syntax::same_token_text(relexed.value(), stream);
}

std::optional<std::string> take_trailing_compile_error(TokenStream& tokens) {
  constexpr std::size_t kLength = 8;
  // Must come before the subtraction below, which would wrap around for a shorter stream.
  if (tokens.size() < kLength) return std::nullopt;
  // Points at the first of the last eight trees: with 10 trees, t[0] is tokens[2], and two remain
  // after the erase.
  const TokenTree* t = &tokens[tokens.size() - kLength];
  auto punct = [](const TokenTree& tree, char ch, syntax::Spacing spacing) {
    return tree.is_punct(ch) && tree.spacing() == spacing;
  };
  using syntax::Spacing;
  // Spacing is part of the match: each `::` is a joint colon followed by one standing alone. The
  // size test on the braces comes before the access to their first tree.
  bool shape = punct(t[0], ':', Spacing::Joint) && punct(t[1], ':', Spacing::Alone) && t[2].is_ident("core") &&
               punct(t[3], ':', Spacing::Joint) && punct(t[4], ':', Spacing::Alone) && t[5].is_ident("compile_error") &&
               punct(t[6], '!', Spacing::Alone) && t[7].is_group(Delimiter::Brace) && t[7].stream().size() == 1 &&
               t[7].stream()[0].is_literal();
  if (!shape) return std::nullopt;
  // Copied out before the erase, which destroys the trees `t` points to.
  std::string message = t[7].stream()[0].text();
  tokens.erase(tokens.end() - kLength, tokens.end());
  return message;
}

// The steps share one cursor, so their order is the order of the parts in the source. The body
// only has to be a brace group; its contents are not examined.
bool is_function_item(const TokenStream& tokens) {
  auto item = syntax::parse_all(tokens, [](syntax::Cursor& cursor) -> syntax::Status {
    VELKAN_CHECK(syntax::parse_outer_attributes(cursor));
    VELKAN_CHECK(syntax::parse_visibility(cursor));
    VELKAN_CHECK(syntax::parse_signature(cursor));
    if (!cursor.peek_group(Delimiter::Brace)) return cursor.error_expected("curly braces");
    cursor.advance();
    return syntax::ok_status();
  });
  return item.ok();
}

namespace {

// For groups this compares just the delimiter and spans; the caller has to compare the contents.
bool same_leaf(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind() || a.span() != b.span()) return false;
  switch (a.kind()) {
    case TokenTree::Kind::Ident:
    case TokenTree::Kind::Literal: return a.text() == b.text();
    case TokenTree::Kind::Punct: return a.punct_char() == b.punct_char() && a.spacing() == b.spacing();
    case TokenTree::Kind::Group:
      return a.delimiter() == b.delimiter() && a.span_open() == b.span_open() && a.span_close() == b.span_close();
  }
  return false;
}

}  // namespace

// Matches greedily, with `j` at the next output tree still to be found. For input `ref mut x` and
// output `x`, the two modifiers are skipped, `x` matches and `j` ends at 1, the output's size.
bool is_input_without_binding_modifiers(const TokenStream& input, const TokenStream& output) {
  std::vector<std::pair<const TokenStream*, const TokenStream*>> pending{{&input, &output}};
  while (!pending.empty()) {
    auto [in, out] = pending.back();
    pending.pop_back();
    std::size_t j = 0;
    for (const TokenTree& tree : *in) {
      // Once the output is used up, only `ref` and `mut` may remain in the input.
      if (j < out->size() && same_leaf(tree, (*out)[j])) {
        if (tree.is_group()) pending.emplace_back(&tree.stream(), &(*out)[j].stream());
        ++j;
      } else if (!tree.is_ident("ref") && !tree.is_ident("mut")) {
        return false;
      }
    }
    // Leftover output trees have no counterpart in the input at this level.
    if (j != out->size()) return false;
  }
  return true;
}

}  // namespace velkan::checks
