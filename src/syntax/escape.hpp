// The text helpers of the core and the CLI alike: digit values, and the
// escapes of quoted strings both ways. UTF-8 lives in unicode.hpp.
#pragma once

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

// How a style escapes text. Every style escapes `"`, `\`, line end,
// carriage return and tab by a backslash and a letter, and hands the other
// characters it looks at to `write`. The core writes string literals; the
// CLI's styles (as `char::escape_debug`, JSON) are in text/.
struct EscapeStyle {
  // Whether `'` and the characters from U+0080 on are looked at too;
  // otherwise they go out as they are.
  bool beyond_ascii;
  // Appends `code`, written as `written` in the text, to `out`: escaped or
  // as it is. An invalid byte comes as `kInvalidChar`.
  void (*write)(std::string& out, char32_t code, std::string_view written);

  // A string literal of generated code: `\0`, other control bytes as
  // `\u{1b}`, every other byte as it is.
  static const EscapeStyle Literal;
};

// Appends `text`, escaped for `style`, to `out` (no quotes around it).
void append_escaped(std::string& out, std::string_view text, const EscapeStyle& style);
// Appends `\u{…}` for `code`, in lower-case hexadecimal digits.
void append_unicode_escape(std::string& out, char32_t code);

}  // namespace velkan::syntax
