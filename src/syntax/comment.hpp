// Comments as the language's lexer reads them: one reader for the lexer and
// for the path reader of string literals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velkan::syntax {

struct Comment {
  enum class Kind : std::uint8_t { None, Plain, OuterDoc, InnerDoc };
  Kind kind = Kind::None;
  bool block = false;
  // False for a block comment left open at the end of the text.
  bool terminated = true;
  // One past its last byte; a line comment stops before its line end.
  std::size_t end = 0;

  bool is_doc() const { return kind == Kind::OuterDoc || kind == Kind::InnerDoc; }
};

// Whether a comment, `//` or `/*`, starts at byte `pos` of `text`.
bool starts_comment(std::string_view text, std::size_t pos);

// The comment at byte `pos` of `text`, or one of kind None. `// plain`,
// `/// outer doc` (but not `//// plain`), `//! inner doc`, and blocks alike:
// `/* plain /* nested */ */`, `/** outer doc */` (but not `/***/` or
// `/**/`), `/*! inner doc */`.
Comment read_comment(std::string_view text, std::size_t pos);

}  // namespace velkan::syntax
