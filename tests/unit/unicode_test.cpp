#include <gtest/gtest.h>

#include "syntax/unicode.hpp"
#include "text/text_helpers.hpp"

namespace velkan::syntax {
namespace {

TEST(Unicode, IdentifierCharacters) {
  EXPECT_TRUE(is_xid_start(U'é'));
  EXPECT_TRUE(is_xid_start(U'ж'));
  EXPECT_TRUE(is_xid_start(U'中'));
  EXPECT_FALSE(is_xid_start(U'_'));
  EXPECT_FALSE(is_xid_start(U'1'));
  EXPECT_FALSE(is_xid_start(0x0301));  // combining acute accent
  EXPECT_TRUE(is_xid_continue(0x0301));
  EXPECT_TRUE(is_xid_continue(U'_'));
  EXPECT_TRUE(is_xid_continue(U'٣'));
  EXPECT_FALSE(is_xid_continue(U'€'));
  EXPECT_FALSE(is_xid_continue(0x1F600));  // emoji
}

TEST(Unicode, LowercaseAsTheLanguageDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"Flavor", "flavor"},
      {"WORKER_THREADS", "worker_threads"},
      {"ÉCOLE", "école"},
      {"İ", "i\xcc\x87"},  // one character to two
      {"ΣΑΣ", "σας"},      // final sigma at the end of a word
      {"Σ", "σ"},          // a lone sigma is not final
      {"ΑΣ'Α", "ασ'α"},    // a case-ignorable apostrophe does not end the word
      {"ΑΣ.", "ας."},
      {"ǅ", "ǆ"},  // title case
      {"Ⅻ", "ⅻ"},  // letter-like numbers
      {"\xff"
       "A",
       "\xff"
       "a"},  // invalid bytes pass through
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_lowercase(in), out) << in;
}

TEST(Unicode, Utf8) {
  EXPECT_TRUE(is_valid_utf8("añ中😀"));
  EXPECT_FALSE(is_valid_utf8("\xc0\x80"));      // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xe4\xb8"));      // cut short
  EXPECT_EQ(count_chars("añ中😀"), 4u);
  std::string out;
  append_utf8(out, 0x1F600);
  EXPECT_EQ(out, "😀");
}

}  // namespace
}  // namespace velkan::syntax
