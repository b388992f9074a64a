/*
 * Answers questions about Rust keywords and operators from constant tables. The keyword predicates
 * go through `find_keyword`, which uses an index built at compile time to look only at the rows
 * whose text has the right length, and then judge the row's kind, edition and path flag. Nothing
 * here changes at run time, so calls need no set-up and no order.
 */
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

namespace {

constexpr Keyword strict_keyword(std::string_view text, Edition since = Edition::E2015) {
  return {text, KeywordKind::Strict, since, false};
}
// The flag set here is what `is_path_segment_keyword` reads; these rows are otherwise ordinary
// strict keywords of 2015.
constexpr Keyword path_keyword(std::string_view text) { return {text, KeywordKind::Strict, Edition::E2015, true}; }
constexpr Keyword reserved_keyword(std::string_view text, Edition since = Edition::E2015) {
  return {text, KeywordKind::Reserved, since, false};
}
constexpr Keyword weak_keyword(std::string_view text) { return {text, KeywordKind::Weak, Edition::E2015, false}; }

// Rows may stand in any order, as the index sorts them by length. A text longer than `kLongest`
// would write past `start` and so fail to compile; row numbers must also fit in the index's 8-bit
// entries.
constexpr Keyword kKeywords[] = {
    strict_keyword("_"),
    strict_keyword("as"),
    strict_keyword("break"),
    strict_keyword("const"),
    strict_keyword("continue"),
    path_keyword("crate"),
    strict_keyword("else"),
    strict_keyword("enum"),
    strict_keyword("extern"),
    strict_keyword("false"),
    strict_keyword("fn"),
    strict_keyword("for"),
    strict_keyword("if"),
    strict_keyword("impl"),
    strict_keyword("in"),
    strict_keyword("let"),
    strict_keyword("loop"),
    strict_keyword("match"),
    strict_keyword("mod"),
    strict_keyword("move"),
    strict_keyword("mut"),
    strict_keyword("pub"),
    strict_keyword("ref"),
    strict_keyword("return"),
    path_keyword("self"),
    path_keyword("Self"),
    strict_keyword("static"),
    strict_keyword("struct"),
    path_keyword("super"),
    strict_keyword("trait"),
    strict_keyword("true"),
    strict_keyword("type"),
    strict_keyword("unsafe"),
    strict_keyword("use"),
    strict_keyword("where"),
    strict_keyword("while"),
    strict_keyword("async", Edition::E2018),
    strict_keyword("await", Edition::E2018),
    strict_keyword("dyn", Edition::E2018),
    reserved_keyword("abstract"),
    reserved_keyword("become"),
    reserved_keyword("box"),
    reserved_keyword("do"),
    reserved_keyword("final"),
    reserved_keyword("macro"),
    reserved_keyword("override"),
    reserved_keyword("priv"),
    reserved_keyword("typeof"),
    reserved_keyword("unsized"),
    reserved_keyword("virtual"),
    reserved_keyword("yield"),
    reserved_keyword("try", Edition::E2018),
    reserved_keyword("gen", Edition::E2024),
    weak_keyword("auto"),
    weak_keyword("macro_rules"),
    weak_keyword("raw"),
    weak_keyword("safe"),
    weak_keyword("union"),
};

// Three-character operators come before the two-character ones, so a scan that takes the first
// match finds `..=` before its prefix `..`.
constexpr std::string_view kOperators[] = {
    "<<=", ">>=", "...", "..=", "::", "->", "<-", "=>", "==", "!=", "<=", ">=", "&&",
    "||",  "..",  "<<",  ">>",  "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=",
};

// Strict keywords count whatever their edition, so `async` does. Reserved ones count only from
// 2015 on, which leaves out `try` and `gen`; weak ones never count.
bool counts_as_keyword(const Keyword& keyword) {
  return keyword.kind == KeywordKind::Strict ||
         (keyword.kind == KeywordKind::Reserved && keyword.since == Edition::E2015);
}

// The rows of each length, so that a lookup compares only those: it runs
// for nearly every identifier the parser meets.
constexpr std::size_t kLongest = 11;  // `macro_rules`
struct LengthIndex {
  std::uint8_t start[kLongest + 2] = {};  // rows of length n: start[n] to start[n + 1]
  std::uint8_t rows[std::size(kKeywords)] = {};
};
constexpr LengthIndex kByLength = [] {
  LengthIndex index;
  // Counts each length one slot too high, so that the running sum below turns `start[n]` into the
  // number of shorter rows. With one row of length 1 and five of length 2, `start[2]` is 1 and
  // `start[3]` is 6.
  for (const Keyword& keyword : kKeywords) ++index.start[keyword.text.size() + 1];
  for (std::size_t n = 1; n < kLongest + 2; ++n) index.start[n] += index.start[n - 1];
  // How many rows of each length are already placed: `as` (row 1) goes to `rows[1]`, and `fn` (row
  // 10), the next of length 2, to `rows[2]`.
  std::uint8_t next[kLongest + 1] = {};
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
    std::size_t n = kKeywords[i].text.size();
    index.rows[index.start[n] + next[n]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}();

}  // namespace

const Keyword* find_keyword(std::string_view text) {
  // Keeps the reads of `start` below in range.
  if (text.size() > kLongest) return nullptr;
  for (std::size_t i = kByLength.start[text.size()]; i < kByLength.start[text.size() + 1]; ++i) {
    const Keyword& keyword = kKeywords[kByLength.rows[i]];
    // An empty text never gets here, since no row has length 0, so `text[0]` exists. The first
    // character rules out most rows cheaply.
    if (keyword.text[0] == text[0] && keyword.text == text) return &keyword;
  }
  return nullptr;
}

std::span<const Keyword> keywords() { return kKeywords; }

bool is_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && counts_as_keyword(*keyword);
}

// Leaves out `async`, `await` and `dyn`, which `is_keyword` accepts.
bool is_keyword_of_every_edition(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && counts_as_keyword(*keyword) && keyword->since == Edition::E2015;
}

// `try` and `gen` are reserved too, but from later editions, so they give false.
bool is_reserved_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && keyword->kind == KeywordKind::Reserved && keyword->since == Edition::E2015;
}

bool is_path_segment_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && keyword->path_segment;
}

// `_` is named apart because its row is strict but lacks the path flag.
bool cannot_be_raw(std::string_view name) { return name == "_" || is_path_segment_keyword(name); }

std::span<const std::string_view> multi_char_operators() { return kOperators; }

}  // namespace velkan::syntax
