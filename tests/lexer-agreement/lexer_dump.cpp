// lexer-dump OUT_DIR FILE...: writes OUT_DIR/N.txt for the Nth FILE (from 0):
// the token trees our lexer makes of it, in the form of the dump! macro of
// dump-macro/lib.rs, or "error: MESSAGE LINE:COLUMN" when it does not lex.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "text/lexer.hpp"

namespace {

using velkan::syntax::Delimiter;
using velkan::syntax::Span;
using velkan::syntax::SpanMap;
using velkan::syntax::TokenStream;
using velkan::syntax::TokenTree;

// Backslash is escaped as well, so a newline in a literal (written as \n) stays distinct from a
// backslash followed by the letter n. With line breaks replaced, each tree keeps to one output
// line.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A span without a range in `spans` prints as call-site; otherwise the form is start-end, as in
// 3:4-3:9.
std::string span_text(const SpanMap& spans, Span span) {
  const std::optional<velkan::syntax::SourceRange> r = spans.range(span);
  if (!r) return "call-site";
  return std::to_string(r->start.line) + ":" + std::to_string(r->start.column) + "-" + std::to_string(r->end.line) +
         ":" + std::to_string(r->end.column);
}

std::string dump(const TokenStream& stream, const SpanMap& spans) {
  std::string out;
  std::vector<std::pair<const TokenStream*, std::size_t>> stack{{&stream, 0}};
  while (!stack.empty()) {
    auto& [current, index] = stack.back();
    if (index >= current->size()) {
      stack.pop_back();
      // The outermost stream empties the stack when it ends, so only groups get an E line.
      if (!stack.empty()) out += "E\n";
      continue;
    }
    // The index must advance before a group is pushed: the push may reallocate the stack and
    // invalidate `current` and `index`. `tree` refers into the token stream and stays valid.
    const TokenTree& tree = (*current)[index++];
    switch (tree.kind()) {
      case TokenTree::Kind::Ident:
        out += "I " + escape(tree.text()) + " " + span_text(spans, tree.span()) + "\n";
        break;
      case TokenTree::Kind::Punct:
        out += std::string("P ") + tree.punct_char() + (tree.is_joint() ? " J " : " A ") +
               span_text(spans, tree.span()) + "\n";
        break;
      case TokenTree::Kind::Literal:
        out += "L " + escape(tree.text()) + " " + span_text(spans, tree.span()) + "\n";
        break;
      case TokenTree::Kind::Group: {
        // Indexed by the enumerator's numeric value, so the order here must follow that of
        // `Delimiter`.
        const char* delimiter[] = {"(", "{", "[", "none"};
        out += std::string("G ") + delimiter[static_cast<int>(tree.delimiter())] + " " + span_text(spans, tree.span()) +
               " " + span_text(spans, tree.span_open()) + " " + span_text(spans, tree.span_close()) + "\n";
        stack.emplace_back(&tree.stream(), 0);
        break;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: lexer-dump OUT_DIR FILE...\n";
    return 2;
  }
  const std::string out_dir = argv[1];
  for (int i = 2; i < argc; ++i) {
    // Binary mode keeps line endings as they are in the file, which the lexer's text and positions
    // depend on.
    std::ifstream in(argv[i], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SpanMap spans;
    auto lexed = velkan::syntax::lex(text, spans.add_file(argv[i]), spans);
    std::string result;
    if (lexed) {
      result = dump(lexed.value(), spans);
    } else {
      // Only the first message is reported, even when the error holds several.
      const auto& message = lexed.error().messages().front();
      result = "error: " + message.text + " " + span_text(spans, message.start) + "\n";
    }
    // Arguments from index 2 on are inputs, so argv[2] is written to 0.txt.
    std::ofstream(out_dir + "/" + std::to_string(i - 2) + ".txt", std::ios::binary) << result;
  }
  return 0;
}
