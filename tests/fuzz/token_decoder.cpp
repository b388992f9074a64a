/*
 * Turns raw fuzz bytes into token streams, either by lexing them as source text or by reading them
 * as a small program of operations that build tokens directly. `decode_streams` reads a mode byte
 * and picks the way. In the second way a `TokenDecoder` per stream alternates between `stream_at`,
 * which reads an operation byte, and `push_one`, which reads its arguments and appends the tokens,
 * going back into `stream_at` for the contents of groups. Depth and budget limits bound the work,
 * and the order in which bytes are read is the input format, so changing it gives saved inputs
 * another meaning.
 */
#include "token_decoder.hpp"

#include <array>
#include <utility>

#include "syntax/builder.hpp"
#include "text/lexer.hpp"

namespace velkan::fuzz {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::TokenStream;
using syntax::TokenTree;

// Takes up to `count` bytes; a request past the end is cut to what is left, so with 3 bytes
// remaining a request for 10 returns 3 and leaves `pos_` at the end. Comparing with the remainder,
// not adding `count` to `pos_`, keeps a huge `count` from overflowing. The result is a view into
// `data_`, not a copy.
std::string_view ByteSource::text(std::size_t count) {
  if (count > data_.size() - pos_) count = data_.size() - pos_;
  std::string_view out(reinterpret_cast<const char*>(data_.data() + pos_), count);
  pos_ += count;
  return out;
}

namespace {

// Keywords and names the grammars and the macros look at, and a few plain
// names. `r#` forms stay valid raw identifiers.
constexpr std::array<std::string_view, 97> kIdents{"fn",
                                                   "async",
                                                   "pub",
                                                   "crate",
                                                   "self",
                                                   "super",
                                                   "Self",
                                                   "in",
                                                   "where",
                                                   "ref",
                                                   "mut",
                                                   "const",
                                                   "unsafe",
                                                   "extern",
                                                   "safe",
                                                   "impl",
                                                   "dyn",
                                                   "for",
                                                   "as",
                                                   "move",
                                                   "return",
                                                   "break",
                                                   "continue",
                                                   "if",
                                                   "else",
                                                   "match",
                                                   "loop",
                                                   "while",
                                                   "let",
                                                   "box",
                                                   "true",
                                                   "false",
                                                   "static",
                                                   "struct",
                                                   "enum",
                                                   "type",
                                                   "use",
                                                   "_",
                                                   "await",
                                                   "union",
                                                   "macro_rules",
                                                   "try",
                                                   "gen",
                                                   "yield",
                                                   "r#type",
                                                   "r#async",
                                                   "r#ref",
                                                   "r#mut",
                                                   "r#fn",
                                                   "main",
                                                   "test",
                                                   "x",
                                                   "y",
                                                   "T",
                                                   "U",
                                                   "Vec",
                                                   "Option",
                                                   "Some",
                                                   "None",
                                                   "Ok",
                                                   "Result",
                                                   "u8",
                                                   "usize",
                                                   "i32",
                                                   "str",
                                                   "Box",
                                                   "Pin",
                                                   "Fn",
                                                   "FnMut",
                                                   "Iterator",
                                                   "Item",
                                                   "Sized",
                                                   "Copy",
                                                   "flavor",
                                                   "worker_threads",
                                                   "start_paused",
                                                   "unhandled_panic",
                                                   "current_thread",
                                                   "multi_thread",
                                                   "local",
                                                   "shutdown_runtime",
                                                   "ignore",
                                                   "velkan",
                                                   "core",
                                                   "prelude",
                                                   "v1",
                                                   "doc",
                                                   "cfg",
                                                   "allow",
                                                   "inline",
                                                   "rustfmt",
                                                   "Flavor",
                                                   "FLAVOR",
                                                   "Worker_Threads",
                                                   "a",
                                                   "b",
                                                   "c"};

// Used in two ways: as the table for single punctuation tokens, and as the test for where the
// punctuation part of an operator entry ends. It includes `'`, so lifetimes are split into a quote
// and an identifier.
constexpr std::string_view kPuncts = "+-*/%^!&|=<>@.,;:#$?~'";

// Operators as joint runs, and lifetimes (`'` joint + identifier).
constexpr std::array<std::string_view, 32> kOperators{
    "::",  "->",  "=>",  "..", "..=", "...",     "&&", "||",     "<<", ">>",   "<=", ">=", "==", "!=",  "+=",  "-=",
    "<<=", ">>=", "::<", "'a", "'b",  "'static", "'_", "'label", "#!", "&mut", "..", "|",  "<-", ">>>", "&&&", "'r#a"};

// Literals of every kind as the compiler hands them over, including forms only
// a declarative macro produces (`-1`).
constexpr std::array<std::string_view, 64> kLiterals{"0",
                                                     "1",
                                                     "4",
                                                     "64",
                                                     "65",
                                                     "0usize",
                                                     "1u8",
                                                     "256u8",
                                                     "0x10",
                                                     "0x_ff_u16",
                                                     "0o17",
                                                     "0b1010",
                                                     "1_000_000",
                                                     "18446744073709551615",
                                                     "18446744073709551616",
                                                     "340282366920938463463374607431768211456",
                                                     "4294967296usize",
                                                     "1i128",
                                                     "1.5",
                                                     "1e3",
                                                     "1.0e-7f64",
                                                     "2f32",
                                                     "0.1",
                                                     "1.",
                                                     "-1",
                                                     "-1.5",
                                                     "-0",
                                                     "1foo",
                                                     "\"\"",
                                                     "\"x\"",
                                                     "\"current_thread\"",
                                                     "\"multi_thread\"",
                                                     "\"local\"",
                                                     "\"Current_Thread\"",
                                                     "\"shutdown_runtime\"",
                                                     "\"ignore\"",
                                                     "\"velkan\"",
                                                     "\"::velkan\"",
                                                     "\"a::b\"",
                                                     "\"crate::rt\"",
                                                     "\"self\"",
                                                     "\"r#type\"",
                                                     "\"1\"",
                                                     "\"true\"",
                                                     "\"a b\"",
                                                     "\"\\n\\t\\\\\\\"\"",
                                                     "\"\\u{1F600}\"",
                                                     "\"\\x41\"",
                                                     "\"line\\\n  cont\"",
                                                     "\"é\"",
                                                     "r\"raw\"",
                                                     "r#\"raw \"quoted\"\"#",
                                                     "b\"bytes\"",
                                                     "br\"raw bytes\"",
                                                     "c\"cstr\"",
                                                     "cr\"raw cstr\"",
                                                     "b'a'",
                                                     "b'\\xff'",
                                                     "'c'",
                                                     "'\\n'",
                                                     "'\\u{10FFFF}'",
                                                     "'é'",
                                                     "\"x\"suffix",
                                                     "1.5e10_f32"};

// Appended to a decimal number from 0 to 255: the number 7 with suffix byte 10 picks index 10 % 8
// = 2 and gives `7usize`.
constexpr std::array<std::string_view, 8> kIntegerSuffixes{"", "u8", "usize", "i32", "u64", "u128", "isize", "_u8"};

// `None` gives invisible groups. The lexer target requires that lexing makes none of these, so
// only the operation mode brings them to the parsers and macros.
constexpr std::array<Delimiter, 4> kDelimiters{Delimiter::Parenthesis, Delimiter::Brace, Delimiter::Bracket,
                                               Delimiter::None};

// Bounds the recursion between `stream_at` and `push_one`. Contents are read at depths 0 to 300,
// so at most 301 calls of `stream_at` are on the stack at once, whatever the input holds.
constexpr int kMaxDecodeDepth = 300;

// Operations by byte value modulo 16: the common ones take several values.
enum Op : std::uint8_t { kEnd, kIdent, kPunct, kOperator, kLiteral, kString, kInteger, kGroup, kDeep };
// With 16 entries only the low four bits of an operation byte count: 0x01 and 0x31 both mean an
// identifier. Identifiers hold four of the slots, groups three, and the end of a stream one, so
// changing a slot shifts these odds and the meaning of saved inputs.
constexpr std::array<Op, 16> kOps{kEnd,     kIdent,  kIdent,   kIdent, kPunct, kPunct, kOperator, kLiteral,
                                  kLiteral, kString, kInteger, kGroup, kGroup, kGroup, kDeep,     kIdent};

// Deep chains: 50 to 400 levels, or 1,000 to 16,000 for argument bytes of
// 0xF0 and above; `deep_budget_` bounds the levels per input.

template <class Table>
const auto& pick(const Table& table, std::uint8_t byte) {
  // The remainder keeps every byte inside the table, which must not be empty. Bytes wrap around:
  // in the 97 identifiers, 0, 97 and 194 all pick `fn`. A table with more than 256 entries would
  // have a tail that no byte reaches.
  return table[byte % table.size()];
}

}  // namespace

// The outermost stream is depth 0; each group read below it adds one.
TokenStream TokenDecoder::stream() { return stream_at(0); }

// Reads operations until the bytes run out, the budget is spent or an end operation comes. An end
// closes only the current level, so inside a group it returns to the stream around it. The budget
// is a member and so is shared by all nesting levels. It counts operations, not tokens: one
// operator can append several tokens, and one deep chain thousands of groups.
TokenStream TokenDecoder::stream_at(int depth) {
  TokenStream out;
  while (!bytes_.empty() && budget_ > 0) {
    auto op = static_cast<std::uint8_t>(kOps[bytes_.byte() % kOps.size()]);
    // Ending a stream is handled before the budget is charged, so it costs nothing and never
    // reaches `push_one`.
    if (op == kEnd) break;
    --budget_;
    push_one(out, op, depth);
  }
  return out;
}

// Appends the tokens of one operation to `out`. `op` is a plain byte because the `Op` type is
// local to this file.
void TokenDecoder::push_one(TokenStream& out, std::uint8_t op, int depth) {
  // The argument byte is read for every operation and before any further bytes, which fixes the
  // layout: operation, argument, then whatever the case itself reads.
  const std::uint8_t arg = bytes_.byte();
  switch (op) {
    case kEnd: break;
    case kIdent: out.push_back(TokenTree::ident(std::string(pick(kIdents, arg)), spans_.next())); break;
    case kPunct:
      // The lowest bit chooses the spacing and the other seven the character. For 21, 21 >> 1 = 10
      // picks `<`, and the odd value makes it joint. The spacing does not depend on what follows,
      // so a joint mark may also stand before an identifier or at the end of a stream.
      out.push_back(TokenTree::punct(kPuncts[(arg >> 1) % kPuncts.size()], (arg & 1) ? Spacing::Joint : Spacing::Alone,
                                     spans_.next()));
      break;
    // Splits an entry into one token per punctuation character, joint as long as more text
    // follows. `..=` becomes a joint `.`, a joint `.` and an alone `=`.
    case kOperator: {
      std::string_view text = pick(kOperators, arg);
      std::size_t i = 0;
      for (; i < text.size() && kPuncts.find(text[i]) != std::string_view::npos; ++i) {
        bool joint = i + 1 < text.size();
        out.push_back(TokenTree::punct(text[i], joint ? Spacing::Joint : Spacing::Alone, spans_.next()));
      }
      // The loop stops at the first character that is not punctuation, and the whole remainder
      // becomes one identifier. `'r#a` thus gives a joint `'` and the identifier `r#a`; its `#` is
      // not split off, though it is in `kPuncts`.
      if (i < text.size()) out.push_back(TokenTree::ident(std::string(text.substr(i)), spans_.next()));
      break;
    }
    case kLiteral: out.push_back(TokenTree::literal(std::string(pick(kLiterals, arg)), spans_.next())); break;
    // Takes up to 31 raw input bytes as the contents, fewer near the end of the input. An argument
    // of 35 asks for 35 % 32 = 3. The bytes may be anything, including quotes, newlines and
    // invalid UTF-8.
    case kString: out.push_back(syntax::string_literal(bytes_.text(arg % 32), spans_.next())); break;
    case kInteger: {
      // A number takes a second byte for its suffix, read in a statement of its own, after the
      // argument byte that gives the value.
      std::uint8_t suffix = bytes_.byte();
      out.push_back(
          TokenTree::literal(std::to_string(arg) + std::string(pick(kIntegerSuffixes, suffix)), spans_.next()));
      break;
    }
    case kGroup: {
      // The opening, closing and whole-group spans come from separate calls, so a parser that
      // mixes them up fails the span comparison. The first two are held in locals because the
      // order in which function arguments are evaluated is not fixed. At the depth limit the group
      // stays empty, and the bytes that would have filled it are read as further operations of the
      // current stream.
      syntax::Span open = spans_.next();
      // Beyond this depth the decoder stops recursing; `deep` builds deeper
      // chains without recursion.
      TokenStream inner = depth < kMaxDecodeDepth ? stream_at(depth + 1) : TokenStream{};
      syntax::Span close = spans_.next();
      out.push_back(TokenTree::group(pick(kDelimiters, arg), std::move(inner), spans_.next(), open, close));
      break;
    }
    case kDeep: {
      std::uint8_t count = bytes_.byte();
      // The count byte has two ranges. Below 0xF0 it gives 50 to 400 levels: 11 % 8 = 3, so 50 * 4
      // = 200. From 0xF0 on the low four bits count thousands: 0xF2 gives 3,000.
      std::size_t levels = count >= 0xF0 ? 1000 * (1 + static_cast<std::size_t>(count & 15)) : 50 * (1 + count % 8);
      // The chain is shortened to what the budget still allows, so the subtraction cannot wrap.
      // With nothing left, `levels` is 0 and the contents are appended without any group around
      // them.
      if (levels > deep_budget_) levels = deep_budget_;
      deep_budget_ -= levels;
      Delimiter delimiter = pick(kDelimiters, arg);
      // One chain per input holds contents; chains inside it stay empty.
      TokenStream inner = depth < kMaxDecodeDepth ? stream_at(kMaxDecodeDepth) : TokenStream{};
      // Builds the chain from the inside out in a loop, so its depth uses no stack here. Each
      // round moves the stream so far into a new group, which becomes the only tree of the next
      // `inner`. All levels share one delimiter, and each has a single span for the group and both
      // of its delimiters, unlike an ordinary group.
      for (std::size_t level = 0; level < levels; ++level) {
        TokenStream wrapped;
        syntax::Span span = spans_.next();
        wrapped.push_back(TokenTree::group(delimiter, std::move(inner), span, span, span));
        inner = std::move(wrapped);
      }
      append(out, std::move(inner));
      break;
    }
  }
}

// Registers the text as a new file in `spans` and lexes it under that file's number. The messages
// of a failed lex are dropped, since callers only need to know that there are no tokens.
std::optional<TokenStream> lex_fuzz_text(std::string_view text, syntax::SpanMap& spans) {
  std::uint32_t file = spans.add_file("fuzz.rs");
  syntax::Result<TokenStream> lexed = syntax::lex(text, file, spans);
  if (!lexed) return std::nullopt;
  return lexed.take();
}

// Returns exactly `count` streams or nothing; only text mode can fail. The mode byte is used up
// either way and is not part of the streams. With two streams, a space followed by `flavor =
// "local"`, a newline and `fn main() {}` gives the text before the newline as the first stream and
// the function as the second.
std::optional<std::vector<TokenStream>> decode_streams(ByteSource& bytes, std::size_t count) {
  std::vector<TokenStream> streams;
  const std::uint8_t mode = bytes.byte();
  if (mode == ' ' || mode == '\n') {
    std::string_view text = bytes.rest();
    // The map lives only as long as this branch. The returned tokens keep their spans, which can
    // still be compared, but their source ranges cannot be looked up through this map afterwards.
    syntax::SpanMap spans;
    for (std::size_t i = 0; i < count; ++i) {
      // Only a stream with another one after it ends at a newline. The last takes all the
      // remaining text, so an item may run over several lines.
      std::size_t cut = i + 1 < count ? text.find('\n') : std::string_view::npos;
      std::optional<TokenStream> lexed = lex_fuzz_text(text.substr(0, cut), spans);
      if (!lexed) return std::nullopt;
      streams.push_back(std::move(*lexed));
      // Without a newline the next stream gets empty text. The check is needed because `npos + 1`
      // wraps to 0, which would hand the same text to the next stream again.
      text = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
    }
    return streams;
  }
  SpanCounter spans;
  // All streams draw on the same bytes and the same span counter. A second stream starts where the
  // first one ended, and it is empty if the first used up the input.
  for (std::size_t i = 0; i < count; ++i) streams.push_back(TokenDecoder(bytes, spans).stream());
  return streams;
}

}  // namespace velkan::fuzz
