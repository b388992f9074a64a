// The text helpers of the core and the CLI alike: digit values, and the
// escapes of quoted strings both ways. UTF-8 lives in unicode.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkan::syntax {

// The value of `c` as a digit of any base up to 16 (`7`, `a`, `F`), or 16
// for a character that is a digit of none.
int digit_value(char32_t c);

// The body of a quoted literal (between its quotes) with its escapes
// resolved: `\n`, `\x41`, `\u{1F600}`, line continuations. The lexer
// rejects malformed escapes, so one that is unknown is kept as written.
std::string unescape(std::string_view body);

// Where escaped text goes. Each escapes `"`, `\`, line end, carriage return
// and tab by a backslash and a letter, and otherwise:
enum class EscapeStyle : std::uint8_t {
  // A string literal of generated code: `\0`, other control bytes as
  // `\u{1b}`, every other byte as it is.
  Literal,
  // As `char::escape_debug` (how rustc spells a doc comment's text): `\0`,
  // `\'`, and characters that are not printable or extend a grapheme as
  // `\u{…}`.
  Debug,
  // A JSON string: `\b`, `\f`, other control bytes as `\u001b`.
  Json,
};

// Appends `text`, escaped for `style`, to `out` (no quotes around it).
void append_escaped(std::string& out, std::string_view text, EscapeStyle style);

}  // namespace velkan::syntax
