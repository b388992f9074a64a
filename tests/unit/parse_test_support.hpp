// Shared by the parser tests: source text lexed with a span per token, a
// round-trip check, and errors written out with the columns they cover.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "syntax/cursor.hpp"
#include "syntax/lexer.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax::parse_testing {

// `__none[...]` stands for an invisible group, which source text cannot
// write: the marker and the bracket group become one invisible group.
inline TokenStream with_invisible_groups(const TokenStream& stream) {
  TokenStream out;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const TokenTree& tree = stream[i];
    if (tree.is_ident("__none") && i + 1 < stream.size() && stream[i + 1].is_group(Delimiter::Bracket)) {
      const TokenTree& group = stream[++i];
      out.push_back(TokenTree::group(Delimiter::None, with_invisible_groups(group.stream()), group.span(),
                                     group.span_open(), group.span_close()));
    } else if (tree.is_group()) {
      out.push_back(TokenTree::group(tree.delimiter(), with_invisible_groups(tree.stream()), tree.span(),
                                     tree.span_open(), tree.span_close()));
    } else {
      out.push_back(tree);
    }
  }
  return out;
}

// Text lexed into token trees, each with its own span, whose columns can be
// looked up again.
class Source {
 public:
  explicit Source(std::string_view text) : spans_(std::make_unique<SpanMap>()) {
    Result<TokenStream> lexed = lex(text, spans_->add_file("test.rs"), *spans_);
    EXPECT_TRUE(lexed.ok()) << text;
    // The rewrite recurses; deeply nested texts have no marker to rewrite.
    if (lexed) tokens_ = text.find("__none") == std::string_view::npos ? lexed.take() : with_invisible_groups(lexed.value());
  }

  const TokenStream& tokens() const { return tokens_; }

  // "3" for a span starting at column 3; "end" for the call site (the end of
  // the input at the top level).
  std::string start(Span span) const {
    const SourceRange* range = spans_->range(span);
    return range ? std::to_string(range->start.column) : "end";
  }
  std::string end(Span span) const {
    const SourceRange* range = spans_->range(span);
    return range ? std::to_string(range->end.column) : "end";
  }
  // "message @3..5": the first message, from the start column of its start
  // span to the end column of its end span.
  std::string describe(const SyntaxError& error) const {
    const ErrorMessage& message = error.messages()[0];
    return message.text + " @" + start(message.start) + ".." + end(message.end);
  }

 private:
  std::unique_ptr<SpanMap> spans_;
  TokenStream tokens_;
};

// Parses the whole of `text` with `parse` and prints the result with
// `print`; yields "" when the printed tokens equal the input token for token
// with spans, the error as `Source::describe` writes it, or "mismatch".
template <class Parse, class Print>
std::string round_trip(std::string_view text, Parse parse, Print print) {
  Source source(text);
  auto result = parse_all(source.tokens(), parse);
  if (!result) return source.describe(result.error());
  TokenStream printed;
  print(result.value(), printed);
  return same_tokens(printed, source.tokens()) ? "" : "mismatch";
}

// Parses the whole of `text` and yields the error as `Source::describe`
// writes it, or "ok".
template <class Parse>
std::string parse_error(std::string_view text, Parse parse) {
  Source source(text);
  auto result = parse_all(source.tokens(), parse);
  return result ? "ok" : source.describe(result.error());
}

}  // namespace velkan::syntax::parse_testing
