// What the language says of single tokens: its keywords by edition, its
// operators of more than one character, and the names that cannot be raw
// identifiers. One table that the cursor, the grammar areas, the lexer and
// the path reader all ask.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velkan::syntax {

enum class Edition : std::uint8_t { E2015, E2018, E2021, E2024 };

enum class KeywordKind : std::uint8_t {
  Strict,    // `fn`, `match`, `self`: a keyword wherever it stands
  Reserved,  // `box`, `yield`, `try`: kept for later use, no syntax yet
  Weak,      // `union`, `macro_rules`: a keyword only in some places
};

struct Keyword {
  std::string_view text;
  KeywordKind kind;
  Edition since;      // the first edition that reserves it
  bool path_segment;  // `self`, `super`, `crate`, `Self`: may start a path
};

// Every keyword, `_` among the strict ones.
std::span<const Keyword> keywords();
// The table's row for `text`, or nullptr.
const Keyword* find_keyword(std::string_view text);

// What the parser counts as a keyword: the strict keywords of every edition
// from 2018 on and the reserved ones of 2015 (`fn`, `async`, `dyn`, `box`),
// and `_`. The later reservations `try` and `gen` are left out: crates of
// older editions name functions `gen` and call `try!`, and a token does not
// tell its edition. Raw identifiers are never keywords.
bool is_keyword(std::string_view text);
// A keyword of every edition: one that no crate can bind as a name (not
// `async`, `dyn`, `try`, `gen`).
bool is_keyword_of_every_edition(std::string_view text);
// Keywords reserved for later use, which no syntax uses yet: `box`,
// `yield`, `typeof`, ...
bool is_reserved_keyword(std::string_view text);
// Keywords that may start a path: `self`, `super`, `crate`, `Self`.
bool is_path_segment_keyword(std::string_view text);
// Names that `r#` cannot make an identifier: `_` and the path segment
// keywords. The bridge checks the same rule on what it hands to rustc.
bool cannot_be_raw(std::string_view name);

// The language's operators of two or three punctuation characters (`::`,
// `->`, `..=`), longest first, so that the first that matches is the token.
std::span<const std::string_view> multi_char_operators();

}  // namespace velkan::syntax
