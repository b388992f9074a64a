// Shared by the pattern parser and pattern cleaner tests: lexing a pattern
// from text, and writing token trees and patterns out for comparison.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/pat.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"
#include "token_test_support.hpp"

namespace velkan::syntax::testing {

// Lexes `text`; every token gets its own span.
inline TokenStream lex_text(std::string_view text) {
  SpanMap spans;
  Result<TokenStream> tokens = lex(text, spans.add_file("pattern.rs"), spans);
  EXPECT_TRUE(tokens.ok()) << text.substr(0, 60);
  if (!tokens) return {};
  return with_invisible_groups(tokens.value());
}

// The tokens of `stream` without span marks.
inline std::string render(const TokenStream& stream) { return render_text(stream); }

// The trees of `stream` in reading order, each with its spans; a group
// appears as its opening and its closing delimiter.
struct FlatToken {
  std::string text;
  Span span;
  friend bool operator==(const FlatToken&, const FlatToken&) = default;
};

inline void flatten(const TokenStream& stream, std::vector<FlatToken>& out) {
  for (const TokenTree& tree : stream) {
    if (tree.is_group()) {
      out.push_back({"open" + std::to_string(int(tree.delimiter())), tree.span_open()});
      out.push_back({"whole", tree.span()});
      flatten(tree.stream(), out);
      out.push_back({"close", tree.span_close()});
    } else {
      std::string text =
          tree.is_punct() ? std::string(1, tree.punct_char()) + (tree.is_joint() ? "j" : "") : tree.text();
      out.push_back({text, tree.span()});
    }
  }
}

// Whether every tree of `part`, with its spans, was taken from `whole` in
// the same order.
inline bool taken_from(const TokenStream& part, const TokenStream& whole) {
  std::vector<FlatToken> a, b;
  flatten(part, a);
  flatten(whole, b);
  std::size_t j = 0;
  for (const FlatToken& token : a) {
    while (j < b.size() && !(b[j] == token)) ++j;
    if (j == b.size()) return false;
    ++j;
  }
  return true;
}

}  // namespace velkan::syntax::testing
