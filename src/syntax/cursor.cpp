/*
 * Answers what comes next in a token stream without moving, consumes trees into an output stream,
 * and words the errors for a mismatch. The lookahead tests go through `peek`, which gives null
 * past the end, so they simply fail there. Multi-character operators arrive as single punctuation
 * trees, and jointness tells `::` from two separate colons. The `eat_` methods test first and
 * leave cursor and output untouched on a mismatch; `take` does not test, so its caller must have
 * looked ahead.
 */
#include "syntax/cursor.hpp"

#include <cstddef>
#include <string>

#include "syntax/error.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

bool Cursor::peek_single_colon(std::size_t ahead) const {
  const TokenTree* tree = peek(ahead);
  if (!tree || !tree->is_punct(':')) return false;
  // Looks forward only: at the second colon of a lone `::` the answer is true, so callers must
  // stand at the first.
  if (tree->is_joint() && peek_punct(':', ahead + 1)) return false;
  return true;
}

bool Cursor::peek_single_eq(std::size_t ahead) const {
  const TokenTree* tree = peek(ahead);
  if (!tree || !tree->is_punct('=')) return false;
  return !(tree->is_joint() && (peek_punct('=', ahead + 1) || peek_punct('>', ahead + 1)));
}

bool Cursor::peek_path_start() const {
  const TokenTree* tree = peek();
  if (!tree) return false;
  if (peek_op("::") || peek_plain_ident()) return true;
  return tree->is_ident() && !tree->is_raw_ident() && is_path_segment_keyword(tree->text());
}

bool Cursor::peek_plain_ident(std::size_t ahead) const {
  const TokenTree* tree = peek(ahead);
  return tree && tree->is_ident() && (tree->is_raw_ident() || !is_keyword(tree->text()));
}

std::size_t Cursor::lifetime_width(std::size_t ahead) const {
  auto is_lifetime = [](const TokenTree* quote, const TokenTree* name) {
    return quote && quote->is_punct('\'') && name && name->is_ident();
  };
  if (is_lifetime(peek(ahead), peek(ahead + 1))) return 2;
  const TokenTree* tree = peek(ahead);
  // The fragment is one tree, so a caller advancing by the width steps over the whole group, not
  // into it.
  if (tree && tree->is_group(Delimiter::None)) {
    const TokenStream& inner = tree->stream();
    if (inner.size() == 2 && is_lifetime(&inner[0], &inner[1])) return 1;
  }
  return 0;
}

bool Cursor::peek_op(std::string_view op) const {
  for (std::size_t i = 0; i < op.size(); ++i) {
    const TokenTree* tree = peek(i);
    if (!tree || !tree->is_punct(op[i])) return false;
    // The last character's own spacing is not checked, so `..` also matches the start of `..=`;
    // callers that care must test for the longer operator too.
    if (i + 1 < op.size() && !tree->is_joint()) return false;
  }
  return !op.empty();
}

bool Cursor::eat_op(std::string_view op, TokenStream& out) {
  if (!peek_op(op)) return false;
  for (std::size_t i = 0; i < op.size(); ++i) out.push_back(next());
  return true;
}

bool Cursor::peek_ident(std::string_view text, std::size_t ahead) const {
  const TokenTree* tree = peek(ahead);
  return tree && tree->is_ident(text);
}

bool Cursor::peek_punct(char ch, std::size_t ahead) const {
  const TokenTree* tree = peek(ahead);
  return tree && tree->is_punct(ch);
}

bool Cursor::peek_group(Delimiter delimiter, std::size_t ahead) const {
  const TokenTree* tree = peek(ahead);
  return tree && tree->is_group(delimiter);
}

void Cursor::take(TokenStream& out) { out.push_back(next()); }

void Cursor::take(TokenStream& out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.push_back(next());
}

bool Cursor::eat_ident(std::string_view text, TokenStream& out) {
  if (!peek_ident(text)) return false;
  out.push_back(next());
  return true;
}

std::string describe(const TokenTree& tree) {
  switch (tree.kind()) {
    case TokenTree::Kind::Ident:
      // Tested before the keyword lookups, so that `_` keeps its own wording.
      if (tree.is_ident("_")) return "reserved identifier `_`";
      if (!tree.is_raw_ident() && is_reserved_keyword(tree.text())) {
        return concat({"reserved keyword `", tree.text(), "`"});
      }
      if (!tree.is_raw_ident() && is_keyword(tree.text())) return concat({"keyword `", tree.text(), "`"});
      return concat({"`", tree.text(), "`"});
    case TokenTree::Kind::Literal: return concat({"`", tree.text(), "`"});
    case TokenTree::Kind::Punct: {
      char ch = tree.punct_char();
      // The view points at the local `ch`; `concat` copies the character into the result before
      // `ch` goes out of scope.
      return concat({"`", std::string_view(&ch, 1), "`"});
    }
    case TokenTree::Kind::Group: {
      if (tree.delimiter() == Delimiter::None) return "invisible group";
      char open = opening_char(tree.delimiter());
      return concat({"`", std::string_view(&open, 1), "`"});
    }
  }
  return "token";
}

std::size_t Cursor::operator_length() const {
  // The first match wins, so this relies on the table listing an operator ahead of its prefixes,
  // `..=` before `..`.
  for (const Operator& op : multi_char_operators()) {
    if (peek_op(op.text)) return op.text.size();
  }
  return peek() && peek()->is_punct() ? 1 : 0;
}

SyntaxError Cursor::error_expected(std::string_view expected) const {
  const std::string prefix = concat({"expected ", expected, ", found "});
  if (eof()) {
    // Inside a group the closing delimiter counts as the token found; at the top level the
    // delimiter is 0 and there is no token to name.
    if (end_delimiter_ != 0) return SyntaxError(concat({prefix, "`", std::string_view(&end_delimiter_, 1), "`"}), end_);
    return SyntaxError(concat({"unexpected end of input, expected ", expected}), end_);
  }
  const TokenTree& tree = *peek();
  // What rustc would see as one token: a group's opening delimiter, a
  // lifetime `'a`, an operator `::` or `..=`.
  if (tree.is_group() && tree.delimiter() != Delimiter::None) {
    return SyntaxError(concat({prefix, describe(tree)}), tree.span_open());
  }
  // Only a width of 2 has the name at `peek(1)`. A one-tree fragment is an invisible group and
  // falls through to `describe`.
  if (lifetime_width() == 2) {
    return SyntaxError(concat({prefix, "`'", peek(1)->text(), "`"}), tree.span(), peek(1)->span());
  }
  if (std::size_t length = operator_length(); length > 1) {
    std::string op;
    for (std::size_t i = 0; i < length; ++i) op += peek(i)->punct_char();
    return SyntaxError(concat({prefix, "`", op, "`"}), tree.span(), peek(length - 1)->span());
  }
  return SyntaxError(concat({prefix, describe(tree)}), tree.span());
}

SyntaxError Cursor::error_unexpected() const { return SyntaxError("unexpected token", span()); }

}  // namespace velkan::syntax
