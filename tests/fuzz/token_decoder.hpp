// Fuzz bytes to token trees.
//
// The fuzz targets that take token streams read their input in one of two
// modes, chosen by a mode byte: a blank (' ' or '\n') means the rest is Rust
// source text, lexed as the compiler would hand it over; any other byte means
// the rest is a compact program for `TokenDecoder`, which builds trees the
// lexer never makes (invisible groups, literals such as `-1`, odd spacing,
// very deep nesting). Text keeps the seed corpora readable; the decoder lets
// the fuzzer reach everything the compiler can deliver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.hpp"
#include "text/lexer.hpp"

namespace velkan::fuzz {

// Reads bytes from the front; yields 0 once exhausted.
class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> data) : data_(data) {}

  bool empty() const { return pos_ >= data_.size(); }
  std::uint8_t byte() { return empty() ? 0 : data_[pos_++]; }
  // Up to `count` bytes as text.
  std::string_view text(std::size_t count);
  // Everything left, as text.
  std::string_view rest() { return text(data_.size() - pos_); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Gives every decoded token its own span, so that checks on spans can tell
// tokens apart. Ids start at 1: 0 is the call site.
class SpanCounter {
 public:
  syntax::Span next() { return syntax::Span{next_++}; }

 private:
  std::uint32_t next_ = 1;
};

// The token-tree program, one operation per byte (the common ones on several
// byte values), most taking one argument byte:
//   end       closes the current group (at the top: ends the stream)
//   ident     an identifier from a keyword-heavy vocabulary
//   punct     one punctuation character, joint or alone
//   operator  a multi-character operator ("::", "->", "..=", ...) or a lifetime
//   literal   a literal from a table covering every kind and suffix
//   string    a string literal whose value is the next n bytes
//   integer   an integer literal of the next byte's value, with a suffix
//   group     a group of any delimiter, invisible included, then its contents
//   deep      a chain of 50 to 16,000 nested groups of one delimiter
// Plain `group` recursion stops at depth 300 (deeper groups come out empty).
class TokenDecoder {
 public:
  TokenDecoder(ByteSource& bytes, SpanCounter& spans) : bytes_(bytes), spans_(spans) {}

  // Decodes trees up to an `end` operation or the end of the bytes.
  syntax::TokenStream stream();

 private:
  syntax::TokenStream stream_at(int depth);
  void push_one(syntax::TokenStream& out, std::uint8_t op, int depth);

  ByteSource& bytes_;
  SpanCounter& spans_;
  std::size_t budget_ = 200000;      // trees per input, bounding time per run
  std::size_t deep_budget_ = 40000;  // levels of deep chains per input
};

// Lexes `text` (any bytes) into trees with distinct spans; nullopt when the
// lexer rejects it.
std::optional<syntax::TokenStream> lex_fuzz_text(std::string_view text, syntax::SpanMap& spans);

// The streams of one fuzz input: the mode byte, then `count` streams. In text
// mode the text is split at its first `count - 1` newlines; a stream whose
// text fails to lex makes the whole input unusable (nullopt).
std::optional<std::vector<syntax::TokenStream>> decode_streams(ByteSource& bytes, std::size_t count);

}  // namespace velkan::fuzz
