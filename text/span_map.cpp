// Span maps and the lexing of whole files, for the command-line expander and
// the tests; left out of the crate with the lexer.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/lexer.hpp"

namespace velkan::syntax {

SpanMap::SpanMap() : ranges_(1, Packed{0, 0}) {}

std::uint32_t SpanMap::add_file(std::string name) {
  files_.push_back(std::move(name));
  return static_cast<std::uint32_t>(files_.size() - 1);
}

Span SpanMap::add(SourceRange range) {
  const auto id = static_cast<std::uint32_t>(ranges_.size());
  if (file_runs_.empty() || file_runs_.back().second != range.file) file_runs_.emplace_back(id, range.file);
  const std::uint32_t length = range.end.column - range.start.column;
  const bool packs = range.start.line != 0 && range.end.line == range.start.line &&
                     range.end.column >= range.start.column && length < (1u << kLengthBits) &&
                     range.start.column < (1u << (32 - kLengthBits));
  if (packs) {
    ranges_.push_back(Packed{range.start.line, (range.start.column << kLengthBits) | length});
  } else {
    ranges_.push_back(Packed{0, static_cast<std::uint32_t>(whole_.size())});
    whole_.push_back(range);
  }
  return Span{id};
}

Span SpanMap::join(Span first, Span last) {
  std::optional<SourceRange> a = range(first);
  std::optional<SourceRange> b = range(last);
  if (!a || !b) return a ? first : last;
  return add(SourceRange{a->file, a->start, b->end});
}

std::optional<SourceRange> SpanMap::range(Span span) const {
  if (span.is_call_site() || span.id >= ranges_.size()) return std::nullopt;
  const Packed packed = ranges_[span.id];
  if (packed.line == 0) return whole_[packed.place];
  // The last run that starts at or before the id.
  auto run = file_runs_.end();
  for (std::size_t lo = 0, hi = file_runs_.size(); lo < hi;) {
    std::size_t mid = (lo + hi) / 2;
    if (file_runs_[mid].first <= span.id) {
      run = file_runs_.begin() + static_cast<std::ptrdiff_t>(mid);
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const std::uint32_t column = packed.place >> kLengthBits;
  const std::uint32_t length = packed.place & ((1u << kLengthBits) - 1);
  return SourceRange{run->second, {packed.line, column}, {packed.line, column + length}};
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

namespace {

Result<TokenStream> lex_file(std::string_view text, std::uint32_t file, SpanMap& spans, LexedGroups* lazy) {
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
  return lex_spanned(text, file_spans, true, lazy);
}

}  // namespace

Result<TokenStream> lex(std::string_view text, std::uint32_t file, SpanMap& spans) {
  return lex_file(text, file, spans, nullptr);
}

Result<TokenStream> lex_lazily(std::string_view text, std::uint32_t file, SpanMap& spans, LexedGroups& groups) {
  return lex_file(text, file, spans, &groups);
}


}  // namespace velkan::syntax
