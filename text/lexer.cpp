#include "text/lexer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "syntax/comment.hpp"
#include "syntax/error.hpp"
#include "syntax/escape.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"
#include "syntax/unicode.hpp"
#include "text/text_helpers.hpp"

namespace velkan::syntax {

namespace {

constexpr char32_t kEof = 0x110000;

bool is_digit(char32_t c, int base) { return digit_value(c) < base; }

// A character as the language's diagnostics quote it: printable ASCII as
// itself, anything else as an escape.
std::string quoted_char(char32_t c) {
  std::string out;
  if (c >= 0x20 && c < 0x7F) {
    out.push_back(static_cast<char>(c));
  } else if (c == '\t') {
    out = "\\t";
  } else if (c == '\n') {
    out = "\\n";
  } else if (c == '\r') {
    out = "\\r";
  } else {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out = buffer;
  }
  return out;
}

struct Position {
  std::size_t offset = 0;
  SourcePosition at{1, 1};
};

// Character-wise reading of the text with line and column.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool eof() const { return position_.offset >= text_.size(); }
  // The character `ahead` characters on, or kEof. The next character when
  // it is ASCII, the lexer's commonest question, is answered inline.
  char32_t peek(std::size_t ahead = 0) const {
    if (ahead == 0 && position_.offset < text_.size() && static_cast<unsigned char>(text_[position_.offset]) < 0x80) {
      return static_cast<unsigned char>(text_[position_.offset]);
    }
    return peek_decoded(ahead);
  }
  // An ASCII character other than a line end is stepped over inline.
  char32_t bump() {
    if (position_.offset < text_.size()) {
      auto byte = static_cast<unsigned char>(text_[position_.offset]);
      if (byte < 0x80 && byte != '\n') {
        ++position_.offset;
        ++position_.at.column;
        return byte;
      }
    }
    return bump_decoded();
  }
  void bump(std::size_t count);
  // Moves on to byte `offset`, a character boundary further on.
  void bump_to(std::size_t offset) {
    while (position_.offset < offset) bump();
  }
  template <class Pred>
  void eat_while(Pred pred) {
    while (!eof() && pred(peek())) bump();
  }

  // Steps over spaces, tabs and line ends, the commonest blanks.
  void eat_common_blanks() {
    while (position_.offset < text_.size()) {
      const char byte = text_[position_.offset];
      if (byte == ' ' || byte == '\t') {
        ++position_.at.column;
      } else if (byte == '\n') {
        ++position_.at.line;
        position_.at.column = 1;
      } else {
        return;
      }
      ++position_.offset;
    }
  }

  // Steps over identifier characters, ASCII ones without decoding.
  void eat_ident() {
    while (position_.offset < text_.size()) {
      const auto byte = static_cast<unsigned char>(text_[position_.offset]);
      if (byte >= 0x80) {
        eat_while([](char32_t c) { return is_ident_continue(c); });
        return;
      }
      if (!is_ident_continue(byte)) return;
      ++position_.offset;
      ++position_.at.column;
    }
  }

  const Position& position() const { return position_; }
  std::string_view text_from(const Position& start) const {
    return text_.substr(start.offset, position_.offset - start.offset);
  }
  std::string_view text() const { return text_; }

 private:
  char32_t peek_decoded(std::size_t ahead) const;
  char32_t bump_decoded();

  std::string_view text_;
  Position position_;
};

// Out of line, as what follows: inlined at each of its many calls it costs
// more to compile than it saves at run time.
char32_t Scanner::peek_decoded(std::size_t ahead) const {
  std::size_t offset = position_.offset;
  for (;;) {
    if (offset >= text_.size()) return kEof;
    // ASCII, nearly all of source text, needs no decoding.
    if (auto byte = static_cast<unsigned char>(text_[offset]); byte < 0x80) {
      if (ahead == 0) return byte;
      ++offset;
      --ahead;
      continue;
    }
    Decoded d = decode_utf8(text_, offset);
    if (ahead == 0) return d.code;
    offset += d.length;
    --ahead;
  }
}

char32_t Scanner::bump_decoded() {
  if (eof()) return kEof;
  Decoded d = decode_utf8(text_, position_.offset);
  position_.offset += d.length;
  if (d.code == '\n') {
    ++position_.at.line;
    position_.at.column = 1;
  } else {
    ++position_.at.column;
  }
  return d.code;
}

void Scanner::bump(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) bump();
}

// Every token at one span.
class FixedSpan final : public SpanMaker {
 public:
  explicit FixedSpan(Span span) : span_(span) {}
  Span make(SourcePosition, SourcePosition) override { return span_; }
  Span join(Span, Span) override { return span_; }

