#include "syntax/token.hpp"

#include <utility>

namespace velkan::syntax {

TokenTree TokenTree::ident(std::string text, Span span) {
  TokenTree tree;
  tree.kind_ = Kind::Ident;
  tree.text_ = std::move(text);
  tree.span_ = span;
  return tree;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree tree;
  tree.kind_ = Kind::Punct;
  tree.punct_ = ch;
  tree.spacing_ = spacing;
  tree.span_ = span;
  return tree;
}

TokenTree TokenTree::literal(std::string text, Span span) {
  TokenTree tree;
  tree.kind_ = Kind::Literal;
  tree.text_ = std::move(text);
  tree.span_ = span;
  return tree;
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  return group(delimiter, std::move(stream), span, span, span);
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span, Span open, Span close) {
  TokenTree tree;
  tree.kind_ = Kind::Group;
  tree.delimiter_ = delimiter;
  tree.span_ = span;
  tree.open_ = open;
  tree.close_ = close;
  auto contents = std::make_shared<GroupContents>();
  contents->stream = std::move(stream);
  tree.group_ = std::move(contents);
  return tree;
}

TokenTree TokenTree::lazy_group(Delimiter delimiter, GroupSource& source, std::uint32_t handle, Span span,
                                Span open, Span close) {
  TokenTree tree;
  tree.kind_ = Kind::Group;
  tree.delimiter_ = delimiter;
  tree.span_ = span;
  tree.open_ = open;
  tree.close_ = close;
  auto contents = std::make_shared<GroupContents>();
  contents->source = &source;
  contents->handle = handle;
  tree.group_ = std::move(contents);
  return tree;
}

const TokenStream& TokenTree::stream() const {
  static const TokenStream empty;
  if (!group_) return empty;
  if (!group_->stream) group_->stream = group_->source->expand(group_->handle);
  return *group_->stream;
}

bool TokenTree::is_unexpanded() const { return group_ && !group_->stream; }

void TokenTree::set_span(Span span) {
  span_ = span;
  open_ = span;
  close_ = span;
  origin_ = kNoOrigin;
}

void TokenTree::set_spacing(Spacing spacing) {
  if (spacing_ == spacing) return;
  spacing_ = spacing;
  origin_ = kNoOrigin;
}

// Releases nested groups one level at a time, so that dropping input nested
// thousands of groups deep does not recurse once per level.
TokenTree::GroupContents::~GroupContents() {
  if (!stream) return;
  std::vector<std::shared_ptr<const GroupContents>> pending;
  auto steal_children = [&pending](TokenStream& trees) {
    for (TokenTree& tree : trees) {
      if (tree.group_ && tree.group_.use_count() == 1) pending.push_back(std::move(tree.group_));
    }
    trees.clear();
  };
  steal_children(*stream);
  while (!pending.empty()) {
    std::shared_ptr<const GroupContents> contents = std::move(pending.back());
    pending.pop_back();
    if (contents->stream) steal_children(*contents->stream);
  }
}

void append(TokenStream& stream, const TokenStream& tail) { stream.insert(stream.end(), tail.begin(), tail.end()); }

void append(TokenStream& stream, TokenStream&& tail) {
  if (stream.empty()) {
    stream = std::move(tail);
    return;
  }
  stream.insert(stream.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
}

namespace {

// Iterative comparison: input may nest far deeper than the stack allows.
template <class SameLeaf>
bool compare_streams(const TokenStream& a, const TokenStream& b, SameLeaf same_leaf) {
  std::vector<std::pair<const TokenStream*, const TokenStream*>> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [left, right] = pending.back();
    pending.pop_back();
    if (left->size() != right->size()) return false;
    for (std::size_t i = 0; i < left->size(); ++i) {
      const TokenTree& x = (*left)[i];
      const TokenTree& y = (*right)[i];
      if (x.kind() != y.kind() || !same_leaf(x, y)) return false;
      switch (x.kind()) {
        case TokenTree::Kind::Ident:
        case TokenTree::Kind::Literal:
          if (x.text() != y.text()) return false;
          break;
        case TokenTree::Kind::Punct:
          if (x.punct_char() != y.punct_char() || x.spacing() != y.spacing()) return false;
          break;
        case TokenTree::Kind::Group:
          if (x.delimiter() != y.delimiter()) return false;
          pending.emplace_back(&x.stream(), &y.stream());
          break;
      }
    }
  }
  return true;
}

}  // namespace

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  return compare_streams(a, b, [](const TokenTree& x, const TokenTree& y) { return x.span() == y.span(); });
}

bool same_tree(const TokenTree& a, const TokenTree& b) { return same_tokens(TokenStream{a}, TokenStream{b}); }

bool same_token_text(const TokenStream& a, const TokenStream& b) {
  return compare_streams(a, b, [](const TokenTree&, const TokenTree&) { return true; });
}

Span first_span(const TokenStream& stream) { return stream.empty() ? Span::call_site() : stream.front().span(); }
Span last_span(const TokenStream& stream) { return stream.empty() ? Span::call_site() : stream.back().span(); }

}  // namespace velkan::syntax
