// Paths: `a::b`, `::a::<T>::b`, `<T as Trait>::Name`, `Fn(A) -> B`.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct PathSegment {
  TokenTree ident;
  // The segment's arguments as read: `<...>`, `::<...>` or `(...) -> T`;
  // empty when it has none.
  TokenStream arguments;

  bool has_arguments() const { return !arguments.empty(); }
};

struct Path {
  // `<T as Trait>` and the tokens up to the first segment, for qualified
  // paths; empty otherwise.
  TokenStream qself;
  // The two `:` of a leading `::`, or empty.
  TokenStream leading_colon;
  std::vector<PathSegment> segments;
  // The `::` between segments i and i+1 (two tokens each).
  std::vector<TokenStream> separators;
  // The invisible group of a `$p:path` fragment that held the path, printed
  // in place of the parts above (which describe what it holds); absent
  // otherwise.
  std::optional<TokenTree> fragment;

  // Out of line: paths are moved and dropped in many places, and
  // inlined there they cost far more to compile than the calls cost to run.
  Path();
  Path(Path&& other) noexcept;
  Path& operator=(Path&& other) noexcept;
  ~Path();

  bool has_leading_colon() const { return !leading_colon.empty(); }
  // The identifier of a path of one segment with no leading `::`, no
  // qualified self and no arguments; nullptr otherwise.
  const TokenTree* single_ident() const;
  void print(TokenStream& out) const;
  TokenStream to_tokens() const;
};

enum class PathStyle {
  Type,        // generic arguments without turbofish: `Vec<u8>`, `Fn(u8) -> u8`
  Expression,  // generic arguments only with turbofish: `Vec::<u8>::new`
  Meta,        // attribute paths: any identifier or keyword as a segment
};

// Reads a path in the given style. A leading `::` is allowed; `self`,
// `super`, `crate` and `Self` are accepted as segments. An invisible group
// holding a whole path (a `$p:path` fragment) is that path.
Result<Path> parse_path(Cursor& cursor, PathStyle style);

// Lexes `text`, a path in a string such as the `crate` option's, into
// `tokens`, every one at `span`, as the lexer would: identifiers (raw ones
// too) and punctuation, with blanks and plain comments between them. False
// on a literal, a lifetime or a group: they could only stand in generic
// arguments, which rustc refuses on the modules a crate's path names. Not the
// lexer's work: the lexer stays out of the crate, which needs only this much.
bool lex_path_text(std::string_view text, Span span, TokenStream& tokens);

// Reads generic arguments `<...>` at the cursor (the opening `<` next),
// appending every token to `out`: lifetimes, types, const arguments,
// bindings `Item = T` and constraints `Item: Bound`.
Status parse_angle_arguments(Cursor& cursor, TokenStream& out);

}  // namespace velkan::syntax
