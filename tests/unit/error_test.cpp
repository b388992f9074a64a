#include <gtest/gtest.h>

#include <utility>

#include "syntax/error.hpp"

namespace velkan::syntax {
namespace {

Result<int> made(bool ok) {
  if (ok) return 1;
  return SyntaxError("no", Span::call_site());
}

TEST(Result, ReadAfterACheck) {
  Result<int> value = made(true);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value.value(), 1);
  Result<int> error = made(false);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().messages()[0].text, "no");
}

#ifndef NDEBUG
// As with LLVM's `Expected`, a read that no check came before stops a build
// with assertions (the sanitizer build), even when the value is there.
TEST(ResultDeathTest, ReadWithoutACheckFails) {
  EXPECT_DEATH((void)made(true).value(), "must be checked");
  EXPECT_DEATH((void)made(false).error(), "must be checked");
  EXPECT_DEATH(
      {
        Result<int> checked = made(true);
        (void)checked.ok();
        Result<int> moved = std::move(checked);
        (void)moved.take();
      },
      "must be checked");
  EXPECT_DEATH(
      {
        Result<int> error = made(false);
        if (!error) (void)error.value();
      },
      "wrong side");
}
#endif

}  // namespace
}  // namespace velkan::syntax
