#include "syntax/path.hpp"

#include <cstddef>
#include <optional>
#include <utility>

#include "syntax/builder.hpp"
#include "syntax/comment.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/grammar.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"
#include "syntax/unicode.hpp"

namespace velkan::syntax {

namespace {

bool is_segment_ident(const Cursor& cursor, PathStyle style, std::size_t ahead = 0) {
  const TokenTree* tree = cursor.peek(ahead);
  if (!tree || !tree->is_ident()) return false;
  if (style == PathStyle::Meta) return true;
  return cursor.peek_plain_ident(ahead) || (!tree->is_raw_ident() && is_path_segment_keyword(tree->text()));
}

// `(A, B) -> C` after a segment of a type path (the `Fn` sugar). The return
// type takes no `+`: `impl Fn() -> u8 + Send` bounds `Fn() -> u8` and `Send`.
Status parenthesized_arguments(Cursor& cursor, TokenStream& out) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  TokenStream scratch;
  while (!inner.eof()) {
    VELKAN_CHECK(grammar::type(inner, scratch, true));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("one of `,` or `)`");
    inner.advance();
  }
  out.push_back(group);
  if (cursor.eat_op("->", out)) VELKAN_CHECK(grammar::type(cursor, out, false));
  return ok_status();
}

// What follows `Item` or `Item<'a>` in a binding or constraint.
Status binding_rest(Cursor& cursor, TokenStream& out) {
  if (cursor.peek_punct('=')) {
    cursor.take(out);
    if (grammar::can_start_const_arg(cursor)) {
      grammar::const_arg(cursor, out);
      return ok_status();
    }
    return grammar::type(cursor, out, true);
  }
  cursor.take(out);  // `:`
  return grammar::bounds(cursor, out, false, true);
}

// generic argument: `'a`, `T`, `3`, `-3`, `{ N + 1 }`, `Item = T`,
// `Item: Bound`, `Item<'a> = T`
Status generic_argument(Cursor& cursor, TokenStream& out) {
  // `Box<'a + Send>` holds a trait object, not a lifetime.
  if (cursor.peek_lifetime() && !cursor.peek_punct('+', cursor.lifetime_width())) {
    cursor.take_lifetime(out);
    return ok_status();
  }
  if (grammar::can_start_const_arg(cursor)) {
    grammar::const_arg(cursor, out);
    return ok_status();
  }
  if (cursor.peek_plain_ident() && (cursor.peek_single_eq(1) || cursor.peek_single_colon(1))) {
    cursor.take(out);
    return binding_rest(cursor, out);
  }
  std::optional<Path> path;
  VELKAN_CHECK(grammar::type(cursor, out, true, &path));
  // `Item<'a> = T`: a generic associated type read as a path so far.
  if (path && (cursor.peek_single_eq() || cursor.peek_single_colon()) && path->segments.size() == 1 &&
      path->qself.empty() && !path->has_leading_colon() && path->segments[0].has_arguments() &&
      path->segments[0].arguments[0].is_punct('<')) {
    return binding_rest(cursor, out);
  }
  return ok_status();
}

// segment: identifier, then `<...>`, `::<...>` or (type paths) `(A) -> B`
Status path_segment(Cursor& cursor, PathStyle style, PathSegment& segment) {
  if (!is_segment_ident(cursor, style)) return cursor.error_expected("identifier");
  segment.ident = cursor.next();
  if (style == PathStyle::Type) {
    // `x as u64 <= y`: `<=` is an operator, not generic arguments.
    if (cursor.peek_punct('<') && !cursor.peek_op("<=")) return parse_angle_arguments(cursor, segment.arguments);
    if (cursor.peek_group(Delimiter::Parenthesis)) return parenthesized_arguments(cursor, segment.arguments);
  }
  if (cursor.peek_op("::") && cursor.peek_punct('<', 2)) {
    cursor.take(segment.arguments, 2);
    return parse_angle_arguments(cursor, segment.arguments);
  }
  return ok_status();
}

// qualified self: `<T as Trait>::` or `<T>::`
Status qualified_self(Cursor& cursor, TokenStream& out) {
  cursor.take(out);  // `<`
  VELKAN_CHECK(grammar::type(cursor, out, true));
  bool has_as = false;
  if (cursor.peek_ident("as")) {
    has_as = true;
    cursor.take(out);
    // The trait is a plain path: `<A as <B as T>::X>::Y` is no path, and
    // refusing it keeps this recursion within the types that bound it.
    if (cursor.peek_punct('<')) return cursor.error_expected("identifier");
    VELKAN_TRY(Path trait, parse_path(cursor, PathStyle::Type));
    trait.print(out);
  }
  if (!cursor.peek_punct('>')) return cursor.error_expected(has_as ? "`>`" : "one of `as` or `>`");
  cursor.take(out);
  if (!cursor.peek_op("::")) return cursor.error_expected("`::`");
  cursor.take(out, 2);
  return ok_status();
}

// Skips blanks and plain comments from `pos`, as the lexer does. False at a
// doc comment, which the lexer reads as an attribute (no part of a path),
// and at a block comment left open.
bool skip_blanks(std::string_view text, std::size_t& pos) {
  while (pos < text.size()) {
    Decoded d = decode_utf8(text, pos);
    if (is_blank(d.code)) {
      pos += d.length;
      continue;
    }
    if (!starts_comment(text, pos)) return true;
    Comment comment = read_comment(text, pos);
    if (comment.is_doc() || !comment.terminated) return false;
    pos = comment.end;
  }
  return true;
}

}  // namespace

