// Rust source text to token trees, as rustc's procedural-macro interface
// would hand the same text over. For the command-line expander and the
// tests: the macros get their tokens from rustc and lex nothing, so the
// lexer is left out of the crate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct SourcePosition {
  std::uint32_t line = 0;    // 1-based
  std::uint32_t column = 0;  // 1-based, in characters
};

struct SourceRange {
  std::uint32_t file = 0;  // index into SpanMap::files()
  SourcePosition start;    // first character
  SourcePosition end;      // one past the last character
};

// The spans of text that the core lexes itself. Id 0 is the call site and
// has no range; every other id maps to a range in one of the files.
class SpanMap {
 public:
  SpanMap();

  std::uint32_t add_file(std::string name);
  const std::vector<std::string>& files() const { return files_; }

  Span add(SourceRange range);
  // A span from the start of `first` to the end of `last` (both in one file).
  Span join(Span first, Span last);
  // The range of `span`; nothing for the call site or an unknown id.
  std::optional<SourceRange> range(Span span) const;

 private:
  // A range in 4 bytes, as nearly every token's is: its start column and
  // length on one line, the line kept for each run of ids on one line in
  // `lines_`. With `kWhole` set, the rest is the index of a range kept whole
  // in `whole_`. A big file has a span per token.
  static constexpr unsigned kLengthBits = 12;
  static constexpr unsigned kColumnBits = 19;
  static constexpr std::uint32_t kWhole = 1u << 31;

  std::vector<std::string> files_;
  std::vector<std::uint32_t> ranges_;
  std::vector<SourceRange> whole_;
  // The line of each run of ids on one line, by the run's first id, in id
  // order (ids of whole ranges may stand in a run).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lines_;
  // The file of each run of ids, by the run's first id, in id order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> file_runs_;
};

// Where the lexer takes its tokens' spans from: new ranges of a `SpanMap`
// for files, one fixed span for short texts.
class SpanMaker {
 public:
  virtual Span make(SourcePosition start, SourcePosition end) = 0;
  // A span from the start of `first` to the end of `last`.
  virtual Span join(Span first, Span last) = 0;

 protected:
  ~SpanMaker() = default;
};

// Lexes the whole of `text` with spans from `spans`; with `file_start`, a
// shebang line at the start is skipped. With `lazy`, groups two levels deep are kept there (see `LexedGroups`).
class LexedGroups;
Result<TokenStream> lex_spanned(std::string_view text, SpanMaker& spans, bool file_start, LexedGroups* lazy = nullptr);

// The contents of groups two levels deep in a lexed file, kept in a compact
// form and made into trees again when they are read: a big file's small
// groups, a tree vector and its header each, are most of its trees' memory,
// and a macro reads few of them. The printer and the walks of the
// expander read them through `pending` without keeping them. Lives as long
// as the trees.
class LexedGroups final : public GroupSource {
 public:
  LexedGroups() = default;
  LexedGroups(const LexedGroups&) = delete;
  LexedGroups& operator=(const LexedGroups&) = delete;
  ~LexedGroups() override;

  TokenStream expand(std::uint32_t handle) noexcept override;
  // Whether the contents of group `handle` may hold `text` in a token (no
  // when no token's text holds it).
  bool may_hold(std::uint32_t handle, std::string_view text) const;

  // The groups of `tree` when it is one of theirs whose contents were not
  // fetched yet, with its handle in `handle`; null otherwise.
  static LexedGroups* pending(const TokenTree& tree, std::uint32_t& handle);

  // Keeps `stream`, the contents of a group opened at `open`; false when
  // they are too big to be kept so.
  bool keep(const TokenStream& stream, Span open, std::uint32_t& handle);

 private:
  // Blocks of 1 MiB; a handle is a block's index and an offset in it.
  static constexpr unsigned kBlockBits = 20;
  const unsigned char* at(std::uint32_t handle) const;

  std::vector<unsigned char*> blocks_;
  std::size_t used_ = 0;  // of the last block
  std::string scratch_;
};

// `lex` with the groups two levels deep made lazy, their contents in
// `groups`.
Result<TokenStream> lex_lazily(std::string_view text, std::uint32_t file, SpanMap& spans, LexedGroups& groups);

// Lexes the whole of `text` (file `file` of `spans`), giving each token a new
// span in `spans`. Unterminated literals and comments, unbalanced or
// mismatched delimiters and stray characters are errors at their span.
Result<TokenStream> lex(std::string_view text, std::uint32_t file, SpanMap& spans);

// Lexes `text` giving every token, and every group's delimiters, `span`.
Result<TokenStream> lex_with_span(std::string_view text, Span span);

// Reads any source text as `quote` reads plain text: every token at `span`,
// punctuation joint only inside the pairs "::" and ">>". For the tests; no
// tokens when the text does not lex.
TokenStream quote_lexed(std::string_view text, Span span);

}  // namespace velkan::syntax
