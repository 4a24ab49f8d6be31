#include "core/hex.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

TEST(Hex, DigitsBothWaysAgainstTheCLibrary) {
  std::string upper, lower;
  for (unsigned v = 0; v < 16; ++v) {
    upper += vx::hex::upper(v);
    lower += vx::hex::lower(v);
    EXPECT_EQ(vx::hex::upper(v + 16 * 7), vx::hex::upper(v)) << v;  // only the low four bits count
  }
  EXPECT_EQ(upper, "0123456789ABCDEF");
  EXPECT_EQ(lower, "0123456789abcdef");
  // Every byte: a digit of either case has its value, anything else -1.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const int expected = std::isxdigit(b) ? std::stoi(std::string(1, c), nullptr, 16) : -1;
    EXPECT_EQ(vx::hex::value(c), expected) << b;
  }
}

}  // namespace
