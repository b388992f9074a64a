// Span maps and the lexing of whole files, for the command-line expander and
// the tests; left out of the crate with the lexer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/error.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"

namespace velkan::syntax {

// Room from the start for a small file's spans: fewer buffers left behind
// as the vectors grow (the allocator's state after lexing shows in the
// instructions of what runs next, the core's in its benchmark).
SpanMap::SpanMap() : ranges_(1, kWhole) {
  ranges_.reserve(4096);
  lines_.reserve(1024);
}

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
                     range.start.column < (1u << kColumnBits);
  if (packs) {
    if (lines_.empty() || lines_.back().second != range.start.line) lines_.emplace_back(id, range.start.line);
    ranges_.push_back((range.start.column << kLengthBits) | length);
  } else {
    ranges_.push_back(kWhole | static_cast<std::uint32_t>(whole_.size()));
    whole_.push_back(range);
  }
  return Span{id};
}

Span SpanMap::join(Span first, Span last) {
  // Two packed ranges on the line of the last run, of one file, as a
  // group's delimiters on one line are: joined without looking them up.
  if (!lines_.empty() && !first.is_call_site() && first.id <= last.id && last.id < ranges_.size() &&
      lines_.back().first <= first.id && file_runs_.back().first <= first.id) {
    const std::uint32_t a = ranges_[first.id];
    const std::uint32_t b = ranges_[last.id];
    if (!(a & kWhole) && !(b & kWhole)) {
      const std::uint32_t start = a >> kLengthBits;
      const std::uint32_t end = (b >> kLengthBits) + (b & ((1u << kLengthBits) - 1));
      if (end >= start && end - start < (1u << kLengthBits)) {
        ranges_.push_back((start << kLengthBits) | (end - start));
        return Span{static_cast<std::uint32_t>(ranges_.size() - 1)};
      }
    }
  }
  std::optional<SourceRange> a = range(first);
  std::optional<SourceRange> b = range(last);
  if (!a || !b) return a ? first : last;
  return add(SourceRange{a->file, a->start, b->end});
}

namespace {

// The value of the last run of `runs` (first id, value) that starts at or
// before `id`; there is one.
std::uint32_t run_of(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs, std::uint32_t id) {
  std::size_t found = 0;
  for (std::size_t lo = 0, hi = runs.size(); lo < hi;) {
    std::size_t mid = (lo + hi) / 2;
    if (runs[mid].first <= id) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return runs[found].second;
}

}  // namespace

std::optional<SourceRange> SpanMap::range(Span span) const {
  if (span.is_call_site() || span.id >= ranges_.size()) return std::nullopt;
  const std::uint32_t packed = ranges_[span.id];
  if (packed & kWhole) return whole_[packed & ~kWhole];
  const std::uint32_t line = run_of(lines_, span.id);
  const std::uint32_t column = packed >> kLengthBits;
  const std::uint32_t length = packed & ((1u << kLengthBits) - 1);
  return SourceRange{run_of(file_runs_, span.id), {line, column}, {line, column + length}};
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
