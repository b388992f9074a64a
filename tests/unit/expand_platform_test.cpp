// The operating-system side of velkan-expand that can be checked anywhere:
// which handles count as a console, and the text a console is given.
#include <gtest/gtest.h>

#include <string>

#include "platform.hpp"

namespace velkan::expand {
namespace {

TEST(ExpandPlatform, OnlyACharacterDeviceWithAConsoleModeIsAConsole) {
  struct Case {
    bool character_device;
    bool has_console_mode;
    StreamKind kind;
  };
  const Case cases[] = {
      {true, true, StreamKind::Console},  // a console window
      {true, false, StreamKind::Bytes},   // NUL, a serial port
      {false, false, StreamKind::Bytes},  // a file or a pipe
      {false, true, StreamKind::Bytes},   // never a console without a device
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stream_kind(c.character_device, c.has_console_mode), c.kind)
        << c.character_device << " " << c.has_console_mode;
  }
}

TEST(ExpandPlatform, Utf16OfWhatTheToolWrites) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {"fn main() {}\n", u"fn main() {}\n"},
      {"let größe = \"héllo\";", u"let größe = \"héllo\";"},
      {"変数 → ж", u"変数 → ж"},
      {"😀x", u"\xD83D\xDE00x"},                                           // a surrogate pair
      {"\xED\xA0\x80.rs", std::u16string(1, char16_t{0xD800}) + u".rs"},  // a lone surrogate of a file name
      {"a\xFF"
       "b",
       u"a\xFFFD"
       "b"},  // a byte that is not UTF-8
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf16_from_utf8(in), out) << in;
}

TEST(ExpandPlatform, ACharacterCutOffAtTheEndWaits) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\xC3", 1},  // the first of two bytes of é
      {"a\xC3\xA9", 3},
      {"\xE5\xA4", 0},  // two of the three bytes of 変
      {"x\xE5\xA4\x89", 4},
      {"x\xF0\x9F\x98", 1},  // three of the four bytes of 😀
      {"x\xF0\x9F\x98\x80", 5},
      {"x\x80", 2},  // a stray continuation byte waits for nothing
      {"x\xFF", 2},
  };
  for (const auto& [in, length] : cases) EXPECT_EQ(complete_utf8_length(in), length) << in;
}

}  // namespace
}  // namespace velkan::expand