 private:
  Span span_;
};

enum class QuoteKind { Char, Byte, Str, ByteStr, CStr };

// Checks the body of a quoted literal (between the quotes) for what the
// language's lexer rejects: unknown or malformed escapes, characters a char
// literal must escape, bytes outside ASCII, nul characters in C strings.
// Returns the problem, or nothing when the body is fine.
std::string check_quoted(std::string_view body, QuoteKind kind) {
  const bool bytes = kind == QuoteKind::Byte || kind == QuoteKind::ByteStr;
  const bool single = kind == QuoteKind::Char || kind == QuoteKind::Byte;
  Scanner scan(body);
  std::size_t units = 0;
  while (!scan.eof()) {
    char32_t c = scan.bump();
    ++units;
    if (c == '\\') {
      char32_t e = scan.bump();
      switch (e) {
        case 'n':
        case 'r':
        case 't':
        case '\\':
        case '\'':
        case '"': break;
        case '0':
          if (kind == QuoteKind::CStr) return "null characters in C string literals are not supported";
          break;
        case 'x': {
          char32_t hi = scan.bump();
          char32_t lo = scan.peek();
          if (!is_digit(hi, 16) || !is_digit(lo, 16)) return "numeric character escape is too short";
          scan.bump();
          int value = digit_value(hi) * 16 + digit_value(lo);
          if (value > 0x7F && !bytes && kind != QuoteKind::CStr) return "out of range hex escape";
          if (value == 0 && kind == QuoteKind::CStr) return "null characters in C string literals are not supported";
          break;
        }
        case 'u': {
          if (bytes) return "unicode escape in byte string";
          if (scan.bump() != '{') return "incorrect unicode escape sequence";
          std::uint32_t value = 0;
          int digits = 0;
          for (;;) {
            char32_t d = scan.bump();
            if (d == '}') break;
            if (d == '_' && digits > 0) continue;
            if (!is_digit(d, 16))
              return d == kEof ? "unterminated unicode escape" : "invalid character in unicode escape";
            if (++digits > 6) return "overlong unicode escape";
            value = value * 16 + static_cast<std::uint32_t>(digit_value(d));
          }
          if (digits == 0) return "empty unicode escape";
          if (value > 0x10FFFF) return "invalid unicode character escape";
          if (value >= 0xD800 && value <= 0xDFFF) return "invalid unicode character escape";
          if (value == 0 && kind == QuoteKind::CStr) return "null characters in C string literals are not supported";
          break;
        }
        case '\n':
          if (single) return "unknown character escape: `\\n`";
          scan.eat_while([](char32_t w) { return w == ' ' || w == '\t' || w == '\n' || w == '\r'; });
          --units;
          break;
        case kEof: return "unknown character escape";
        default: return concat({"unknown character escape: `", quoted_char(e), "`"});
      }
      continue;
    }
    if (c == '\r') return "bare CR not allowed in string, use \\r instead";
    if (single && (c == '\n' || c == '\t' || c == '\''))
      return concat({"character constant must be escaped: `", quoted_char(c), "`"});
    if (bytes && c >= 0x80)
      return kind == QuoteKind::Byte ? "non-ASCII character in byte literal"
                                     : "non-ASCII character in byte string literal";
    if (kind == QuoteKind::CStr && c == 0) return "null characters in C string literals are not supported";
  }
  if (single && units == 0) return "empty character literal";
  if (single && units > 1) return "character literal may only contain one codepoint";
  return {};
}

// Escapes the text of a doc comment as `char::escape_debug` does, which is
// how the compiler spells it in the string literal of the `doc` attribute.
std::string escape_doc(std::string_view text) {
  std::string out = "\"";
  append_escaped(out, text, kDebugEscape);
  out += '"';
  return out;
}

class Lexer {
 public:
  Lexer(std::string_view text, SpanMaker& spans, LexedGroups* lazy = nullptr)
      : scan_(text), spans_(&spans), lazy_(lazy) {}

  Result<TokenStream> run();

  // Skips a shebang line at the very start of a file: `#!` not followed,
  // after blanks and comments, by `[`.
  void skip_shebang();

 private:
  struct Frame {
    Delimiter delimiter;
    // Kept in `lazy_` when it closes.
    bool lazy;
    Span open;
    TokenStream tokens;
    // The trees before `tokens`, in full blocks, for a big level (see `out`).
    std::vector<TokenStream> blocks = {};
  };
  // How deep a lazy group's contents may nest.
  static constexpr std::size_t kLazyDepth = 64;
  // The trees of a level in a block before a new one starts.
  static constexpr std::size_t kBlock = 65536;
  // The trees of `frame`, its blocks first, in a stream of their number;
  // its own vector, emptied, goes to `spare_`.
  TokenStream gather(Frame& frame);
  // An empty vector for a new level, one that served a closed level if any.
  TokenStream spare();

