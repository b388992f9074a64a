/*
 * Answers questions about Rust's keywords, operators, punctuation and delimiters from tables fixed
 * at compile time. The keyword tests go through `find_keyword`, which searches only the words of
 * the same length, and then judge the row it found by its kind, edition or path flag. The other
 * lookups read small arrays or scan the few delimiter rows. Nothing here changes at run time, so
 * the returned pointers and spans stay valid throughout the program.
 */
#include "syntax/token_facts.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "syntax/token.hpp"
#include "syntax/unicode.hpp"

namespace velkan::syntax {

namespace {

constexpr Keyword kKeywords[] = {VELKAN_KEYWORDS(VELKAN_KEYWORD_ROW)};

using Use = OperatorUse;
// Longer operators come first, so a scan that stops at the first match finds the longest one:
// `<<=` before `<<` before `<`.
constexpr Operator kOperators[] = {
    // clang-format off
    {"<<=", Use::Assign}, {">>=", Use::Assign}, {"...", Use::None}, {"..=", Use::Range}, {"::", Use::None},
    {"->", Use::None}, {"<-", Use::Split}, {"=>", Use::None}, {"==", Use::Comparison}, {"!=", Use::Comparison},
    {"<=", Use::Comparison}, {">=", Use::Comparison}, {"&&", Use::Lazy}, {"||", Use::Lazy}, {"..", Use::Range},
    {"<<", Use::Binary}, {">>", Use::Binary}, {"+=", Use::Assign}, {"-=", Use::Assign}, {"*=", Use::Assign},
    {"/=", Use::Assign}, {"%=", Use::Assign}, {"^=", Use::Assign}, {"&=", Use::Assign}, {"|=", Use::Assign},
    {"=", Use::Assign}, {"+", Use::Binary}, {"-", Use::Binary}, {"*", Use::Binary}, {"/", Use::Binary},
    {"%", Use::Binary}, {"^", Use::Binary}, {"&", Use::Binary}, {"|", Use::Binary}, {"<", Use::Comparison},
    {">", Use::Comparison},
    // clang-format on
};
// The rows before the operators of one character.
constexpr std::size_t kMultiCharOperators = 25;
// Row 24 is `|=` and row 25 is `=`. Adding a longer operator above them without raising the count
// stops the build here.
static_assert(kOperators[kMultiCharOperators - 1].text.size() == 2 && kOperators[kMultiCharOperators].text.size() == 1);

constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?";
constexpr struct PunctIndex {
  bool punct[0x80] = {};
} kPunct = [] {
  PunctIndex index;
  // `char` may be signed; the cast keeps the index from being negative.
  for (char c : kPunctChars) index.punct[static_cast<unsigned char>(c)] = true;
  return index;
}();

struct DelimiterRow {
  Delimiter delimiter;
  char open;
  char close;
};
// `Delimiter::None` has no row, as an invisible group has no characters.
constexpr DelimiterRow kDelimiters[] = {
    {Delimiter::Parenthesis, '(', ')'},
    {Delimiter::Brace, '{', '}'},
    {Delimiter::Bracket, '[', ']'},
};

// Strict words count whatever their edition, reserved ones only if reserved since 2015; other
// kinds do not count.
bool counts_as_keyword(const Keyword& keyword) {
  return keyword.kind == KeywordKind::Strict ||
         (keyword.kind == KeywordKind::Reserved && keyword.since == Edition::E2015);
}

// The rows of each length, so that a lookup compares only those: it runs
// for nearly every identifier the parser meets.
constexpr std::size_t kLongest = 11;  // `macro_rules`
struct LengthIndex {
  // Two slots more than the longest length, because a lookup of length 11 reads `start[12]`.
  std::uint8_t start[kLongest + 2] = {};  // rows of length n: start[n] to start[n + 1]
  std::uint8_t rows[std::size(kKeywords)] = {};
};
constexpr LengthIndex kByLength = [] {
  LengthIndex index;
  // A counting sort: each length n is counted in slot n + 1, so that the running sums below turn
  // counts into starts. For words of lengths 2, 2 and 3, slots 3 and 4 hold 2 and 1, then 2 and 3:
  // length 2 owns entries 0 and 1, length 3 owns entry 2. A word longer than `kLongest` would
  // write past the array, which fails to compile in a constant expression.
  for (const Keyword& keyword : kKeywords) ++index.start[keyword.text.size() + 1];
  for (std::size_t n = 1; n < kLongest + 2; ++n) index.start[n] += index.start[n - 1];
  std::uint8_t next[kLongest + 1] = {};
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
    std::size_t n = kKeywords[i].text.size();
    // `next[n]` counts the rows of length n placed so far, which keeps them in table order.
    index.rows[index.start[n] + next[n]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}();

}  // namespace

const Keyword* find_keyword(std::string_view text) {
  // Must come first: a longer text would index past `start`.
  if (text.size() > kLongest) return nullptr;
  for (std::size_t i = kByLength.start[text.size()]; i < kByLength.start[text.size() + 1]; ++i) {
    const Keyword& keyword = kKeywords[kByLength.rows[i]];
    // The first character rules out most candidates before the full comparison.
    if (keyword.text[0] == text[0] && keyword.text == text) return &keyword;
  }
  return nullptr;
}

bool is_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && counts_as_keyword(*keyword);
}

// Narrower than `is_keyword`: a strict word that came with a later edition passes there and fails
// here.
bool is_keyword_of_every_edition(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && counts_as_keyword(*keyword) && keyword->since == Edition::E2015;
}

bool is_reserved_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && keyword->kind == KeywordKind::Reserved && keyword->since == Edition::E2015;
}

bool is_path_segment_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && keyword->path_segment;
}

bool cannot_be_raw(std::string_view name) { return name == "_" || is_path_segment_keyword(name); }

// `text` comes without its `r#`, since `#` cannot continue an identifier. Keywords are not refused
// unless `raw` is set and the word cannot be raw, so callers that mind must ask `is_keyword` as
// well.
bool is_identifier(std::string_view text, bool raw) {
  if (text.empty() || (raw && cannot_be_raw(text))) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_utf8(text, pos);
    // Invalid UTF-8 fails before its code is looked at, and `pos` then moves by whole characters,
    // not bytes.
    if (!d.valid || !(pos == 0 ? is_ident_start(d.code) : is_ident_continue(d.code))) return false;
    pos += d.length;
  }
  return true;
}

// The range test guards the table, which covers ASCII only.
bool is_punct_char(char32_t code) { return code < 0x80 && kPunct.punct[code]; }

std::span<const Operator> operators() { return kOperators; }
std::span<const Operator> multi_char_operators() { return {kOperators, kMultiCharOperators}; }

// Returns 0 for `Delimiter::None`; test for it before printing the character.
char opening_char(Delimiter delimiter) {
  for (const DelimiterRow& row : kDelimiters) {
    if (row.delimiter == delimiter) return row.open;
  }
  return 0;
}

char closing_char(Delimiter delimiter) {
  for (const DelimiterRow& row : kDelimiters) {
    if (row.delimiter == delimiter) return row.close;
  }
  return 0;
}

// The reverse of `kDelimiters`, indexed by character: `(` gets {true, false, Parenthesis} and `)`
// gets {false, true, Parenthesis}.
constexpr DelimiterChars kDelimiterChars = [] {
  DelimiterChars index{};
  for (const DelimiterRow& row : kDelimiters) {
    index.of[static_cast<unsigned char>(row.open)] = {true, false, row.delimiter};
    index.of[static_cast<unsigned char>(row.close)] = {false, true, row.delimiter};
  }
  return index;
}();

}  // namespace velkan::syntax
