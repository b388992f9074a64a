/*
 * Checks and counts UTF-8 text and supplies two escape styles, each pairing a flag with a callback
 * that appends one character to the output, either escaped or as the `written` text it was handed.
 */
#include "text/text_helpers.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "syntax/escape.hpp"
#include "syntax/unicode.hpp"
#include "syntax/unicode_tables.hpp"
#include "text/unicode_text_tables.hpp"

namespace velkan::syntax {

namespace tables = unicode_tables;

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_utf8(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  // Counts the bytes that are not continuation bytes (10xxxxxx): C3 A9 adds 1 for C3 and 0 for A9.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool is_debug_escaped(char32_t code) {
  return tables::in_table(tables::kDebugEscaped, tables::kDebugEscaped_size, code) ||
         tables::in_table(tables::kGraphemeExtend, tables::kGraphemeExtend_size, code);
}

namespace {

void write_debug(std::string& out, char32_t code, std::string_view written) {
  if (code == 0) {
    // Tested ahead of the tables, so code 0 gets the short form whatever they hold.
    out += "\\0";
  } else if (code == '\'') {
    out += "\\'";
  } else if (is_debug_escaped(code)) {
    append_unicode_escape(out, code);
  } else {
    out += written;
  }
}

void write_json(std::string& out, char32_t code, std::string_view written) {
  if (code == '\b') {
    out += "\\b";
  } else if (code == '\f') {
    out += "\\f";
  } else if (code < 0x20 || code == 0x7F) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(code));
    out += buffer;
  } else {
    out += written;
  }
}

}  // namespace

const EscapeStyle kDebugEscape{true, write_debug};
const EscapeStyle kJsonEscape{false, write_json};

}  // namespace velkan::syntax