  Span span_from(const Position& start);
  SyntaxError error_from(const Position& start, std::string message);
  TokenStream& out();

  // Blanks and plain comments; doc comments are pushed as attributes.
  Status skip_trivia();
  Status comment(const Position& start);
  void push_doc(std::string_view content, bool inner, Span span);

  Status token();
  Status ident_or_prefixed(const Position& start);
  Status number(const Position& start);
  Status lifetime_or_char(const Position& start);
  Status quoted(const Position& start, QuoteKind kind);
  Status raw_string(const Position& start, std::size_t prefix_length);
  void eat_suffix();
  void push_literal(const Position& start);

  Scanner scan_;
  SpanMaker* spans_;
  LexedGroups* lazy_;
  std::vector<Frame> stack_;
  std::vector<TokenStream> spare_;
};

Span Lexer::span_from(const Position& start) { return spans_->make(start.at, scan_.position().at); }

SyntaxError Lexer::error_from(const Position& start, std::string message) {
  if (scan_.position().offset == start.offset) scan_.bump();
  return SyntaxError(std::move(message), span_from(start));
}

// A big level grows in blocks, gathered into one stream when it closes:
// doubling would hold the old trees beside their moved copies, twice a big
// body's trees at once.
TokenStream& Lexer::out() {
  Frame& frame = stack_.back();
  if (frame.tokens.size() == frame.tokens.capacity() && frame.tokens.size() >= kBlock) {
    frame.blocks.push_back(std::move(frame.tokens));
    frame.tokens = TokenStream();
    frame.tokens.reserve(kBlock);
  }
  return frame.tokens;
}

TokenStream Lexer::spare() {
  if (spare_.empty()) return {};
  TokenStream tokens = std::move(spare_.back());
  spare_.pop_back();
  return tokens;
}

// A level of blocks is gathered into a stream of its size, each block freed
// as soon as its trees have moved.
// Levels are collected in vectors that serve level after level and are
// copied out at their size: one allocation for a group rather than one per
// doubling, and no room left over (a group of 9 trees would hold 16).
TokenStream Lexer::gather(Frame& frame) {
  if (frame.blocks.empty()) {
    TokenStream exact(std::make_move_iterator(frame.tokens.begin()), std::make_move_iterator(frame.tokens.end()));
    frame.tokens.clear();
    spare_.push_back(std::move(frame.tokens));
    return exact;
  }
  std::size_t total = frame.tokens.size();
  for (const TokenStream& block : frame.blocks) total += block.size();
  TokenStream all;
  all.reserve(total);
  for (TokenStream& block : frame.blocks) {
    for (TokenTree& tree : block) all.push_back(std::move(tree));
    block = TokenStream();
  }
  for (TokenTree& tree : frame.tokens) all.push_back(std::move(tree));
  frame.blocks.clear();
  frame.tokens = TokenStream();
  return all;
}

void Lexer::push_literal(const Position& start) {
  out().push_back(TokenTree::literal(std::string(scan_.text_from(start)), span_from(start)));
}

void Lexer::skip_shebang() {
  if (scan_.peek(0) != '#' || scan_.peek(1) != '!') return;
  FixedSpan call_site(Span::call_site());
  Lexer probe(scan_.text().substr(2), call_site);
  probe.stack_.push_back(Frame{Delimiter::None, false, Span::call_site(), {}});
  // A doc comment is a token, so it too makes this a shebang line.
  bool attribute = probe.skip_trivia().ok() && probe.out().empty() && probe.scan_.peek() == '[';
  if (attribute) return;
  while (!scan_.eof() && scan_.peek() != '\n') scan_.bump();
}

Result<TokenStream> Lexer::run() {
  stack_.push_back(Frame{Delimiter::None, false, Span::call_site(), {}});
  for (;;) {
    VELKAN_CHECK(skip_trivia());
    if (scan_.eof()) break;
    VELKAN_CHECK(token());
  }
  if (stack_.size() > 1) return SyntaxError("unclosed delimiter", stack_.back().open);
  return gather(stack_.back());
}

Status Lexer::skip_trivia() {
  for (;;) {
    scan_.eat_common_blanks();
    char32_t c = scan_.peek();
    if (is_blank(c)) {
      scan_.bump();
      continue;
    }
    if (c == '/' && starts_comment(scan_.text(), scan_.position().offset)) {
      Position start = scan_.position();
      VELKAN_CHECK(comment(start));
      continue;
    }
    return ok_status();
  }
}

