#include "syntax/builder.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "syntax/lexer.hpp"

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
  for (char c : value) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\0': text += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escape[12];
          std::snprintf(escape, sizeof escape, "\\u{%x}", byte);
          text += escape;
        } else {
          text.push_back(c);
        }
    }
  }
  text.push_back('"');
  return TokenTree::literal(std::move(text), span);
}

TokenTree usize_literal(std::uint64_t value, Span span) {
  return TokenTree::literal(std::to_string(value) + "usize", span);
}

namespace {

void normalize_spacing(TokenStream& stream) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    TokenTree& tree = stream[i];
    if (tree.is_group()) {
      TokenStream inner = tree.stream();
      normalize_spacing(inner);
      tree = TokenTree::group(tree.delimiter(), std::move(inner), tree.span());
      continue;
    }
    if (!tree.is_punct()) continue;
    bool pair = i + 1 < stream.size() && stream[i + 1].is_punct() && tree.is_joint() &&
                ((tree.punct_char() == ':' && stream[i + 1].punct_char() == ':') ||
                 (tree.punct_char() == '>' && stream[i + 1].punct_char() == '>'));
    tree.set_spacing(pair ? Spacing::Joint : Spacing::Alone);
    if (pair) {
      stream[i + 1].set_spacing(Spacing::Alone);
      ++i;
    }
  }
}

}  // namespace

TokenStream quote(std::string_view text, Span span) {
  Result<TokenStream> lexed = lex_with_span(text, span);
  if (!lexed) return {};
  TokenStream tokens = lexed.take();
  normalize_spacing(tokens);
  return tokens;
}

}  // namespace velkan::syntax
