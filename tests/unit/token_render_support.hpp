// Token streams written out as text for comparison in tests: tokens
// separated by blanks, joint punctuation glued to the next token, groups in
// their delimiters (`«…»` for an invisible one), and optionally marks where
// the span changes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "syntax/token.hpp"

namespace velkan::syntax::testing {

// Names spans in renderings: "c" for the call site, then any named span,
// and "u" for any other span (the token's own span from the input).
using SpanNames = std::vector<std::pair<Span, std::string>>;

inline std::string span_name(Span span, const SpanNames& names) {
  if (span.is_call_site()) return "c";
  for (const auto& [named, name] : names) {
    if (named == span) return name;
  }
  return "u";
}

// `names` null: no span marks.
inline void render_into(std::string& out, const TokenStream& stream, const SpanNames* names, std::string& current,
                        bool& glue) {
  for (const TokenTree& tree : stream) {
    std::string name = names ? span_name(tree.span(), *names) : current;
    if (name != current) {
      if (!out.empty() && !glue) out += ' ';
      out += "@" + name;
      current = name;
      glue = false;
    }
    if (!out.empty() && !glue) out += ' ';
    glue = false;
    switch (tree.kind()) {
      case TokenTree::Kind::Ident:
      case TokenTree::Kind::Literal:
        out += tree.text();
        break;
      case TokenTree::Kind::Punct:
        out += tree.punct_char();
        glue = tree.is_joint();
        break;
      case TokenTree::Kind::Group: {
        static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
        static constexpr const char* kClose[] = {")", "}", "]", "»"};
        out += kOpen[static_cast<int>(tree.delimiter())];
        glue = true;
        render_into(out, tree.stream(), names, current, glue);
        out += kClose[static_cast<int>(tree.delimiter())];
        glue = false;
        break;
      }
    }
  }
}

// Tokens only, without span marks.
inline std::string render_text(const TokenStream& stream) {
  std::string out;
  std::string current = "c";
  bool glue = false;
  render_into(out, stream, nullptr, current, glue);
  return out;
}

}  // namespace velkan::syntax::testing