// A comment of any kind (see `read_comment`); a doc comment is pushed as an
// attribute.
Status Lexer::comment(const Position& start) {
  const Comment comment = read_comment(scan_.text(), start.offset);
  if (!comment.terminated) {
    return SyntaxError(comment.is_doc() ? "unterminated block doc-comment" : "unterminated block comment",
                       spans_->make(start.at, SourcePosition{start.at.line, start.at.column + 2}));
  }
  scan_.bump_to(comment.end);
  if (!comment.is_doc()) return ok_status();
  std::string_view whole = scan_.text_from(start);
  std::string_view content = comment.block ? whole.substr(3, whole.size() - 5) : whole.substr(3);
  if (content.find('\r') != std::string_view::npos) {
    return SyntaxError(
        comment.block ? "bare CR not allowed in block doc-comment" : "bare CR not allowed in doc-comment",
        span_from(start));
  }
  push_doc(content, comment.kind == Comment::Kind::InnerDoc, span_from(start));
  return ok_status();
}

// A doc comment reaches macros as `#[doc = "…"]` or `#![doc = "…"]`, every
// token at the comment's span.
void Lexer::push_doc(std::string_view content, bool inner, Span span) {
  out().push_back(TokenTree::punct('#', Spacing::Alone, span));
  if (inner) out().push_back(TokenTree::punct('!', Spacing::Alone, span));
  TokenStream attribute;
  attribute.push_back(TokenTree::ident("doc", span));
  attribute.push_back(TokenTree::punct('=', Spacing::Alone, span));
  attribute.push_back(TokenTree::literal(escape_doc(content), span));
  out().push_back(TokenTree::group(Delimiter::Bracket, std::move(attribute), span));
}

Status Lexer::token() {
  Position start = scan_.position();
  char32_t c = scan_.peek();
  if (is_ident_start(c)) return ident_or_prefixed(start);
  if (c >= '0' && c <= '9') return number(start);
  if (c == '\'') return lifetime_or_char(start);
  if (c == '"') return quoted(start, QuoteKind::Str);
  const DelimiterChar d = delimiter_char(c);
  if (d.opens) {
    scan_.bump();
    // A group two levels deep is kept lazily (what it holds with it).
    // Not when it nests deeper than `kLazyDepth` (the compact form is
    // written and read recursively).
    const bool lazy = lazy_ && stack_.size() == 2;
    if (stack_.size() == 2 + kLazyDepth) stack_[2].lazy = false;
    stack_.push_back(Frame{d.delimiter, lazy, span_from(start), spare()});
    return ok_status();
  }
  if (d.closes) {
    scan_.bump();
    Span close = span_from(start);
    std::string message(1, static_cast<char>(c));
    if (stack_.size() == 1) return SyntaxError(concat({"unexpected closing delimiter: `", message, "`"}), close);
    if (stack_.back().delimiter != d.delimiter)
      return SyntaxError(concat({"mismatched closing delimiter: `", message, "`"}), close);
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    Span whole = spans_->join(frame.open, close);
    std::uint32_t handle = 0;
    if (frame.lazy && frame.blocks.empty() && lazy_->keep(frame.tokens, frame.open, handle)) {
      frame.tokens.clear();
      spare_.push_back(std::move(frame.tokens));
      out().push_back(TokenTree::lazy_group(frame.delimiter, *lazy_, handle, whole, frame.open, close));
      return ok_status();
    }
    out().push_back(TokenTree::group(frame.delimiter, gather(frame), whole, frame.open, close));
    return ok_status();
  }
  if (is_punct_char(c)) {
    scan_.bump();
    // Joined when the next character starts another punctuation token (a
    // comment does not).
    bool comment = starts_comment(scan_.text(), scan_.position().offset);
    Spacing spacing = is_punct_char(scan_.peek()) && !comment ? Spacing::Joint : Spacing::Alone;
    out().push_back(TokenTree::punct(static_cast<char>(c), spacing, span_from(start)));
    return ok_status();
  }
  scan_.bump();
  return SyntaxError(concat({"unknown start of token: ", quoted_char(c)}), span_from(start));
}

