// Shared fixtures of the entry attribute tests: source text lexed with real
// spans and error checks by the source text that each end of an error covers.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/error.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"
#include "token_test_support.hpp"

namespace velkan::entry::testing {

using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

// Lexes snippets of source, each into its own file, and answers which text a
// span covers.
class Sources {
 public:
  TokenStream lex(std::string text) {
    std::uint32_t file = spans_.add_file("snippet" + std::to_string(texts_.size()));
    texts_.push_back(text);
    syntax::Result<TokenStream> tokens = syntax::lex(texts_.back(), file, spans_);
    EXPECT_TRUE(tokens.ok()) << text << ": " << (tokens.ok() ? "" : tokens.error().messages()[0].text);
    return tokens.ok() ? tokens.take() : TokenStream{};
  }

  // The source text under `span`; "<call site>" for the call site.
  std::string text(Span span) const {
    if (span.is_call_site()) return "<call site>";
    const std::optional<syntax::SourceRange> range = spans_.range(span);
    if (!range) return "<unknown span>";
    const std::string& source = texts_[range->file];
    return source.substr(offset(source, range->start), offset(source, range->end) - offset(source, range->start));
  }

 private:
  // Byte offset of a 1-based line and character column.
  static std::size_t offset(const std::string& source, syntax::SourcePosition position) {
    std::size_t at = 0;
    for (std::uint32_t line = 1; line < position.line && at < source.size(); ++at) {
      if (source[at] == '\n') ++line;
    }
    for (std::uint32_t column = 1; column < position.column && at < source.size(); ++column) {
      ++at;
      while (at < source.size() && (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
  }

  syntax::SpanMap spans_;
  std::vector<std::string> texts_;
};

using syntax::testing::render_text;
using syntax::testing::SpanNames;

// Tokens separated by blanks, joint punctuation glued to the next token,
// groups in their delimiters; "@name" marks where the span changes (the
// rendering starts at the call site "c").
inline std::string render(const TokenStream& stream, const SpanNames& names = {}) {
  std::string out;
  std::string current = "c";
  bool glue = false;
  syntax::testing::render_into(out, stream, &names, current, glue);
  return out;
}

struct ExpectedError {
  std::string message;
  std::string start;  // the source text under the start span
  std::string end;    // the source text under the end span
};

inline void expect_error(const Sources& sources, const syntax::SyntaxError& error, const ExpectedError& expected) {
  ASSERT_EQ(error.messages().size(), 1u);
  const syntax::ErrorMessage& message = error.messages()[0];
  EXPECT_EQ(message.text, expected.message);
  EXPECT_EQ(sources.text(message.start), expected.start) << expected.message;
  EXPECT_EQ(sources.text(message.end), expected.end) << expected.message;
}

}  // namespace velkan::entry::testing

namespace velkan::entry {

// What every entry attribute test names.
using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;
using testing::render;
using testing::render_text;
using testing::Sources;
using testing::SpanNames;

}  // namespace velkan::entry
