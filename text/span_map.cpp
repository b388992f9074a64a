// Span maps and the lexing of whole files, for the command-line expander and
// the tests; left out of the crate with the lexer.
#include <string>
#include <string_view>
#include <utility>

#include "text/lexer.hpp"

namespace velkan::syntax {

SpanMap::SpanMap() : ranges_(1) {}

std::uint32_t SpanMap::add_file(std::string name) {
  files_.push_back(std::move(name));
  return static_cast<std::uint32_t>(files_.size() - 1);
}

Span SpanMap::add(SourceRange range) {
  ranges_.push_back(range);
  return Span{static_cast<std::uint32_t>(ranges_.size() - 1)};
}

Span SpanMap::join(Span first, Span last) {
  const SourceRange* a = range(first);
  const SourceRange* b = range(last);
  if (!a || !b) return a ? first : last;
  return add(SourceRange{a->file, a->start, b->end});
}

const SourceRange* SpanMap::range(Span span) const {
  if (span.is_call_site() || span.id >= ranges_.size()) return nullptr;
  return &ranges_[span.id];
}

namespace {

// New ranges of one file in a span map.
class FileSpans final : public SpanMaker {
 public:
  FileSpans(SpanMap& map, std::uint32_t file) : map_(&map), file_(file) {}
  Span make(SourcePosition start, SourcePosition end) override { return map_->add(SourceRange{file_, start, end}); }
  Span join(Span first, Span last) override { return map_->join(first, last); }

 private:
  SpanMap* map_;
  std::uint32_t file_;
};

}  // namespace

Result<TokenStream> lex(std::string_view text, std::uint32_t file, SpanMap& spans) {
  // The compiler reads source with a byte-order mark dropped and CRLF line
  // ends turned into LF; tokens (and the texts of literals) follow.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string normalized;
  if (text.find("\r\n") != std::string_view::npos) {
    normalized.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      normalized.push_back(text[i]);
    }
    text = normalized;
  }
  FileSpans file_spans(spans, file);
  return lex_spanned(text, file_spans, true);
}


}  // namespace velkan::syntax