// Identifiers, raw identifiers `r#x`, and the literals that start with a
// letter: raw strings `r"…"`, bytes `b'x'`, byte strings `b"…"`, `br"…"`,
// C strings `c"…"`, `cr"…"`.
Status Lexer::ident_or_prefixed(const Position& start) {
  char32_t c = scan_.peek();
  // What follows matters only after a prefix's letter.
  const bool prefix = c == 'r' || c == 'b' || c == 'c';
  char32_t c1 = prefix ? scan_.peek(1) : 0;
  char32_t c2 = prefix ? scan_.peek(2) : 0;
  if (c == 'r' && c1 == '#' && is_ident_start(c2)) {
    scan_.bump(2);
    scan_.eat_ident();
    std::string_view name = scan_.text_from(start).substr(2);
    if (cannot_be_raw(name)) {
      return SyntaxError(concat({"`", name, "` cannot be a raw identifier"}), span_from(start));
    }
    out().push_back(TokenTree::ident(std::string(scan_.text_from(start)), span_from(start)));
    return ok_status();
  }
  if (c == 'r' && (c1 == '#' || c1 == '"')) return raw_string(start, 1);
  if (c == 'b' || c == 'c') {
    if (c1 == '"') {
      scan_.bump();
      return quoted(start, c == 'b' ? QuoteKind::ByteStr : QuoteKind::CStr);
    }
    if (c == 'b' && c1 == '\'') {
      scan_.bump();
      return quoted(start, QuoteKind::Byte);
    }
    if (c1 == 'r' && (c2 == '"' || c2 == '#')) return raw_string(start, 2);
  }
  scan_.eat_ident();
  char32_t next = scan_.peek();
  if (next == '#' || next == '"' || next == '\'') {
    return SyntaxError(concat({"prefix `", scan_.text_from(start), "` is unknown"}), span_from(start));
  }
  out().push_back(TokenTree::ident(std::string(scan_.text_from(start)), span_from(start)));
  return ok_status();
}

void Lexer::eat_suffix() {
  if (!is_ident_start(scan_.peek())) return;
  scan_.bump();
  scan_.eat_ident();
}

// Integers `0x1F_u8`, `0b1010`, `0o7`, `1_000`, and floats `1.`, `1.5e-3`,
// `2E10f32`. A dot followed by another dot or by an identifier is not part
// of the number: `1..2`, `1.foo()`.
Status Lexer::number(const Position& start) {
  int base = 10;
  bool empty = false;
  auto eat_digits = [this](bool hex) {
    bool any = false;
    while (!scan_.eof()) {
      char32_t c = scan_.peek();
      if (c == '_') {
        scan_.bump();
      } else if (is_digit(c, hex ? 16 : 10)) {
        scan_.bump();
        any = true;
      } else {
        break;
      }
    }
    return any;
  };
  Position digits_start = scan_.position();
  char32_t first = scan_.bump();
  if (first == '0') {
    char32_t c = scan_.peek();
    if (c == 'b' || c == 'o' || c == 'x') {
      base = c == 'b' ? 2 : c == 'o' ? 8 : 16;
      scan_.bump();
      digits_start = scan_.position();
      empty = !eat_digits(base == 16);
    } else if ((c >= '0' && c <= '9') || c == '_') {
      eat_digits(false);
    }
  } else {
    eat_digits(false);
  }
  std::string_view digits = scan_.text_from(digits_start);
  bool is_float = false;
  bool empty_exponent = false;
  auto exponent = [&] {
    scan_.bump();
    if (scan_.peek() == '-' || scan_.peek() == '+') scan_.bump();
    empty_exponent = !eat_digits(false);
  };
  if (!empty) {
    char32_t c = scan_.peek();
    if (c == '.' && scan_.peek(1) != '.' && !is_ident_start(scan_.peek(1))) {
      scan_.bump();
      is_float = true;
      if (scan_.peek() >= '0' && scan_.peek() <= '9') {
        eat_digits(false);
        if (scan_.peek() == 'e' || scan_.peek() == 'E') exponent();
      }
    } else if ((c == 'e' || c == 'E') && base != 16) {
      is_float = true;
      exponent();
    }
  }
  eat_suffix();
  if (empty) return error_from(start, "no valid digits found for number");
  if (empty_exponent) return error_from(start, "expected at least one digit in exponent");
  if (is_float && base != 10) {
    const char* name = base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal";
    return error_from(start, concat({name, " float literal is not supported"}));
  }
  if (base == 2 || base == 8) {
    for (char d : digits) {
      if (d != '_' && !is_digit(static_cast<unsigned char>(d), base)) {
        return error_from(start, concat({"invalid digit for a base ", std::to_string(base), " literal"}));
      }
    }
  }
  push_literal(start);
  return ok_status();
}

