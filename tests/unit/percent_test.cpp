/*
 * Tests percent_decode and percent_encode. Decoding is lenient: a malformed escape stays as
 * literal text, '+' stays '+', and each escape is decoded only once. The decoded bytes are then
 * checked as UTF-8, and a failure carries those bytes plus a detail string telling where validity
 * ends. Encoding keeps letters, digits and -._~ and writes every other byte as %XX in uppercase
 * hex, so a round trip gives back the input.
 */
#include "core/channel/percent.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

TEST(PercentDecode, LenientEscapesAndUtf8) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"method%3DkeepAlive", "method=keepAlive"},
      {"%41", "A"},
      {"%c3%a9", "\xc3\xa9"},
      {"%C3%A9", "\xc3\xa9"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"%", "%"},
      {"a%", "a%"},
      {"%%41", "%A"},     // the second "%" starts an escape of its own
      {"%4%41", "%4A"},   // so does the byte after the first digit
      {"%g%41", "%gA"},
      {"a+b", "a+b"},     // never a space
      {"%00", "\0"s},     // NUL is valid UTF-8
      {"%2541", "%41"},   // decoded once, not twice
      {"", ""},
      {"plain", "plain"},
      // Without any "%" the text is not checked at all.
      {"\xff", "\xff"},
  };
  for (const auto& c : cases) {
    const auto r = vx::channel::percent_decode(c.in);
    ASSERT_TRUE(r.ok()) << c.in;
    EXPECT_EQ(r.value(), c.out) << c.in;
  }
}

// valid_up_to counts the valid bytes before the fault; error_len None means the input ended inside
// a sequence, as with a lone 0xC3 lead byte, while Some(1) marks one byte that cannot start or
// continue one.
TEST(PercentDecode, InvalidUtf8KeepsTheBytesAndWhereTheyGoWrong) {
  struct Case {
    std::string in;
    std::string bytes;
    std::string detail;
  } cases[] = {
      {"%ff", "\xff",
       "FromUtf8Error { bytes: [255], error: Utf8Error { valid_up_to: 0, error_len: Some(1) } }"},
      {"%C3", "\xc3",
       "FromUtf8Error { bytes: [195], error: Utf8Error { valid_up_to: 0, error_len: None } }"},
      {"a%C3%28", "a\xc3(",
       "FromUtf8Error { bytes: [97, 195, 40], error: Utf8Error { valid_up_to: 1, error_len: Some(1) } }"},
      // A raw high byte next to an escape is checked as well.
      {"\xe9%41", "\xe9" "A",
       "FromUtf8Error { bytes: [233, 65], error: Utf8Error { valid_up_to: 0, error_len: Some(1) } }"},
  };
  for (const auto& c : cases) {
    const auto r = vx::channel::percent_decode(c.in);
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error().bytes, c.bytes) << c.in;
    EXPECT_EQ(vx::channel::detail(r.error()), c.detail) << c.in;
  }
}

TEST(PercentEncode, UnreservedStayOthersUppercaseHex) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a b", "a%20b"},
      {"x+y/z", "x%2By%2Fz"},
      {"\xc3\xa9", "%C3%A9"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"", ""},
      {"\0"s, "%00"},
      {"\x7f\xff", "%7F%FF"},
      {"%&=", "%25%26%3D"},
      {"U4EMKPQEJNPP28RI", "U4EMKPQEJNPP28RI"},
  };
  for (const auto& c : cases) EXPECT_EQ(vx::channel::percent_encode(c.in), c.out) << c.in;
}

// Checks each single ASCII byte, then one mixed string with backslashes, reserved characters, a
// literal '%' and multi-byte UTF-8, where the decoder's UTF-8 check must pass.
TEST(PercentEncode, EveryByteDecodesBackToItself) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string one(1, static_cast<char>(b));
    const auto r = vx::channel::percent_decode(vx::channel::percent_encode(one));
    ASSERT_TRUE(r.ok()) << b;
    EXPECT_EQ(r.value(), one) << b;
  }
  const std::string text = "C:\\Users\\\xe5\xbc\xa0\\a b&c=d%\xf0\x9f\x98\x80";
  const auto r = vx::channel::percent_decode(vx::channel::percent_encode(text));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), text);
}

}  // namespace
