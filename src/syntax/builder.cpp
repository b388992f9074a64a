#include "syntax/builder.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/escape.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

void push_ident(TokenStream& out, std::string_view text, Span span) {
  out.push_back(TokenTree::ident(std::string(text), span));
}

void push_punct(TokenStream& out, char ch, Spacing spacing, Span span) {
  out.push_back(TokenTree::punct(ch, spacing, span));
}

void push_op(TokenStream& out, std::string_view op, Span span) {
  for (std::size_t i = 0; i < op.size(); ++i) {
    push_punct(out, op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span);
  }
}

void push_group(TokenStream& out, Delimiter delimiter, TokenStream inner, Span span) {
  out.push_back(TokenTree::group(delimiter, std::move(inner), span));
}

TokenTree string_literal(std::string_view value, Span span) {
  std::string text;
  text.reserve(value.size() + 2);
  text.push_back('"');
  append_escaped(text, value, EscapeStyle::Literal);
  text.push_back('"');
  return TokenTree::literal(std::move(text), span);
}

TokenTree usize_literal(std::uint64_t value, Span span) {
  return TokenTree::literal(std::to_string(value) + "usize", span);
}

void Hole::put(TokenStream& out) const {
  // Room for a long list at once, growing as `push_back` would.
  const TokenStream* tokens = kind_ == Kind::Tokens ? tokens_ : kind_ == Kind::MovedTokens ? moved_tokens_ : nullptr;
  if (tokens && !out.empty() && out.size() + tokens->size() > out.capacity()) {
    const std::size_t needed = out.size() + tokens->size();
    out.reserve(needed > 2 * out.capacity() ? needed : 2 * out.capacity());
  }
  switch (kind_) {
    case Kind::Tokens: append(out, *tokens_); break;
    case Kind::MovedTokens: append(out, std::move(*moved_tokens_)); break;
    case Kind::Tree: out.push_back(*tree_); break;
    case Kind::MovedTree: out.push_back(std::move(*moved_tree_)); break;
    case Kind::Span: break;
  }
}

namespace {

// The identifier rule on ASCII alone: quoted text has no other letters.
bool is_plain_ident_start(char c) { return static_cast<unsigned char>(c) < 0x80 && is_ident_start(c); }
bool is_plain_ident_continue(char c) { return static_cast<unsigned char>(c) < 0x80 && is_ident_continue(c); }

}  // namespace

// The text handed to `quote` is fixed generated code: plain ASCII
// identifiers, punctuation, delimiters, whole numbers and strings without
// escapes. This reads such text straight into tokens, several times cheaper
// than the full lexer, which the macros do without, and gives no tokens
// for anything else (comments, raw or prefixed tokens, escapes, lifetimes,
// floats, non-ASCII, unbalanced delimiters). A hole costs a look-up among
// the few named in the call.
// Its own reader, not the lexer: the lexer stays out of the crate and its
// spans, escapes and checks would cost on every expansion for nothing.
TokenStream quote(std::string_view text, Span span, std::initializer_list<Hole> holes) {
  // The trees of each open group, the top level first, with the span its
  // next token gets, and each open group's delimiter, one a character (a
  // short string needs no allocation).
  struct Level {
    TokenStream tokens;
    Span span;
  };
  std::vector<Level> stack;
  stack.reserve(4);  // as deep as the templates go, in one allocation
  stack.push_back({{}, span});
  std::string open;
  // The moved holes already used, by their place in `holes`.
  std::uint64_t moved_used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Blanks first: the templates are indented code.
    if (c == ' ' || c == '\n' || c == '\t') {
      ++i;
      continue;
    }
    Level& level = stack.back();
    TokenStream& tokens = level.tokens;
    span = level.span;  // the span of what is read now
    if (is_plain_ident_start(c) || (c >= '0' && c <= '9')) {
      std::size_t end = i + 1;
      while (end < text.size() && is_plain_ident_continue(text[end])) ++end;
      // A prefix (`r#`, `b"`, `c"`, `'`) or a fraction (`1.5`) is the lexer's.
      if (end < text.size() && (text[end] == '#' || text[end] == '"' || text[end] == '\'')) return {};
      bool number = c >= '0' && c <= '9';
      if (number && end < text.size() && text[end] == '.') return {};
      std::string token(text.substr(i, end - i));
      tokens.push_back(number ? TokenTree::literal(std::move(token), span) : TokenTree::ident(std::move(token), span));
      i = end;
    } else if (c == '"') {
      std::size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) return {};
      std::string_view body = text.substr(i + 1, end - i - 1);
      if (body.find('\\') != std::string_view::npos || body.find('\r') != std::string_view::npos) return {};
      for (char b : body) {
        if (static_cast<unsigned char>(b) >= 0x80) return {};
      }
      if (end + 1 < text.size() && is_plain_ident_continue(text[end + 1])) return {};  // a suffix
      tokens.push_back(TokenTree::literal(std::string(text.substr(i, end - i + 1)), span));
      i = end + 1;
    } else if (const DelimiterChar d = delimiter_char(static_cast<unsigned char>(c)); d.opens) {
      stack.push_back({{}, span});
      open.push_back(static_cast<char>(d.delimiter));
      ++i;
    } else if (d.closes) {
      if (open.empty() || static_cast<Delimiter>(open.back()) != d.delimiter) return {};
      TokenStream inner = std::move(level.tokens);
      stack.pop_back();
      open.pop_back();
      // The group has the span its level had when it opened.
      stack.back().tokens.push_back(TokenTree::group(d.delimiter, std::move(inner), stack.back().span));
      ++i;
    } else if (c == '#' && i + 1 < text.size() && is_plain_ident_start(text[i + 1])) {
      std::size_t end = i + 2;
      while (end < text.size() && is_plain_ident_continue(text[end])) ++end;
      const std::string_view name = text.substr(i + 1, end - i - 1);
      std::size_t place = 0;
      while (place < holes.size() && holes.begin()[place].name() != name) ++place;
      if (place == holes.size()) return {};
      const Hole& hole = holes.begin()[place];
      if (hole.is_span()) {
        level.span = hole.span();
      } else {
        // A moved hole is empty after its first use.
        if (hole.is_moved()) {
          if (place >= 64 || ((moved_used >> place) & 1) != 0) return {};
          moved_used |= std::uint64_t{1} << place;
        }
        hole.put(tokens);
      }
      i = end;
    } else if (is_punct_char(static_cast<unsigned char>(c))) {
      if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) return {};
      // Joint only for the pairs "::" and ">>", the second of a pair alone.
      bool pair = (c == ':' || c == '>') && i + 1 < text.size() && text[i + 1] == c;
      tokens.push_back(TokenTree::punct(c, pair ? Spacing::Joint : Spacing::Alone, span));
      if (pair) tokens.push_back(TokenTree::punct(c, Spacing::Alone, span));
      i += pair ? 2 : 1;
    } else {
      return {};
    }
  }
  if (stack.size() != 1) return {};
  return std::move(stack.back().tokens);
}

TokenStream quote(std::string_view text, std::initializer_list<Hole> holes) {
  return quote(text, Span::call_site(), holes);
}

}  // namespace velkan::syntax
