// Shared by the pattern parser and pattern cleaner tests: lexing a pattern
// from text, and writing token trees and patterns out for comparison.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "syntax/lexer.hpp"
#include "syntax/pat.hpp"
#include "syntax/token.hpp"
#include "token_render_support.hpp"

namespace velkan::syntax::testing {

// `__none[...]` stands for an invisible group, which source text cannot
// write: the marker and the bracket group become one invisible group with
// the brackets' spans.
// Iterative: the nesting tests hand over 10,000 levels, which a recursive
// rewrite cannot take on the stack of an ASan build.
inline TokenStream with_invisible_groups(const TokenStream& stream) {
  struct Frame {
    const TokenStream* in;
    std::size_t next;
    TokenStream out;
    const TokenTree* group;  // the group being rebuilt; nullptr at the top
    Delimiter delimiter;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&stream, 0, {}, nullptr, Delimiter::None});
  while (true) {
    Frame& frame = stack.back();
    if (frame.next >= frame.in->size()) {
      if (stack.size() == 1) return std::move(frame.out);
      Frame done = std::move(frame);
      stack.pop_back();
      stack.back().out.push_back(TokenTree::group(done.delimiter, std::move(done.out), done.group->span(),
                                                  done.group->span_open(), done.group->span_close()));
      continue;
    }
    const TokenStream& in = *frame.in;
    const TokenTree& tree = in[frame.next++];
    if (tree.is_ident("__none") && frame.next < in.size() && in[frame.next].is_group(Delimiter::Bracket)) {
      const TokenTree& group = in[frame.next++];
      stack.push_back(Frame{&group.stream(), 0, {}, &group, Delimiter::None});
    } else if (tree.is_group()) {
      stack.push_back(Frame{&tree.stream(), 0, {}, &tree, tree.delimiter()});
    } else {
      frame.out.push_back(tree);
    }
  }
}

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
      std::string text = tree.is_punct() ? std::string(1, tree.punct_char()) + (tree.is_joint() ? "j" : "")
                                         : tree.text();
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
