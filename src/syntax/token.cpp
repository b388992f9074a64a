#include "syntax/token.hpp"

#include <utility>
#include <vector>

namespace velkan::syntax {

struct TokenTree::GroupContents : Counted {
  GroupContents(TokenStream stream, bool expanded, GroupSource* source, std::uint32_t handle)
      : stream(std::move(stream)), expanded(expanded), source(source), handle(handle) {}
  ~GroupContents();

  TokenStream stream;
  bool expanded;  // `stream` holds the contents
  GroupSource* source;
  std::uint32_t handle;
  GroupContents* next_dead = nullptr;  // see the destructor
};

inline TokenTree::GroupContents* TokenTree::SharedContents::get() const {
  return static_cast<GroupContents*>(contents_);
}

TokenTree::SharedContents::SharedContents(GroupContents* contents) : contents_(contents) {}

TokenTree::SharedContents& TokenTree::SharedContents::operator=(const SharedContents& other) {
  if (this != &other) *this = SharedContents(other);
  return *this;
}

// The old contents are released last: they may own `other`.
TokenTree::SharedContents& TokenTree::SharedContents::operator=(SharedContents&& other) noexcept {
  if (this != &other) {
    SharedContents old(std::move(*this));
    contents_ = other.contents_;
    other.contents_ = nullptr;
  }
  return *this;
}

void TokenTree::SharedContents::destroy() { delete get(); }

TokenTree::GroupContents* TokenTree::SharedContents::release_last() noexcept {
  Counted* contents = contents_;
  contents_ = nullptr;
  if (contents == nullptr || --contents->references != 0) return nullptr;
  return static_cast<GroupContents*>(contents);
}

TokenTree::TokenTree(const TokenTree& other) = default;
TokenTree& TokenTree::operator=(const TokenTree& other) = default;
TokenTree& TokenTree::operator=(TokenTree&& other) noexcept = default;
TokenTree::~TokenTree() = default;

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
  tree.group_ = SharedContents(new GroupContents(std::move(stream), true, nullptr, 0));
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
  tree.group_ = SharedContents(new GroupContents({}, false, &source, handle));
  return tree;
}

const TokenStream& TokenTree::stream() const {
  static const TokenStream empty;
  if (!group_) return empty;
  GroupContents& contents = *group_.get();
  if (!contents.expanded) {
    contents.stream = contents.source->expand(contents.handle);
    contents.expanded = true;
  }
  return contents.stream;
}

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

// Releases nested groups without recursion and without allocating: a
// destructor may not throw, and dropping input nested thousands of groups
// deep must neither overflow the stack nor need memory. The contents whose
// last reference goes are chained through `next_dead` and freed in turn.
TokenTree::GroupContents::~GroupContents() {
  GroupContents* dead = nullptr;
  auto release_children = [&dead](TokenStream& trees) {
    for (TokenTree& tree : trees) {
      if (GroupContents* last = tree.group_.release_last()) {
        last->next_dead = dead;
        dead = last;
      }
    }
    trees.clear();
  };
  release_children(stream);
  while (dead != nullptr) {
    GroupContents* contents = dead;
    dead = contents->next_dead;
    release_children(contents->stream);
    delete contents;
  }
}

// Loops of `push_back` rather than range inserts: the core then instantiates
// one way of growing a stream instead of three.
void append(TokenStream& stream, const TokenStream& tail) {
  for (const TokenTree& tree : tail) stream.push_back(tree);
}

void append(TokenStream& stream, TokenStream&& tail) {
  if (stream.empty()) {
    stream = std::move(tail);
    return;
  }
  for (TokenTree& tree : tail) stream.push_back(std::move(tree));
}

TokenStream stream_of(TokenTree tree) {
  TokenStream stream;
  stream.push_back(std::move(tree));
  return stream;
}

namespace {

// Iterative comparison: input may nest far deeper than the stack allows.
bool compare_streams(const TokenStream& a, const TokenStream& b, bool compare_spans) {
  struct Pending {
    const TokenStream* left;
    const TokenStream* right;
  };
  std::vector<Pending> pending{{&a, &b}};
  while (!pending.empty()) {
    auto [left, right] = pending.back();
    pending.pop_back();
    if (left->size() != right->size()) return false;
    for (std::size_t i = 0; i < left->size(); ++i) {
      const TokenTree& x = (*left)[i];
      const TokenTree& y = (*right)[i];
      if (x.kind() != y.kind() || (compare_spans && x.span() != y.span())) return false;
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
          pending.push_back({&x.stream(), &y.stream()});
          break;
      }
    }
  }
  return true;
}

}  // namespace

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  return compare_streams(a, b, true);
}

bool same_token_text(const TokenStream& a, const TokenStream& b) {
  return compare_streams(a, b, false);
}

Span first_span(const TokenStream& stream) { return stream.empty() ? Span::call_site() : stream.front().span(); }
Span last_span(const TokenStream& stream) { return stream.empty() ? Span::call_site() : stream.back().span(); }

}  // namespace velkan::syntax
