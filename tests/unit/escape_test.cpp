/*
 * Holds the reading and the writing of escapes to tables of cases, then joins the two. digit_value
 * and unescape turn text into values, and append_escaped turns a value into text in the style it
 * is given. The closing test sends values out through string_literal and back through
 * classify_literal.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/builder.hpp"
#include "syntax/escape.hpp"
#include "syntax/lit.hpp"
#include "text/text_helpers.hpp"

namespace velkan::syntax {
namespace {

using namespace std::string_literals;

TEST(Escape, DigitValues) {
  struct Case {
    char32_t c;
    int value;
  };
  // 16 means "no digit": it is one above the largest hex digit, so a check against a base up to 16
  // rejects it. `/`, `:`, `@` and the backquote sit just outside the ASCII ranges.
  const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},   {'g', 16},   {'G', 16},
                        {'/', 16}, {':', 16}, {'@', 16}, {'`', 16}, {'_', 16}, {0x660, 16}, {0xFF10, 16}};
  for (const Case& c : cases) EXPECT_EQ(digit_value(c.c), c.value) << static_cast<unsigned>(c.c);
}

TEST(Escape, Unescape) {
  struct Case {
    std::string body;
    std::string value;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {R"(a\nb\rc\td)", "a\nb\rc\td"},
      {R"(\\ \' \")", "\\ ' \""},
      {R"(\0)", "\0"s},
      {R"(\x41\x7f)", "A\x7f"},
      {R"(\xff)", "\xff"},
      {R"(\u{41}\u{e9}\u{1F600})", "A\xc3\xa9\xf0\x9f\x98\x80"},
      {R"(\u{1_F6_00})", "\xf0\x9f\x98\x80"},
      {"a\\\n   \t b", "ab"},
      {"a\\\n\n  b", "ab"},
      {R"(\q)", R"(\q)"},
      {"a\\", "a\\"},
      {"\xc3\xa9", "\xc3\xa9"},
  };
  for (const Case& c : cases) EXPECT_EQ(unescape(c.body), c.value) << c.body;
}

TEST(Escape, EachStyle) {
  struct Case {
    std::string text;
    const char* literal;
    const char* debug;
    const char* json;
  };
  const Case cases[] = {
      {"a\"b", R"(a\"b)", R"(a\"b)", R"(a\"b)"},
      {"\\", R"(\\)", R"(\\)", R"(\\)"},
      {"\n\r\t", R"(\n\r\t)", R"(\n\r\t)", R"(\n\r\t)"},
      {"\0"s, R"(\0)", R"(\0)", R"(\u0000)"},
      {"'", "'", R"(\')", "'"},
      {"\b\f", R"(\u{8}\u{c})", R"(\u{8}\u{c})", R"(\b\f)"},
      {"\x1b\x7f", R"(\u{1b}\u{7f})", R"(\u{1b}\u{7f})", R"(\u001b\u007f)"},
      {"\xc3\xa9", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
      // U+0301, a grapheme extender, and U+200B, not printable.
      {"e\xcc\x81", "e\xcc\x81", R"(e\u{301})", "e\xcc\x81"},
      {"\xe2\x80\x8b", "\xe2\x80\x8b", R"(\u{200b})", "\xe2\x80\x8b"},
      // A byte that is no UTF-8 passes through every style.
      {"\xff", "\xff", "\xff", "\xff"},
  };
  for (const Case& c : cases) {
    std::string literal, debug, json;
    append_escaped(literal, c.text, EscapeStyle::Literal);
    append_escaped(debug, c.text, kDebugEscape);
    append_escaped(json, c.text, kJsonEscape);
    EXPECT_EQ(literal, c.literal) << c.text;
    EXPECT_EQ(debug, c.debug) << c.text;
    EXPECT_EQ(json, c.json) << c.text;
  }
}

// What the builder writes into a literal, the literal reader gives back.
TEST(Escape, StringLiteralsReadBackTheirValue) {
  // The `s` suffix keeps the leading NUL, where a plain C string would end at once. The last value
  // is a backslash followed by `u{41}` and must not come back as `A`.
  const std::string values[] = {"",       "plain", "a\"b\\c", "\0\x01\x1f\x7f"s, "\n\r\t'", "\xc3\xa9\xf0\x9f\x98\x80",
                                "\\u{41}"};
  for (const std::string& value : values) {
    Lit lit = classify_literal(string_literal(value, Span::call_site()));
    ASSERT_EQ(lit.kind, LitKind::Str) << value;
    EXPECT_EQ(lit.str_value(), value);
  }
}

}  // namespace
}  // namespace velkan::syntax
