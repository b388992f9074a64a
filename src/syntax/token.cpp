/*
 * Implements token trees: building, copying, moving, lazy expansion, comparison and release. A
 * tree holds either text or group fields in a union, and `kind_` decides which of the two is
 * alive, so constructors, the destructor and assignment all branch on it or go through code that
 * does. Copies of a group share one counted `GroupContents`, so a lazy group fetched through one
 * copy is fetched for the others too. Releasing and comparing nested groups use explicit work
 * lists instead of recursion, because input may nest deeper than the stack allows.
 */
#include "syntax/token.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace velkan::syntax {

// 40 bytes on 64-bit systems: a big file holds a million groups.
struct TokenTree::GroupContents : Counted {
  GroupContents(TokenStream stream, GroupSource* source, std::uint32_t handle)
      : handle(handle), stream(std::move(stream)), source(source) {}
  ~GroupContents();

  // Kept after the contents are fetched; 0 for a group built with its stream at hand.
  std::uint32_t handle;
  TokenStream stream;
  union {
    // Until the contents are fetched; `stream` holds them once it is null.
    GroupSource* source;
    // While the contents are freed (see the destructor).
    GroupContents* next_dead;
  };
};

// The cast holds because the constructor takes nothing but a `GroupContents`. The header sees that
// type only as a declaration, so its inline copies reach the count through the `Counted` base.
inline TokenTree::GroupContents* TokenTree::SharedContents::get() const {
  return static_cast<GroupContents*>(contents_);
}

// Adopts the reference that `Counted` starts with: the count is already 1, so raising it here
// would leak the contents.
TokenTree::SharedContents::SharedContents(GroupContents* contents) : contents_(contents) {}

TokenTree::SharedContents& TokenTree::SharedContents::operator=(const SharedContents& other) {
  if (this != &other) *this = SharedContents(other);
  return *this;
}

// The old contents are released last: they may own `other`.
TokenTree::SharedContents& TokenTree::SharedContents::operator=(SharedContents&& other) noexcept {
  if (this != &other) {
    // `old` lives to the end of this block, so the previous contents go only after `other` has
    // been read and emptied.
    SharedContents old(std::move(*this));
    contents_ = other.contents_;
    other.contents_ = nullptr;
  }
  return *this;
}

void TokenTree::SharedContents::destroy() { delete get(); }

// The pointer is cleared first, so the later destructor of this handle finds nothing to release.
// With two references the count drops to 1 and the result is null; with one it drops to 0 and the
// caller must delete what it gets.
TokenTree::GroupContents* TokenTree::SharedContents::release_last() noexcept {
  Counted* contents = contents_;
  contents_ = nullptr;
  if (contents == nullptr || --contents->references != 0) return nullptr;
  return static_cast<GroupContents*>(contents);
}

// Copying a group raises a count and leaves its contents alone, so the cost does not grow with the
// group. The origin is copied too: an unchanged copy still stands for the same token.
TokenTree::TokenTree(const TokenTree& other)
    : kind_(other.kind_),
      punct_(other.punct_),
      spacing_(other.spacing_),
      delimiter_(other.delimiter_),
      span_(other.span_),
      origin_(other.origin_) {
  if (kind_ == Kind::Group) {
    // No union member is alive at this point, so the chosen one has to be constructed in place;
    // assigning to it would use an object that does not exist yet.
    new (&group_) GroupFields(other.group_);
  } else {
    new (&text_) std::string(other.text_);
  }
}

// The source keeps its `kind_`, so its destructor still ends the right member. A group moved from
// has null contents, and `stream()` then returns an empty stream.
TokenTree::TokenTree(TokenTree&& other) noexcept
    : kind_(other.kind_),
      punct_(other.punct_),
      spacing_(other.spacing_),
      delimiter_(other.delimiter_),
      span_(other.span_),
      origin_(other.origin_) {
  if (kind_ == Kind::Group) {
    new (&group_) GroupFields(std::move(other.group_));
  } else {
    new (&text_) std::string(std::move(other.text_));
  }
}

TokenTree::~TokenTree() {
  if (kind_ == Kind::Group) {
    group_.~GroupFields();
  } else {
    text_.~basic_string();
  }
}

TokenTree::TokenTree(Delimiter delimiter, Span span, Span open, Span close, GroupContents* contents) noexcept
    : kind_(Kind::Group), delimiter_(delimiter), span_(span), group_{SharedContents(contents), open, close} {}

