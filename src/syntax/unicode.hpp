// Character properties and UTF-8 helpers for the lexer and for option names.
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
// Whether `text` is entirely well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code);
// The number of characters in well-formed `text`.
std::size_t count_chars(std::string_view text);

bool is_xid_start(char32_t code);
bool is_xid_continue(char32_t code);
// Starts and continues identifiers as the language's lexer reads them.
inline bool is_ident_start(char32_t code) {
  return code == '_' || (code < 0x80 ? ((code | 0x20) >= 'a' && (code | 0x20) <= 'z') : is_xid_start(code));
}
inline bool is_ident_continue(char32_t code) {
  return code < 0x80 ? (code == '_' || ((code | 0x20) >= 'a' && (code | 0x20) <= 'z') || (code >= '0' && code <= '9'))
                     : is_xid_continue(code);
}

// Pattern_White_Space, the characters the language counts as blanks between
// tokens.
bool is_blank(char32_t code);

// The characters of which operators are made, each one punctuation token.
bool is_punct_char(char32_t code);

// Whether `char::escape_debug` writes `code` as a `\u{…}` escape: characters
// that are not printable, and grapheme extenders.
bool is_debug_escaped(char32_t code);

// The full lower-case mapping of `text`, as `str::to_lowercase` computes it
// (multi-character mappings and the final-sigma rule included). Invalid
// bytes are kept as they are.
std::string to_lowercase(std::string_view text);

}  // namespace velkan::syntax