// `'a` and `'r#a` (a lifetime or label: `'` joined to an identifier, both at
// the whole lifetime's span) or a char literal `'a'`, `'\n'`.
Status Lexer::lifetime_or_char(const Position& start) {
  char32_t first = scan_.peek(1);
  char32_t second = scan_.peek(2);
  bool lifetime = second != '\'' && (is_ident_start(first) || (first >= '0' && first <= '9'));
  if (!lifetime) return quoted(start, QuoteKind::Char);
  scan_.bump();
  Position name_start = scan_.position();
  const bool raw = first == 'r' && second == '#' && is_ident_start(scan_.peek(2));
  if (raw) {
    scan_.bump(2);
  } else {
    scan_.bump();
  }
  scan_.eat_ident();
  if (scan_.peek() == '\'') {
    // `'ab'`: quoted like a char but longer than one character.
    scan_.bump();
    eat_suffix();
    return SyntaxError("character literal may only contain one codepoint", span_from(start));
  }
  std::string name(scan_.text_from(name_start));
  if (first >= '0' && first <= '9') return SyntaxError("lifetimes cannot start with a number", span_from(start));
  if (scan_.peek() == '#' && !raw) {
    return SyntaxError(concat({"prefix `'", name, "` is unknown"}), span_from(start));
  }
  if (name.size() > 2 && name[0] == 'r' && name[1] == '#') {
    std::string_view bare = std::string_view(name).substr(2);
    if (bare == "_" || bare == "static") {
      return SyntaxError(concat({"`", name, "` cannot be a raw lifetime"}), span_from(start));
    }
  }
  Span span = span_from(start);
  out().push_back(TokenTree::punct('\'', Spacing::Joint, span));
  out().push_back(TokenTree::ident(std::move(name), span));
  return ok_status();
}

// A quoted literal; the scanner is at its opening quote (after any prefix).
Status Lexer::quoted(const Position& start, QuoteKind kind) {
  const bool single = kind == QuoteKind::Char || kind == QuoteKind::Byte;
  scan_.bump();
  Position body_start = scan_.position();
  bool terminated = false;
  if (single) {
    // As the language's lexer: a one-character body is taken whole, else the
    // body runs to the next quote but stops at a comment, a line end or the
    // end of the text.
    if (scan_.peek(1) == '\'' && scan_.peek() != '\\') {
      scan_.bump();
      terminated = true;
    } else {
      for (;;) {
        char32_t c = scan_.peek();
        if (c == '\'') {
          terminated = true;
          break;
        }
        if (c == '/' || (c == '\n' && scan_.peek(1) != '\'') || c == kEof) break;
        if (c == '\\') scan_.bump();
        scan_.bump();
      }
    }
  } else {
    for (;;) {
      char32_t c = scan_.peek();
      if (c == kEof) break;
      if (c == '"') {
        terminated = true;
        break;
      }
      scan_.bump();
      if (c == '\\' && (scan_.peek() == '\\' || scan_.peek() == '"')) scan_.bump();
    }
  }
  if (!terminated) {
    const char* what = kind == QuoteKind::Char      ? "unterminated character literal"
                       : kind == QuoteKind::Byte    ? "unterminated byte constant"
                       : kind == QuoteKind::Str     ? "unterminated double quote string"
                       : kind == QuoteKind::ByteStr ? "unterminated double quote byte string"
                                                    : "unterminated C string";
    return SyntaxError(what, spans_->make(start.at, body_start.at));
  }
  std::string_view body = scan_.text_from(body_start);
  scan_.bump();
  eat_suffix();
  if (std::string problem = check_quoted(body, kind); !problem.empty()) return SyntaxError(problem, span_from(start));
  push_literal(start);
  return ok_status();
}

// `r#"…"#`, `br"…"`, `cr##"…"##`: the scanner is at the literal's start and
// `prefix_length` letters come before the hashes.
Status Lexer::raw_string(const Position& start, std::size_t prefix_length) {
  scan_.bump(prefix_length);
  std::size_t hashes = 0;
  while (scan_.peek() == '#') {
    scan_.bump();
    ++hashes;
  }
  if (scan_.peek() != '"') {
    char32_t c = scan_.peek();
    if (c == kEof) return error_from(start, "unterminated raw string");
    return error_from(
        start, concat({"found invalid character; only `#` is allowed in raw string delimitation: ", quoted_char(c)}));
  }
  if (hashes > 255) {
    return error_from(start, "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
                                 std::to_string(hashes));
  }
  Position open_end = scan_.position();
  scan_.bump();
  for (;;) {
    char32_t c = scan_.bump();
    if (c == kEof) return SyntaxError("unterminated raw string", spans_->make(start.at, open_end.at));
    if (c == '\r') return error_from(start, "bare CR not allowed in raw string");
    if (prefix_length == 2 && scan_.text()[start.offset] == 'b' && c >= 0x80) {
      return error_from(start, "non-ASCII character in raw byte string literal");
    }
    if (prefix_length == 2 && scan_.text()[start.offset] == 'c' && c == 0) {
      return error_from(start, "null characters in C string literals are not supported");
    }
    if (c != '"') continue;
    std::size_t closing = 0;
    while (closing < hashes && scan_.peek() == '#') {
      scan_.bump();
      ++closing;
    }
    if (closing == hashes) break;
  }
  eat_suffix();
  push_literal(start);
  return ok_status();
}

