/*
 * Decodes and encodes UTF-8, looks up character properties in sorted range tables and lower-cases
 * text. The property tests share one binary search over those tables. Lower-casing first decodes
 * the whole text into a list, since the form of a capital sigma depends on its neighbours on both
 * sides, then maps each character and encodes the result.
 */
#include "syntax/unicode.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/unicode_tables.hpp"

namespace velkan::syntax {

namespace tables = unicode_tables;

namespace unicode_tables {

// Binary search over the half-open span `lo` to `hi`. The ranges must be sorted and must not
// overlap, or a present code can be missed; an empty table gives false.
bool in_table(const tables::CodeRange* table, std::size_t size, char32_t code) {
  std::size_t lo = 0;
  std::size_t hi = size;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (code < table[mid].lo) {
      hi = mid;
    } else if (code > table[mid].hi) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace unicode_tables

using tables::in_table;

// Three outcomes: past the end gives length 0, a bad sequence gives length 1, and a valid one
// gives its full length. Consuming a single bad byte lets the caller make progress and try again
// at the next one.
Decoded decode_utf8(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {0, 0, false};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  char32_t code;
  char32_t min;
  // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only codes past
  // 0x10FFFF, so both fall to the error branch. For the bytes E2 82 AC the lead gives 0x2, then
  // the loop makes 0x82 and 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return {kInvalidChar, 1, false};
  }
  if (pos + length > text.size()) return {kInvalidChar, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kInvalidChar, 1, false};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // The minimum catches overlong forms that the lead byte does not show: E0 80 80 decodes to 0,
  // below 0x800. ED A0 80 gives the surrogate 0xD800 and is refused too.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {kInvalidChar, 1, false};
  return {code, length, true};
}

// Does no validation, so `code` must be a Unicode scalar value. For example, 0x3C3 becomes CF 83.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

namespace {

bool is_cased(char32_t code) { return in_table(tables::kCased, tables::kCased_size, code); }
bool is_case_ignorable(char32_t code) { return in_table(tables::kCaseIgnorable, tables::kCaseIgnorable_size, code); }

// Appends the lower case of `code` (not a capital sigma).
void append_lowercase(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code >= 'A' && code <= 'Z' ? code + 32 : code));
    return;
  }
  // Looked up before the runs, because a run can only yield one character and a match here must
  // win.
  for (std::size_t i = 0; i < tables::kLowercaseMulti_size; ++i) {
    if (tables::kLowercaseMulti[i].code == code) {
      out += tables::kLowercaseMulti[i].utf8;
      return;
    }
  }
  std::size_t lo = 0;
  std::size_t hi = tables::kLowercase_size;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    const tables::LowercaseRun& run = tables::kLowercase[mid];
    if (code < run.first) {
      hi = mid;
    } else if (code > run.last) {
      lo = mid + 1;
    } else {
      // Codes that fall between the strides stay as they are. In a run from 0x100 with stride 2
      // and delta 1, 0x102 becomes 0x103, while 0x103 is left alone. The sum is done in 64 bits
      // because the delta may be negative.
      if ((code - run.first) % run.stride == 0)
        code = static_cast<char32_t>(static_cast<std::int64_t>(code) + run.delta);
      break;
    }
  }
  append_utf8(out, code);
}

// Whether, from character `i` on in steps of `step` (1 or -1) and skipping
// case-ignorable characters, the first character met is cased.
bool case_ignorable_then_cased(const std::vector<Decoded>& chars, std::size_t i, std::ptrdiff_t step) {
  // A step of -1 becomes the largest `size_t`, so adding it subtracts one; going below 0 wraps to
  // a huge index and fails the loop test.
  for (; i < chars.size(); i += static_cast<std::size_t>(step)) {
    if (!is_case_ignorable(chars[i].code)) return is_cased(chars[i].code);
  }
  return false;
}

}  // namespace

bool is_xid_start(char32_t code) { return in_table(tables::kXidStart, tables::kXidStart_size, code); }
bool is_xid_continue(char32_t code) { return in_table(tables::kXidContinue, tables::kXidContinue_size, code); }

bool is_blank(char32_t code) {
  switch (code) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
  }
}

std::string to_lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Characters with their lengths, so that invalid bytes pass through.
  std::vector<Decoded> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    Decoded d = decode_utf8(text, pos);
    if (!d.valid) d.code = kInvalidChar;
    chars.push_back(d);
    pos += d.length;
  }
  // Byte offset of `chars[i]` in `text`. The loop header adds the length before it advances `i`;
  // the other order would add the next character's length.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chars.size(); pos += chars[i].length, ++i) {
    char32_t code = chars[i].code;
    // A genuine U+FFFD in the text has this code as well; copying its source bytes gives the same
    // result as encoding it again.
    if (code == kInvalidChar) {
      out += text.substr(pos, chars[i].length);
    } else if (code == 0x03A3) {
      // A capital sigma at the end of a word becomes the final form. Going
      // back from the first character wraps past the end, which ends the scan.
      bool final = case_ignorable_then_cased(chars, i - 1, -1) && !case_ignorable_then_cased(chars, i + 1, 1);
      // The final form needs a cased character before and none after, so a sigma standing alone
      // gets the ordinary 0x03C3.
      append_utf8(out, final ? 0x03C2 : 0x03C3);
    } else {
      append_lowercase(out, code);
    }
  }
  return out;
}

}  // namespace velkan::syntax
