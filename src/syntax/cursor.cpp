#include "syntax/cursor.hpp"

namespace velkan::syntax {

bool Cursor::peek_op(std::string_view op) const {
  for (std::size_t i = 0; i < op.size(); ++i) {
    const TokenTree* tree = peek(i);
    if (!tree || !tree->is_punct(op[i])) return false;
    if (i + 1 < op.size() && !tree->is_joint()) return false;
  }
  return !op.empty();
}

bool Cursor::eat_op(std::string_view op, TokenStream& out) {
  if (!peek_op(op)) return false;
  for (std::size_t i = 0; i < op.size(); ++i) out.push_back(next());
  return true;
}

bool Cursor::eat_ident(std::string_view text, TokenStream& out) {
  if (!peek_ident(text)) return false;
  out.push_back(next());
  return true;
}

char Cursor::closing_char(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return ')';
    case Delimiter::Brace: return '}';
    case Delimiter::Bracket: return ']';
    case Delimiter::None: return 0;
  }
  return 0;
}

std::string describe(const TokenTree& tree) {
  switch (tree.kind()) {
    case TokenTree::Kind::Ident:
    case TokenTree::Kind::Literal:
      return "`" + tree.text() + "`";
    case TokenTree::Kind::Punct:
      return std::string("`") + tree.punct_char() + "`";
    case TokenTree::Kind::Group:
      switch (tree.delimiter()) {
        case Delimiter::Parenthesis: return "`(`";
        case Delimiter::Brace: return "`{`";
        case Delimiter::Bracket: return "`[`";
        case Delimiter::None: return "invisible group";
      }
  }
  return "token";
}

SyntaxError Cursor::error_expected(std::string_view expected) const {
  if (eof()) {
    if (end_delimiter_ != 0) {
      return SyntaxError("expected " + std::string(expected) + ", found `" + end_delimiter_ + "`", end_);
    }
    return SyntaxError("unexpected end of input, expected " + std::string(expected), end_);
  }
  return SyntaxError("expected " + std::string(expected) + ", found " + describe(*peek()), peek()->span());
}

SyntaxError Cursor::error_unexpected() const { return SyntaxError("unexpected token", span()); }

}  // namespace velkan::syntax
