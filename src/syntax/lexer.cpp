/*
 * Records source ranges in a table and hands out each one's index as a span, so a span stays a
 * small number that is looked up when its place is needed. Joining two spans adds a new entry.
 */
#include "syntax/lexer.hpp"

namespace velkan::syntax {

// Index 0 is taken from the start, so the first range added gets id 1.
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

// Placeholder until the lexer lands.
Result<TokenStream> lex(std::string_view, std::uint32_t, SpanMap&) {
  return SyntaxError("the lexer is not yet built", Span::call_site());
}

Result<TokenStream> lex_with_span(std::string_view, Span span) {
  return SyntaxError("the lexer is not yet built", span);
}

}  // namespace velkan::syntax
