/*
 * Converts quoted text both ways: `unescape` resolves the escapes of a literal's body into bytes,
 * and `append_escaped` writes text with escapes put in. Both walk the text by byte index and
 * append to a string. Escaping handles the common characters itself and passes the others it stops
 * at to the style's `write` function, which for `Literal` is `write_literal`.
 */
#include "syntax/escape.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "syntax/unicode.hpp"

namespace velkan::syntax {

// The miss value 16 is above every digit, so `digit_value(c) < base` tests for a digit in one
// comparison: `9` gives 9 and fails for base 8.
int digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
  return 16;
}

std::string unescape(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    // A backslash at the very end has nothing to escape and is kept.
    if (c != '\\' || i + 1 >= body.size()) {
      out.push_back(c);
      continue;
    }
    char e = body[++i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '0': out.push_back('\0'); break;
      case '\'': out.push_back('\''); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        int value = 0;
        // Takes at most two digits: `\x41` gives 4 * 16 + 1 = 65, an `A`. `i` stays on the last
        // digit read, which the outer loop's step then passes.
        for (int k = 0; k < 2 && i + 1 < body.size() && digit_value(body[i + 1]) < 16; ++k) {
          value = value * 16 + digit_value(body[++i]);
        }
        // `\x80`..`\xFF` only occur in byte strings, where they are bytes.
        out.push_back(static_cast<char>(value));
        break;
      }
      case 'u': {
        std::uint32_t cp = 0;
        if (i + 1 < body.size() && body[i + 1] == '{') {
          ++i;
          while (i + 1 < body.size() && body[i + 1] != '}') {
            char d = body[++i];
            if (d != '_') cp = cp * 16 + static_cast<std::uint32_t>(digit_value(d));
          }
          ++i;  // `}`
        }
        append_utf8(out, cp);
        break;
      }
      case '\n':
      case '\r': {
        // A line continuation skips the newline and the blanks after it.
        while (i + 1 < body.size() &&
               (body[i + 1] == ' ' || body[i + 1] == '\t' || body[i + 1] == '\n' || body[i + 1] == '\r')) {
          ++i;
        }
        break;
      }
      default: out.push_back('\\'); out.push_back(e);
    }
  }
  return out;
}

void append_escaped(std::string& out, std::string_view text, const EscapeStyle& style) {
  const bool beyond_ascii = style.beyond_ascii;
  // The byte must be unsigned: where `char` is signed, bytes from 0x80 on would be negative and
  // fail the `>= 0x20` test.
  auto plain = [beyond_ascii](unsigned char byte) {
    return byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7F &&
           !(beyond_ascii && (byte >= 0x80 || byte == '\''));
  };
  for (std::size_t pos = 0; pos < text.size();) {
    // Runs that need no escape go over whole.
    std::size_t run = pos;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text, pos, run - pos);
    if (run == text.size()) break;
    pos = run;
    char32_t c = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (c >= 0x80) {
      Decoded d = decode_utf8(text, pos);
      c = d.code;
      length = d.length;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: style.write(out, c, text.substr(pos, length));
    }
    pos += length;
  }
}

void append_unicode_escape(std::string& out, char32_t code) {
  // The longest result is 13 bytes: three for the opening, eight hexadecimal digits, the brace and
  // the terminating null.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(code));
  out += buffer;
}

namespace {

void write_literal(std::string& out, char32_t code, std::string_view written) {
  if (code == 0) {
    out += "\\0";
  } else if (code < 0x20 || code == 0x7F) {
    append_unicode_escape(out, code);
  } else {
    out += written;
  }
}

}  // namespace

// With `false`, `'` and the bytes from 0x80 on stay in the plain runs, so `write_literal` is
// handed only control bytes here.
const EscapeStyle EscapeStyle::Literal{false, write_literal};

}  // namespace velkan::syntax
