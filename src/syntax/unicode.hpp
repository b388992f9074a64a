// Character properties and UTF-8 helpers for the lexer and for option names.
// What the language builds of them (identifiers, punctuation) is in
// token_facts.hpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkan::syntax {

// The replacement character, returned for bytes that are not valid UTF-8.
inline constexpr char32_t kInvalidChar = 0xFFFD;

struct Decoded {
  char32_t code;       // kInvalidChar for an invalid sequence
  std::size_t length;  // bytes consumed, at least 1 (0 only at the end)
  bool valid;
};

// Decodes the character starting at byte `pos` of `text`.
Decoded decode_utf8(std::string_view text, std::size_t pos);
void append_utf8(std::string& out, char32_t code);

bool is_xid_start(char32_t code);
bool is_xid_continue(char32_t code);
// Pattern_White_Space, the characters the language counts as blanks between
// tokens.
bool is_blank(char32_t code);

// The full lower-case mapping of `text`, as `str::to_lowercase` computes it
// (multi-character mappings and the final-sigma rule included). Invalid
// bytes are kept as they are.
std::string to_lowercase(std::string_view text);

}  // namespace velkan::syntax