bool lex_path_text(std::string_view text, Span span, TokenStream& tokens) {
  std::size_t pos = 0;
  while (skip_blanks(text, pos)) {
    if (pos >= text.size()) return true;
    const std::size_t start = pos;
    if (is_punct_char(static_cast<unsigned char>(text[pos]))) {
      ++pos;
      // Joined when the next character starts another punctuation token, as
      // the lexer joins them (a comment does not).
      bool comment = starts_comment(text, pos);
      bool joint = pos < text.size() && is_punct_char(static_cast<unsigned char>(text[pos])) && !comment;
      push_punct(tokens, text[start], joint ? Spacing::Joint : Spacing::Alone, span);
      continue;
    }
    const bool raw = text.substr(pos, 2) == "r#" && is_ident_start(decode_utf8(text, pos + 2).code);
    if (raw) {
      pos += 2;
    } else if (!is_ident_start(decode_utf8(text, pos).code)) {
      return false;
    }
    while (pos < text.size()) {
      Decoded d = decode_utf8(text, pos);
      if (!is_ident_continue(d.code)) break;
      pos += d.length;
    }
    std::string_view name = text.substr(start, pos - start);
    if (raw && cannot_be_raw(name.substr(2))) return false;
    push_ident(tokens, name, span);
  }
  return false;
}

Path::Path() = default;
Path::Path(Path&& other) noexcept = default;
// As a new path in place, as `Result` does: the same as the default, member
// by member, for a fraction of the code.
Path& Path::operator=(Path&& other) noexcept {
  if (this != &other) {
    this->~Path();
    new (this) Path(std::move(other));
  }
  return *this;
}
Path::~Path() = default;

const TokenTree* Path::single_ident() const {
  if (segments.size() != 1 || has_leading_colon() || !qself.empty() || segments[0].has_arguments()) {
    return nullptr;
  }
  return &segments[0].ident;
}

void Path::print(TokenStream& out) const {
  if (fragment) {
    out.push_back(*fragment);
    return;
  }
  append(out, qself);
  append(out, leading_colon);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    out.push_back(segments[i].ident);
    append(out, segments[i].arguments);
    if (i < separators.size()) append(out, separators[i]);
  }
}

TokenStream Path::to_tokens() const {
  TokenStream out;
  print(out);
  return out;
}

// path: `::`? segment (`::` segment)*, or `<T as Trait>::` segment ...
// `::std::vec::Vec<u8>`, `Vec::<u8>::new`, `<T as Iterator>::Item`
// Recursion goes through types, which bound it.
Result<Path> parse_path(Cursor& cursor, PathStyle style) {
  if (cursor.peek_group(Delimiter::None)) {
    DepthGuard guard(cursor);
    if (guard.exceeded()) return DepthGuard::error(cursor);
    const TokenTree& group = cursor.next();
    Cursor inner = cursor.enter(group);
    Result<Path> path = parse_path(inner, style);
    if (!path) return path;
    if (!inner.eof()) return inner.error_unexpected();
    path.value().fragment = group;
    return path;
  }
  Path path;
  if (style != PathStyle::Meta && cursor.peek_punct('<')) {
    VELKAN_CHECK(qualified_self(cursor, path.qself));
  } else if (cursor.peek_op("::")) {
    cursor.take(path.leading_colon, 2);
  }
  while (true) {
    VELKAN_CHECK(path_segment(cursor, style, path.segments.emplace_back()));
    if (!cursor.peek_op("::") || cursor.peek_punct('<', 2)) break;
    // `a::` must go on with a segment; `a::{b}` and `a::*` are not paths.
    if (!is_segment_ident(cursor, style, 2)) break;
    cursor.take(path.separators.emplace_back(), 2);
  }
  return path;
}

// generic arguments: `<` (argument `,`)* argument? `>`
// `<'a, T, 3, Item = u8>`
Status parse_angle_arguments(Cursor& cursor, TokenStream& out) {
  if (!cursor.peek_punct('<')) return cursor.error_expected("`<`");
  cursor.take(out);
  while (true) {
    if (cursor.peek_punct('>')) {
      cursor.take(out);
      return ok_status();
    }
    VELKAN_CHECK(generic_argument(cursor, out));
    if (cursor.peek_punct(',')) {
      cursor.take(out);
      continue;
    }
    if (!cursor.peek_punct('>')) return cursor.error_expected("one of `,` or `>`");
  }
}

namespace grammar {

bool can_start_const_arg(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (!tree) return false;
  if (tree->is_literal() || tree->is_ident("true") || tree->is_ident("false")) return true;
  if (tree->is_group(Delimiter::Brace)) return true;
  if (tree->is_punct('-')) {
    const TokenTree* next = cursor.peek(1);
    return next && next->is_literal();
  }
  return false;
}

void const_arg(Cursor& cursor, TokenStream& out) {
  if (cursor.peek_punct('-')) cursor.take(out);
  cursor.take(out);
}

}  // namespace grammar

}  // namespace velkan::syntax
