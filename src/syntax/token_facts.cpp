#include "syntax/token_facts.hpp"

namespace velkan::syntax {

namespace {

using enum KeywordKind;
using enum Edition;

constexpr Keyword kKeywords[] = {
    {"_", Strict, E2015, false},        {"as", Strict, E2015, false},       {"break", Strict, E2015, false},
    {"const", Strict, E2015, false},    {"continue", Strict, E2015, false}, {"crate", Strict, E2015, true},
    {"else", Strict, E2015, false},     {"enum", Strict, E2015, false},     {"extern", Strict, E2015, false},
    {"false", Strict, E2015, false},    {"fn", Strict, E2015, false},       {"for", Strict, E2015, false},
    {"if", Strict, E2015, false},       {"impl", Strict, E2015, false},     {"in", Strict, E2015, false},
    {"let", Strict, E2015, false},      {"loop", Strict, E2015, false},     {"match", Strict, E2015, false},
    {"mod", Strict, E2015, false},      {"move", Strict, E2015, false},     {"mut", Strict, E2015, false},
    {"pub", Strict, E2015, false},      {"ref", Strict, E2015, false},      {"return", Strict, E2015, false},
    {"self", Strict, E2015, true},      {"Self", Strict, E2015, true},      {"static", Strict, E2015, false},
    {"struct", Strict, E2015, false},   {"super", Strict, E2015, true},     {"trait", Strict, E2015, false},
    {"true", Strict, E2015, false},     {"type", Strict, E2015, false},     {"unsafe", Strict, E2015, false},
    {"use", Strict, E2015, false},      {"where", Strict, E2015, false},    {"while", Strict, E2015, false},
    {"async", Strict, E2018, false},    {"await", Strict, E2018, false},    {"dyn", Strict, E2018, false},
    {"abstract", Reserved, E2015, false}, {"become", Reserved, E2015, false}, {"box", Reserved, E2015, false},
    {"do", Reserved, E2015, false},     {"final", Reserved, E2015, false},  {"macro", Reserved, E2015, false},
    {"override", Reserved, E2015, false}, {"priv", Reserved, E2015, false}, {"typeof", Reserved, E2015, false},
    {"unsized", Reserved, E2015, false}, {"virtual", Reserved, E2015, false}, {"yield", Reserved, E2015, false},
    {"try", Reserved, E2018, false},    {"gen", Reserved, E2024, false},    {"auto", Weak, E2015, false},
    {"macro_rules", Weak, E2015, false}, {"raw", Weak, E2015, false},     {"safe", Weak, E2015, false},
    {"union", Weak, E2015, false},
};

constexpr std::string_view kOperators[] = {
    "<<=", ">>=", "...", "..=", "::", "->", "<-", "=>", "==", "!=", "<=", ">=", "&&", "||",
    "..",  "<<",  ">>",  "+=",  "-=", "*=", "/=", "%=", "^=", "&=", "|=",
};

bool counts_as_keyword(const Keyword& keyword) {
  return keyword.kind == Strict || (keyword.kind == Reserved && keyword.since == E2015);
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
  for (const Keyword& keyword : kKeywords) ++index.start[keyword.text.size() + 1];
  for (std::size_t n = 1; n < kLongest + 2; ++n) index.start[n] += index.start[n - 1];
  std::uint8_t next[kLongest + 1] = {};
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
    std::size_t n = kKeywords[i].text.size();
    index.rows[index.start[n] + next[n]++] = static_cast<std::uint8_t>(i);
  }
  return index;
}();

}  // namespace

const Keyword* find_keyword(std::string_view text) {
  if (text.size() > kLongest) return nullptr;
  for (std::size_t i = kByLength.start[text.size()]; i < kByLength.start[text.size() + 1]; ++i) {
    const Keyword& keyword = kKeywords[kByLength.rows[i]];
    if (keyword.text[0] == text[0] && keyword.text == text) return &keyword;
  }
  return nullptr;
}

std::span<const Keyword> keywords() { return kKeywords; }

bool is_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && counts_as_keyword(*keyword);
}

bool is_keyword_of_every_edition(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && counts_as_keyword(*keyword) && keyword->since == E2015;
}

bool is_reserved_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && keyword->kind == Reserved && keyword->since == E2015;
}

bool is_path_segment_keyword(std::string_view text) {
  const Keyword* keyword = find_keyword(text);
  return keyword && keyword->path_segment;
}

bool cannot_be_raw(std::string_view name) { return name == "_" || is_path_segment_keyword(name); }

std::span<const std::string_view> multi_char_operators() { return kOperators; }

}  // namespace velkan::syntax
