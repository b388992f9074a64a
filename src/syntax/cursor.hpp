// A position in a token stream for the recursive-descent parser.
//
// A cursor is a cheap value: copy it to look ahead or to try an alternative,
// and assign the copy back to commit. Entering a group gives a new cursor over
// its contents whose end is the group's closing delimiter. All cursors of one
// parse share a `ParseState`, which bounds the depth of the recursion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "syntax/error.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

struct ParseState {
  // Deeper than this, a parse fails with an error instead of growing the
  // stack; rustc hands over input nested about 10,000 groups deep.
  static constexpr int kMaxDepth = 256;
  int depth = 0;
};

class Cursor {
 public:
  // A cursor at the start of `stream`. `end` is the span reported for errors
  // at the end of the stream: the closing delimiter of the enclosing group,
  // or the call site at the top level. `end_delimiter` names the closing
  // delimiter in "expected" messages (0 at the top level).
  Cursor(const TokenStream& stream, ParseState& state, Span end = Span::call_site(), char end_delimiter = 0)
      : stream_(&stream), state_(&state), end_(end), end_delimiter_(end_delimiter) {}

  bool eof() const { return index_ >= stream_->size(); }
  // The tree `ahead` positions further on, or nullptr past the end.
  const TokenTree* peek(std::size_t ahead = 0) const {
    return index_ + ahead < stream_->size() ? &(*stream_)[index_ + ahead] : nullptr;
  }
  // Consumes one tree. Must not be called at the end.
  const TokenTree& next() { return (*stream_)[index_++]; }
  void advance(std::size_t count = 1) { index_ += count; }
  std::size_t index() const { return index_; }

  // Out of line, as the checks below: inlined at each of their many calls,
  // they cost more to compile than the calls cost to run.
  bool peek_ident(std::string_view text, std::size_t ahead = 0) const;
  bool peek_any_ident(std::size_t ahead = 0) const {
    const TokenTree* tree = peek(ahead);
    return tree && tree->is_ident();
  }
  bool peek_punct(char ch, std::size_t ahead = 0) const;
  // Whether the multi-character operator `op` ("::", "->", "..=") comes next:
  // its characters as punctuation, each but the last joined to the next.
  bool peek_op(std::string_view op) const;
  bool peek_group(Delimiter delimiter, std::size_t ahead = 0) const;

  // A lifetime or label `'a`: a joint `'` and an identifier, or a
  // `$l:lifetime` fragment, an invisible group holding those two.
  bool peek_lifetime(std::size_t ahead = 0) const { return lifetime_width(ahead) != 0; }
  // The number of trees of the lifetime `ahead` positions further on: 2, 1
  // for a fragment, 0 for none.
  std::size_t lifetime_width(std::size_t ahead = 0) const;
  // A `:` that is not part of `::`.
  bool peek_single_colon(std::size_t ahead = 0) const;
  // A `=` that does not start `==` or `=>`.
  bool peek_single_eq(std::size_t ahead = 0) const;
  // A group with visible delimiters: parentheses, brackets or braces.
  bool peek_delimited(std::size_t ahead = 0) const {
    const TokenTree* tree = peek(ahead);
    return tree && tree->is_group() && tree->delimiter() != Delimiter::None;
  }
  // A path segment keyword or an identifier that is not a keyword: the
  // start of a path, as `::` is too.
  bool peek_path_start() const;
  // An identifier that is not a keyword (raw identifiers included).
  bool peek_plain_ident(std::size_t ahead = 0) const;

  // Consumes one tree and appends it to `out`. Must not be called at the end.
  void take(TokenStream& out);
  // Consumes `count` trees and appends them to `out`.
  void take(TokenStream& out, std::size_t count);
  // Consumes a lifetime and appends its trees to `out`.
  void take_lifetime(TokenStream& out) { take(out, lifetime_width()); }

  // Consumes `op` and appends its tokens to `out` if it comes next.
  bool eat_op(std::string_view op, TokenStream& out);
  // Consumes the identifier `text` and appends it to `out` if it comes next.
  bool eat_ident(std::string_view text, TokenStream& out);

  // The span of the next tree, or the end span at the end.
  Span span() const { return eof() ? end_ : peek()->span(); }
  Span end_span() const { return end_; }

  // A cursor over the contents of `group` (a tree of this parse).
  Cursor enter(const TokenTree& group) const {
    return Cursor(group.stream(), *state_, group.span_close(), closing_char(group.delimiter()));
  }

  // An error at the next token in rustc's manner: "expected X, found `tok`"
  // or, at the end of the input, "unexpected end of input, expected X". The
  // token is what rustc reads as one: the opening delimiter of a group, a
  // lifetime, or an operator of joined characters (`==`, `::`, `..=`).
  SyntaxError error_expected(std::string_view expected) const;
  // "unexpected token" at the next tree: the message for leftovers.
  SyntaxError error_unexpected() const;

  ParseState& state() const { return *state_; }

 private:
  // The number of punctuation trees of the operator at the cursor: 2 or 3
  // for a multi-character operator, 1 for a lone character, 0 otherwise.
  std::size_t operator_length() const;

  const TokenStream* stream_;
  ParseState* state_;
  std::size_t index_ = 0;
  Span end_;
  char end_delimiter_;
};

// Bounds recursion: construct one at the top of every recursive grammar
// function and return `error()` when `exceeded()`.
class DepthGuard {
 public:
  explicit DepthGuard(const Cursor& cursor) : state_(&cursor.state()) { ++state_->depth; }
  ~DepthGuard() { --state_->depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  bool exceeded() const { return state_->depth > ParseState::kMaxDepth; }
  static SyntaxError error(const Cursor& cursor) { return SyntaxError("nesting too deep", cursor.span()); }

 private:
  ParseState* state_;
};

// Describes one tree for messages as rustc does: "`x`", "keyword `fn`",
// "reserved keyword `box`", "reserved identifier `_`", "`:`", "`(`", "`1`".
std::string describe(const TokenTree& tree);

// Runs `parse` over the whole of `stream`; tokens left after it fail with
// "unexpected token" at the first leftover tree.
template <class Parse>
auto parse_all(const TokenStream& stream, Parse parse) -> decltype(parse(std::declval<Cursor&>())) {
  ParseState state;
  Cursor cursor(stream, state);
  auto result = parse(cursor);
  if (result && !cursor.eof()) return cursor.error_unexpected();
  return result;
}

}  // namespace velkan::syntax