// Punctuation joint only inside the pairs "::" and ">>", as `quote` spaces it.
void normalize_spacing(TokenStream& stream) {
  for (std::size_t i = 0; i < stream.size(); ++i) {
    TokenTree& tree = stream[i];
    if (tree.is_group()) {
      TokenStream inner = tree.stream();
      normalize_spacing(inner);
      tree = TokenTree::group(tree.delimiter(), std::move(inner), tree.span());
      continue;
    }
    if (!tree.is_punct()) continue;
    bool pair = i + 1 < stream.size() && stream[i + 1].is_punct() && tree.is_joint() &&
                ((tree.punct_char() == ':' && stream[i + 1].punct_char() == ':') ||
                 (tree.punct_char() == '>' && stream[i + 1].punct_char() == '>'));
    tree.set_spacing(pair ? Spacing::Joint : Spacing::Alone);
    if (pair) {
      stream[i + 1].set_spacing(Spacing::Alone);
      ++i;
    }
  }
}

// The compact form of `LexedGroups`. A stream is its number of trees, then
// each tree: a byte of kind, spacing and delimiter, then an identifier's or
// literal's span, length and text, a punctuation's span and character, or a
// group's opening span, contents, closing span and span. A span is written
// as its distance from the one before (the group's opening span first),
// less one: zigzagged, in nearly every case a byte of zero.
// Writes the compact form into `buffer`, grown as it is needed and kept
// for the next group.
class Writer {
 public:
  explicit Writer(std::string& buffer, std::size_t at) : buffer_(buffer), at_(at) {
    if (buffer_.size() < at + 256) buffer_.resize(at + 256);
  }
  // Room for `count` more bytes.
  void room(std::size_t count) {
    if (buffer_.size() - at_ < count) buffer_.resize(2 * buffer_.size() + count);
  }
  void byte(unsigned value) { buffer_[at_++] = static_cast<char>(value); }
  void varint(std::uint64_t value) {
    while (value >= 0x80) {
      byte(static_cast<unsigned>(value & 0x7F) | 0x80);
      value >>= 7;
    }
    byte(static_cast<unsigned>(value));
  }
  void text(std::string_view text) {
    std::copy(text.begin(), text.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ += text.size();
  }
  // A span as its distance from `last`, the span before it.
  void span(std::uint32_t& last, Span span) {
    const std::int64_t distance = static_cast<std::int64_t>(span.id) - static_cast<std::int64_t>(last) - 1;
    varint(distance >= 0 ? static_cast<std::uint64_t>(distance) << 1
                         : (static_cast<std::uint64_t>(-(distance + 1)) << 1) | 1);
    last = span.id;
  }
  std::size_t at() const { return at_; }

 private:
  std::string& buffer_;
  std::size_t at_;
};

// The most bytes of a varint.
constexpr std::size_t kVarint = 10;

std::uint64_t get_long_varint(const unsigned char*& at) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const unsigned char byte = *at++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

inline std::uint64_t get_varint(const unsigned char*& at) {
  if (*at < 0x80) return *at++;
  return get_long_varint(at);
}

inline Span get_span(const unsigned char*& at, std::uint32_t& last) {
  const std::uint64_t zigzag = get_varint(at);
  const std::int64_t distance =
      (zigzag & 1) ? -static_cast<std::int64_t>(zigzag >> 1) - 1 : static_cast<std::int64_t>(zigzag >> 1);
  last = static_cast<std::uint32_t>(static_cast<std::int64_t>(last) + distance + 1);
  return Span{last};
}

void encode(Writer& out, const TokenStream& stream, std::uint32_t& last) {
  out.room(kVarint);
  out.varint(stream.size());
  for (const TokenTree& tree : stream) {
    out.room(1 + 3 * kVarint + tree.text().size());
    out.byte(static_cast<unsigned>(tree.kind()) | (tree.is_joint() ? 4u : 0u) |
             (static_cast<unsigned>(tree.delimiter()) << 3));
    switch (tree.kind()) {
      case TokenTree::Kind::Ident:
      case TokenTree::Kind::Literal:
        out.span(last, tree.span());
        out.varint(tree.text().size());
        out.text(tree.text());
        break;
      case TokenTree::Kind::Punct:
        out.span(last, tree.span());
        out.byte(static_cast<unsigned char>(tree.punct_char()));
        break;
      case TokenTree::Kind::Group:
        out.span(last, tree.span_open());
        encode(out, tree.stream(), last);
        out.room(2 * kVarint);
        out.span(last, tree.span_close());
        out.span(last, tree.span());
        break;
    }
  }
}

TokenStream decode(const unsigned char*& at, std::uint32_t& last) {
  TokenStream stream;
  const auto count = static_cast<std::size_t>(get_varint(at));
  stream.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned tag = *at++;
    const auto kind = static_cast<TokenTree::Kind>(tag & 3);
    const Spacing spacing = (tag & 4) ? Spacing::Joint : Spacing::Alone;
    if (kind == TokenTree::Kind::Group) {
      const Span open = get_span(at, last);
      TokenStream inner = decode(at, last);
      const Span close = get_span(at, last);
      const Span span = get_span(at, last);
      stream.push_back(TokenTree::group(static_cast<Delimiter>(tag >> 3), std::move(inner), span, open, close));
      continue;
    }
    const Span span = get_span(at, last);
    if (kind == TokenTree::Kind::Punct) {
      stream.push_back(TokenTree::punct(static_cast<char>(*at++), spacing, span));
      continue;
    }
    const auto length = static_cast<std::size_t>(get_varint(at));
    std::string text(reinterpret_cast<const char*>(at), length);
    at += length;
    stream.push_back(kind == TokenTree::Kind::Ident ? TokenTree::ident(std::move(text), span)
                                                    : TokenTree::literal(std::move(text), span));
  }
  return stream;
}

}  // namespace