TokenTree& TokenTree::operator=(const TokenTree& other) {
  if (this != &other) *this = TokenTree(other);
  return *this;
}

// Through a local: the old contents are released last, as they may own
// `other`.
TokenTree& TokenTree::operator=(TokenTree&& other) noexcept {
  if (this != &other) {
    TokenTree moved(std::move(other));
    // The two trees may be of different kinds, so the live union member may have to change: the
    // tree is destroyed and rebuilt rather than assigned field by field. The move constructor is
    // noexcept, so no exception can leave it destroyed.
    this->~TokenTree();
    new (this) TokenTree(std::move(moved));
  }
  return *this;
}

// `text()` returns a reference, so groups, which have no `text_` alive, need a string that
// outlives the call.
const std::string& TokenTree::no_text() {
  static const std::string empty;
  return empty;
}

// A default tree has `text_` alive, as every kind but a group does, so this function, `punct` and
// `literal` can change `kind_` without touching the union. Groups go through the private
// constructor instead.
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
  return TokenTree(delimiter, span, open, close, new GroupContents(std::move(stream), nullptr, 0));
}

// The source is kept by pointer and must outlive the group for as long as its contents are not
// fetched.
TokenTree TokenTree::lazy_group(Delimiter delimiter, GroupSource& source, std::uint32_t handle, Span span, Span open,
                                Span close) {
  return TokenTree(delimiter, span, open, close, new GroupContents({}, &source, handle));
}

// Const for callers, though the first call fills the shared contents. The reference points into
// them, so it stays valid only while some copy of the tree holds them.
const TokenStream& TokenTree::stream() const {
  static const TokenStream empty;
  if (kind_ != Kind::Group || !group_.contents) return empty;
  GroupContents& contents = *group_.contents.get();
  if (contents.source) {
    contents.stream = contents.source->expand(contents.handle);
    // Clearing the source marks the contents as fetched, even if `expand` failed and gave an empty
    // stream: it is not asked again.
    contents.source = nullptr;
  }
  return contents.stream;
}

// `handle` is written for a group with contents even when the result is null, and left untouched
// otherwise, so test the result first.
GroupSource* TokenTree::pending_source(std::uint32_t& handle) const {
  if (kind_ != Kind::Group || !group_.contents) return nullptr;
  const GroupContents& contents = *group_.contents.get();
  handle = contents.handle;
  return contents.source;
}

// Trees inside a group keep their spans; the contents may be shared with other copies.
void TokenTree::set_span(Span span) {
  span_ = span;
  if (kind_ == Kind::Group) {
    group_.open = span;
    group_.close = span;
  }
  origin_ = kNoOrigin;
}

void TokenTree::set_spacing(Spacing spacing) {
  // Setting the spacing it already has is no change, so the tree keeps its origin.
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
      if (tree.kind_ != Kind::Group) continue;
      if (GroupContents* last = tree.group_.contents.release_last()) {
        // Overwrites `source` in the union, which is no longer needed once the last reference is
        // gone.
        last->next_dead = dead;
        dead = last;
      }
    }
    // The groups were emptied by `release_last`, so clearing runs no nested release.
    trees.clear();
  };
  release_children(stream);
  while (dead != nullptr) {
    GroupContents* contents = dead;
    dead = contents->next_dead;
    release_children(contents->stream);
    // Enters this destructor again, but with an empty stream, so the recursion stops one level
    // down. For `(((x)))`, each pass of the loop frees one level and chains the next.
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
    // Takes over the whole buffer, so no tree is moved one by one.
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
    // The pair is copied out, since `pop_back` and later `push_back` calls would invalidate a
    // reference into the vector.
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
          // Puts the contents off until this stream is done. The pointers stay valid because the
          // streams live in shared contents that the compared trees keep alive.
          pending.push_back({&x.stream(), &y.stream()});
          break;
      }
    }
  }
  return true;
}

}  // namespace

bool same_tokens(const TokenStream& a, const TokenStream& b) { return compare_streams(a, b, true); }

bool same_token_text(const TokenStream& a, const TokenStream& b) { return compare_streams(a, b, false); }

Span first_span(const TokenStream& stream) { return stream.empty() ? Span::call_site() : stream.front().span(); }
Span last_span(const TokenStream& stream) { return stream.empty() ? Span::call_site() : stream.back().span(); }

}  // namespace velkan::syntax
