// The text helpers that only the CLI and the tests use, kept out of the
// crate: checks and counts of UTF-8, and the escape styles of doc comments
// and of JSON. The core's own (decoding, the literal style) are in
// src/syntax/unicode.hpp and escape.hpp.
#pragma once

#include <cstddef>
#include <string_view>

#include "syntax/escape.hpp"

namespace velkan::syntax {

// Whether `text` is entirely well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view text);
// The number of characters in well-formed `text`.
std::size_t count_chars(std::string_view text);

// Whether `char::escape_debug` writes `code` as a `\u{…}` escape: characters
// that are not printable, and grapheme extenders.
bool is_debug_escaped(char32_t code);

// As `char::escape_debug` (how rustc spells a doc comment's text): `\0`,
// `\'`, and characters that are not printable or extend a grapheme as
// `\u{…}`.
extern const EscapeStyle kDebugEscape;
// A JSON string: `\b`, `\f`, other control bytes as `\u001b`.
extern const EscapeStyle kJsonEscape;

}  // namespace velkan::syntax
