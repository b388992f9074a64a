// Token fixtures shared by the tests: invisible groups written in source
// text, and token streams written out as text for comparison, in one of two
// notations (see `Notation`), optionally with marks where the span changes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "syntax/token.hpp"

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

// How a rendering writes trees.
enum class Notation {
  // Tokens separated by blanks, joint punctuation glued to the next token,
  // groups in their delimiters (`«…»` for an invisible one): `a ::b(c)`.
  Source,
  // Every tree's kind and spacing, one word each: `a` for an identifier,
  // `L:1u8` for a literal, `P:+` or `J:+` for an alone or joint punctuation
  // character, and groups in their delimiters apart from their contents:
  // `a J:: P:: b ( c ) {}`.
  Kinds,
};

// `names` null: no span marks.
inline void render_into(std::string& out, const TokenStream& stream, const SpanNames* names, std::string& current,
                        bool& glue, Notation notation = Notation::Source) {
  static constexpr const char* kOpen[] = {"(", "{", "[", "«"};
  static constexpr const char* kClose[] = {")", "}", "]", "»"};
  const bool kinds = notation == Notation::Kinds;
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
      case TokenTree::Kind::Ident: out += tree.text(); break;
      case TokenTree::Kind::Literal: out += (kinds ? "L:" : "") + tree.text(); break;
      case TokenTree::Kind::Punct:
        if (kinds) out += tree.is_joint() ? "J:" : "P:";
        out += tree.punct_char();
        glue = !kinds && tree.is_joint();
        break;
      case TokenTree::Kind::Group: {
        out += kOpen[static_cast<int>(tree.delimiter())];
        glue = true;
        if (kinds && !tree.stream().empty()) out += ' ';
        render_into(out, tree.stream(), names, current, glue, notation);
        if (kinds && !tree.stream().empty()) out += ' ';
        out += kClose[static_cast<int>(tree.delimiter())];
        glue = false;
        break;
      }
    }
  }
}

// Tokens only, without span marks.
inline std::string render_text(const TokenStream& stream, Notation notation = Notation::Source) {
  std::string out;
  std::string current = "c";
  bool glue = false;
  render_into(out, stream, nullptr, current, glue, notation);
  return out;
}

}  // namespace velkan::syntax::testing
