// What the Rust side of the bridge asks of the core, through the C ABI,
// before it makes an identifier. (Its punctuation check is tested on the
// Rust side against `velkan_is_punct`.)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "bridge/c_abi.h"

namespace {

TEST(BridgeTokenChecks, Identifiers) {
  struct Case {
    const char* text;  // null: no text
    std::size_t len;
    std::int32_t raw;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"x", 1, 0, 1},
      {"x", 1, 1, 1},
      {"self", 4, 0, 1},
      {"self", 4, 1, 0},
      {"_", 1, 1, 0},
      {"a b", 1, 0, 1},  // only `len` bytes are read
      {"a b", 3, 0, 0},
      {"", 0, 0, 0},
      {nullptr, 0, 0, 0},
      {nullptr, 3, 0, 0},
      {"\xe2\xb8\xaf", 3, 0, 0},  // U+2E2F
      {"\xc3\xa9", 2, 0, 1},
      {"\xc3\xa9", 1, 0, 0},  // cut inside a character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(velkan_is_identifier(c.text, c.len, c.raw), c.expected)
        << (c.text ? c.text : "(null)") << " " << c.len << " raw " << c.raw;
  }
}

}  // namespace
