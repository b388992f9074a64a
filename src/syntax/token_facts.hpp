// What the language says of single tokens: its keywords by edition, its
// operators and the punctuation characters they are made of, the characters
// of its delimiters, what an identifier is and the names that cannot be raw
// identifiers. The one table that the cursor, the grammar areas, the token
// builder, the lexer, the printer, the CLI's scanner and the bridge all ask.
// The bridge's Rust side keeps two readers of its own, for speed in users'
// unoptimised builds: the identifier rule on ASCII and the punctuation that
// `Punct::new` takes; its tests hold both to this table, and it asks the
// core (velkan_is_identifier) about every other identifier.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "syntax/unicode.hpp"

namespace velkan::syntax {

enum class Delimiter : std::uint8_t;  // syntax/token.hpp

enum class Edition : std::uint8_t { E2015, E2018, E2021, E2024 };

enum class KeywordKind : std::uint8_t {
  Strict,    // `fn`, `match`, `self`: a keyword wherever it stands
  Reserved,  // `box`, `yield`, `try`: kept for later use, no syntax yet
  Weak,      // `union`, `macro_rules`: a keyword only in some places
};

// Every keyword as X(name here, text, kind, the first edition that reserves
// it, whether it may start a path), `_` among the strict ones: the strict
// keywords, the reserved ones, the weak ones.
// clang-format off
#define VELKAN_KEYWORDS(X)                                                                                             \
  X(Underscore, "_", Strict, E2015, false) X(As, "as", Strict, E2015, false)                                           \
  X(Break, "break", Strict, E2015, false) X(Const, "const", Strict, E2015, false)                                      \
  X(Continue, "continue", Strict, E2015, false) X(Crate, "crate", Strict, E2015, true)                                 \
  X(Else, "else", Strict, E2015, false) X(Enum, "enum", Strict, E2015, false)                                          \
  X(Extern, "extern", Strict, E2015, false) X(False, "false", Strict, E2015, false)                                    \
  X(Fn, "fn", Strict, E2015, false) X(For, "for", Strict, E2015, false) X(If, "if", Strict, E2015, false)              \
  X(Impl, "impl", Strict, E2015, false) X(In, "in", Strict, E2015, false) X(Let, "let", Strict, E2015, false)          \
  X(Loop, "loop", Strict, E2015, false) X(Match, "match", Strict, E2015, false) X(Mod, "mod", Strict, E2015, false)    \
  X(Move, "move", Strict, E2015, false) X(Mut, "mut", Strict, E2015, false) X(Pub, "pub", Strict, E2015, false)        \
  X(Ref, "ref", Strict, E2015, false) X(Return, "return", Strict, E2015, false)                                        \
  X(SelfValue, "self", Strict, E2015, true) X(SelfType, "Self", Strict, E2015, true)                                   \
  X(Static, "static", Strict, E2015, false) X(Struct, "struct", Strict, E2015, false)                                  \
  X(Super, "super", Strict, E2015, true) X(Trait, "trait", Strict, E2015, false)                                       \
  X(True, "true", Strict, E2015, false) X(Type, "type", Strict, E2015, false)                                          \
  X(Unsafe, "unsafe", Strict, E2015, false) X(Use, "use", Strict, E2015, false)                                        \
  X(Where, "where", Strict, E2015, false) X(While, "while", Strict, E2015, false)                                      \
  X(Async, "async", Strict, E2018, false) X(Await, "await", Strict, E2018, false)                                      \
  X(Dyn, "dyn", Strict, E2018, false) X(Abstract, "abstract", Reserved, E2015, false)                                  \
  X(Become, "become", Reserved, E2015, false) X(Box, "box", Reserved, E2015, false)                                    \
  X(Do, "do", Reserved, E2015, false) X(Final, "final", Reserved, E2015, false)                                        \
  X(Macro, "macro", Reserved, E2015, false) X(Override, "override", Reserved, E2015, false)                            \
  X(Priv, "priv", Reserved, E2015, false) X(Typeof, "typeof", Reserved, E2015, false)                                  \
  X(Unsized, "unsized", Reserved, E2015, false) X(Virtual, "virtual", Reserved, E2015, false)                          \
  X(Yield, "yield", Reserved, E2015, false) X(Try, "try", Reserved, E2018, false)                                      \
  X(Gen, "gen", Reserved, E2024, false) X(Auto, "auto", Weak, E2015, false)                                            \
  X(MacroRules, "macro_rules", Weak, E2015, false) X(Raw, "raw", Weak, E2015, false)                                   \
  X(Safe, "safe", Weak, E2015, false) X(Union, "union", Weak, E2015, false)
// clang-format on

// A keyword by its name: `KeywordId::Fn` is `fn`.
enum class KeywordId : std::uint8_t {
#define VELKAN_KEYWORD_ID(name, text, kind, since, path_segment) name,
  VELKAN_KEYWORDS(VELKAN_KEYWORD_ID)
#undef VELKAN_KEYWORD_ID
};
// The number of keywords.
#define VELKAN_KEYWORD_ONE(name, text, kind, since, path_segment) +1
inline constexpr unsigned kKeywordCount = 0 VELKAN_KEYWORDS(VELKAN_KEYWORD_ONE);
#undef VELKAN_KEYWORD_ONE

struct Keyword {
  std::string_view text;
  KeywordKind kind;
  Edition since;      // the first edition that reserves it
  bool path_segment;  // `self`, `super`, `crate`, `Self`: may start a path
  KeywordId id;
};
// A row of the table as a `Keyword`: `{ VELKAN_KEYWORDS(VELKAN_KEYWORD_ROW) }`.
#define VELKAN_KEYWORD_ROW(name, text, kind, since, path_segment) \
  {text, KeywordKind::kind, Edition::since, path_segment, KeywordId::name},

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
// keywords.
bool cannot_be_raw(std::string_view name);

// Starts and continues identifiers as the language's lexer reads them.
inline bool is_ident_start(char32_t code) {
  return code == '_' || (code < 0x80 ? ((code | 0x20) >= 'a' && (code | 0x20) <= 'z') : is_xid_start(code));
}
inline bool is_ident_continue(char32_t code) {
  return code < 0x80 ? (code == '_' || ((code | 0x20) >= 'a' && (code | 0x20) <= 'z') || (code >= '0' && code <= '9'))
                     : is_xid_continue(code);
}
// Whether all of `text` is one identifier (without `r#`), keywords
// included; with `raw`, one that may follow `r#`. The bridge asks before it
// makes an identifier, which the compiler would reject by aborting.
bool is_identifier(std::string_view text, bool raw = false);

// The characters of which operators are made, each one punctuation token.
bool is_punct_char(char32_t code);

// What the expression reader does with an operator after an operand.
enum class OperatorUse : std::uint8_t {
  None,  // ends the operands: `=>`, `->`, `::`, `...`
  Binary,
  Comparison,
  Lazy,  // `&&`, `||`
  Assign,
  Range,
  // Read as the operators of its characters: `a <- b` is `a < -b`.
  Split,
};

struct Operator {
  std::string_view text;
  OperatorUse use;
};

// The language's operators, longest first, so that the first that matches
// is the token: those of three characters, of two (`::`, `->`), then of one.
std::span<const Operator> operators();
// The operators of two or three punctuation characters, longest first.
std::span<const Operator> multi_char_operators();

// The characters that open and close a group of `delimiter`: `(` and `)`,
// `{` and `}`, `[` and `]`; 0 for an invisible group.
char opening_char(Delimiter delimiter);
char closing_char(Delimiter delimiter);
// What `c` is to a group: its opening or closing character, of which
// delimiter (set only then); neither for any other character.
struct DelimiterChar {
  bool opens;
  bool closes;
  Delimiter delimiter;
};
// By ASCII character (token_facts.cpp). Inline: the lexer and the quoting
// reader ask it of nearly every character that is no identifier.
struct DelimiterChars {
  DelimiterChar of[0x80];
};
extern const DelimiterChars kDelimiterChars;
inline DelimiterChar delimiter_char(char32_t c) { return c < 0x80 ? kDelimiterChars.of[c] : DelimiterChar{}; }

}  // namespace velkan::syntax
