// The lexer on any bytes as source text: it returns trees or an error, never
// crashes; every span it makes maps into the text; and what it returns
// prints to text that lexes back to the same trees.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "expansion_checks.hpp"
#include "require.hpp"
#include "text/lexer.hpp"

using velkan::fuzz::require;
using namespace velkan::syntax;

namespace {

bool precedes_or_equals(SourcePosition a, SourcePosition b) {
  return a.line < b.line || (a.line == b.line && a.column <= b.column);
}

void require_span_in_file(const SpanMap& spans, Span span, std::uint32_t file) {
  const std::optional<SourceRange> range = spans.range(span);
  require(range.has_value(), "token span has no source range");
  require(range->file == file, "token span in another file");
  require(range->start.line >= 1 && range->start.column >= 1, "source positions are 1-based");
  require(precedes_or_equals(range->start, range->end), "span ends before it starts");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SpanMap spans;
  const std::uint32_t file = spans.add_file("fuzz.rs");
  Result<TokenStream> lexed = lex(text, file, spans);
  // Only a file drops a byte-order mark, CRLF line ends and a shebang line.
  const bool file_level =
      text.starts_with("\xEF\xBB\xBF") || text.starts_with("#!") || text.find('\r') != std::string_view::npos;
  if (!file_level) {
    Result<TokenStream> with_span = lex_with_span(text, Span{1});
    require(lexed.ok() == with_span.ok(), "lex and lex_with_span disagree on success");
    if (lexed) require(same_token_text(lexed.value(), with_span.value()), "lex and lex_with_span disagree on tokens");
  }
  if (!lexed) {
    require(!lexed.error().messages().empty(), "an error without messages");
    return 0;
  }
  const TokenStream& tokens = lexed.value();

  std::vector<const TokenStream*> pending{&tokens};
  while (!pending.empty()) {
    const TokenStream* stream = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *stream) {
      require_span_in_file(spans, tree.span(), file);
      if (!tree.is_group()) continue;
      require(tree.delimiter() != Delimiter::None, "the lexer made an invisible group");
      require_span_in_file(spans, tree.span_open(), file);
      require_span_in_file(spans, tree.span_close(), file);
      pending.push_back(&tree.stream());
    }
  }
  require(velkan::checks::text_round_trips(tokens), "lexed tokens do not print back to themselves");
  return 0;
}
