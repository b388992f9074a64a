// Shared by the parser tests: source text lexed with a span per token, a
// round-trip check, and errors written out with the columns they cover.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "syntax/cursor.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"
#include "token_test_support.hpp"

namespace velkan::syntax::parse_testing {

using testing::with_invisible_groups;

// Text lexed into token trees, each with its own span, whose columns can be
// looked up again.
class Source {
 public:
  explicit Source(std::string_view text) : spans_(std::make_unique<SpanMap>()) {
    Result<TokenStream> lexed = lex(text, spans_->add_file("test.rs"), *spans_);
    EXPECT_TRUE(lexed.ok()) << text;
    // Only texts with a marker need the rewrite.
    if (lexed)
      tokens_ = text.find("__none") == std::string_view::npos ? lexed.take() : with_invisible_groups(lexed.value());
  }

  const TokenStream& tokens() const { return tokens_; }

  // "3" for a span starting at column 3; "end" for the call site (the end of
  // the input at the top level).
  std::string start(Span span) const {
    const std::optional<SourceRange> range = spans_->range(span);
    return range ? std::to_string(range->start.column) : "end";
  }
  std::string end(Span span) const {
    const std::optional<SourceRange> range = spans_->range(span);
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

// Appends a node as it prints itself.
inline constexpr auto print_node = [](const auto& node, TokenStream& out) { node.print(out); };

// Parses the whole of `text` with `parse` and prints the result with
// `print`; yields "" when the printed tokens equal the input token for token
// with spans, the error as `Source::describe` writes it, or "mismatch".
template <class Parse, class Print = decltype(print_node)>
std::string round_trip(std::string_view text, Parse parse, Print print = print_node) {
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