LexedGroups::~LexedGroups() {
  for (unsigned char* block : blocks_) delete[] block;
}

const unsigned char* LexedGroups::at(std::uint32_t handle) const {
  return blocks_[handle >> kBlockBits] + (handle & ((1u << kBlockBits) - 1));
}

bool LexedGroups::keep(const TokenStream& stream, Span open, std::uint32_t& handle) {
  // The contents after room for their size, which is written before them.
  constexpr std::size_t kHead = 3;
  Writer body(scratch_, kHead);
  body.room(kVarint);
  body.varint(open.id);
  std::uint32_t last = open.id;
  encode(body, stream, last);
  const std::size_t length = body.at() - kHead;
  constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  if (length >= (std::size_t{1} << (7 * kHead))) return false;
  std::size_t begin = kHead;
  for (std::size_t rest = length; begin == kHead || rest > 0; rest >>= 7) --begin;
  Writer head(scratch_, begin);
  head.varint(length);
  const std::size_t size = body.at() - begin;
  if (size > kBlock) return false;
  if (blocks_.empty() || used_ + size > kBlock) {
    if (blocks_.size() >= (std::size_t{1} << (32 - kBlockBits))) return false;
    blocks_.push_back(new unsigned char[kBlock]);
    used_ = 0;
  }
  const auto from = scratch_.begin() + static_cast<std::ptrdiff_t>(begin);
  std::copy(from, from + static_cast<std::ptrdiff_t>(size), blocks_.back() + used_);
  handle = static_cast<std::uint32_t>(((blocks_.size() - 1) << kBlockBits) | used_);
  used_ += size;
  return true;
}

TokenStream LexedGroups::expand(std::uint32_t handle) noexcept {
  const unsigned char* from = at(handle);
  get_varint(from);
  std::uint32_t last = static_cast<std::uint32_t>(get_varint(from));
  return decode(from, last);
}

bool LexedGroups::may_hold(std::uint32_t handle, std::string_view text) const {
  const unsigned char* from = at(handle);
  const auto size = static_cast<std::size_t>(get_varint(from));
  return std::string_view(reinterpret_cast<const char*>(from), size).find(text) != std::string_view::npos;
}

LexedGroups* LexedGroups::pending(const TokenTree& tree, std::uint32_t& handle) {
  // The class is final: comparing types is cheaper than a cast's search.
  GroupSource* source = tree.pending_source(handle);
  return source && typeid(*source) == typeid(LexedGroups) ? static_cast<LexedGroups*>(source) : nullptr;
}

Result<TokenStream> lex_spanned(std::string_view text, SpanMaker& spans, bool file_start, LexedGroups* lazy) {
  Lexer lexer(text, spans, lazy);
  if (file_start) lexer.skip_shebang();
  return lexer.run();
}

Result<TokenStream> lex_with_span(std::string_view text, Span span) {
  FixedSpan fixed(span);
  return lex_spanned(text, fixed, false);
}

TokenStream quote_lexed(std::string_view text, Span span) {
  Result<TokenStream> lexed = lex_with_span(text, span);
  if (!lexed) return {};
  TokenStream tokens = lexed.take();
  normalize_spacing(tokens);
  return tokens;
}

}  // namespace velkan::syntax
