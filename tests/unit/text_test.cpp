#include "core/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/render.hpp"
#include "mslnk/link_target.hpp"

namespace {

TEST(Text, Utf16ToUtf8ReplacesEveryUnpairedSurrogate) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"D:\\x", "D:\\x"},
      {u"\u00e9", "\xc3\xa9"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},                  // pair
      {std::u16string{0xD800}, "\xef\xbf\xbd"},              // lone high at end
      {std::u16string{0xDC00, u'a'}, "\xef\xbf\xbd" "a"},    // lone low
      {std::u16string{0xD800, 0xD800, 0xDC00}, "\xef\xbf\xbd\xf0\x90\x80\x80"},
      {std::u16string{0xDBFF, u'x'}, "\xef\xbf\xbdx"},
  };
  for (const auto& c : cases) EXPECT_EQ(vx::utf16_to_utf8(c.in), c.out);
}

TEST(Text, Utf8ToUtf16RoundTripsEveryPlane) {
  const std::string s = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  const std::u16string u = vx::utf8_to_utf16(s);
  EXPECT_EQ(u, (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(vx::utf16_to_utf8(u), s);
  EXPECT_EQ(vx::utf8_to_utf16(std::string("a\0b", 3)), (std::u16string{u'a', 0, u'b'}));
}

TEST(Utf8, FirstErrorPositionAndLength) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> valid_up_to;  // none: valid
    std::optional<std::size_t> error_len;
  } cases[] = {
      {"", {}, {}},
      {"plain", {}, {}},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {}, {}},
      {"\xed\x9f\xbf\xee\x80\x80", {}, {}},    // U+D7FF, U+E000: around the surrogates
      {"\xf4\x8f\xbf\xbf", {}, {}},            // U+10FFFF
      {"\x80", 0, 1},                          // continuation without a lead
      {"a\xbf", 1, 1},
      {"\xc0\x80", 0, 1},                      // overlong forms
      {"\xc1\xbf", 0, 1},
      {"\xe0\x9f\xbf", 0, 1},
      {"\xf0\x8f\xbf\xbf", 0, 1},
      {"\xed\xa0\x80", 0, 1},                  // surrogate U+D800
      {"\xf4\x90\x80\x80", 0, 1},              // above U+10FFFF
      {"\xf5\x80\x80\x80", 0, 1},
      {"\xff", 0, 1},
      {"\xc2\x41", 0, 1},
      {"\xe2\x82\x41", 0, 2},
      {"\xf0\x9f\x98\x41", 0, 3},
      {"\xe2\x82\xac\xe2\x28\xa1", 3, 1},
      {"a\xc2", 1, {}},                        // the bytes end inside a sequence
      {"ab\xc3\xa9\xe2\x82", 4, {}},
      {"\xf0\x9f\x98", 0, {}},
      {"\xe2\x82\x41\xc2", 0, 2},              // the first error wins
  };
  for (const auto& c : cases) {
    const auto err = vx::find_utf8_error(c.bytes);
    ASSERT_EQ(err.has_value(), c.valid_up_to.has_value()) << testing::PrintToString(c.bytes);
    if (!err) continue;
    EXPECT_EQ(err->valid_up_to, *c.valid_up_to) << testing::PrintToString(c.bytes);
    EXPECT_EQ(err->error_len, c.error_len) << testing::PrintToString(c.bytes);
  }
}

// The bytes in a heap block of exactly their size, so that a read one byte
// past the end is caught by the address sanitizer (a std::string would
// hide it behind its terminating NUL).
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view bytes)
      : data_(std::make_unique<char[]>(bytes.size())), size_(bytes.size()) {
    bytes.copy(data_.get(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

TEST(Utf8, EachStepOfTheWalk) {
  using S = vx::Utf8Status;
  struct Step {
    char32_t scalar;
    std::size_t length;
    S status;
  };
  const struct Case {
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      {"a", {{U'a', 1, S::valid}}},
      {"\xc3\xa9", {{U'\u00e9', 2, S::valid}}},
      {"\xe2\x82\xac", {{U'\u20ac', 3, S::valid}}},
      {"\xf0\x9f\x98\x80", {{U'\U0001F600', 4, S::valid}}},
      {"\xf4\x8f\xbf\xbf", {{U'\U0010FFFF', 4, S::valid}}},
      // Cut by the end of the text: the bytes that are there, nothing more.
      {"\xcb", {{0xFFFD, 1, S::truncated}}},
      {"\xf4", {{0xFFFD, 1, S::truncated}}},
      {"\xe2\x82", {{0xFFFD, 2, S::truncated}}},
      {"\xf0\x9f\x98", {{0xFFFD, 3, S::truncated}}},
      {"C:\\a\\\xc3",
       {{U'C', 1, S::valid}, {U':', 1, S::valid}, {U'\\', 1, S::valid}, {U'a', 1, S::valid},
        {U'\\', 1, S::valid}, {0xFFFD, 1, S::truncated}}},
      // Broken: the maximal prefix is taken and the walk goes on after it.
      {"\x80z", {{0xFFFD, 1, S::invalid}, {U'z', 1, S::valid}}},
      {"\xc0\x80", {{0xFFFD, 1, S::invalid}, {0xFFFD, 1, S::invalid}}},
      {"\xed\xa0\x80", {{0xFFFD, 1, S::invalid}, {0xFFFD, 1, S::invalid}, {0xFFFD, 1, S::invalid}}},
      {"\xe2\x82\x41", {{0xFFFD, 2, S::invalid}, {U'A', 1, S::valid}}},
      {"\xf0\x9f\x98\x41", {{0xFFFD, 3, S::invalid}, {U'A', 1, S::valid}}},
      {"\xf4\x90", {{0xFFFD, 1, S::invalid}, {0xFFFD, 1, S::invalid}}},
  };
  for (const Case& c : cases) {
    const ExactBytes bytes(c.bytes);
    const std::string_view text = bytes.view();
    std::size_t pos = 0;
    for (const Step& want : c.steps) {
      ASSERT_LT(pos, text.size()) << testing::PrintToString(c.bytes);
      const vx::Utf8Step got = vx::decode_utf8(text, pos);
      EXPECT_EQ(got.scalar, want.scalar) << testing::PrintToString(c.bytes) << " at " << pos;
      EXPECT_EQ(got.length, want.length) << testing::PrintToString(c.bytes) << " at " << pos;
      EXPECT_EQ(got.status, want.status) << testing::PrintToString(c.bytes) << " at " << pos;
      pos += got.length;
    }
    EXPECT_EQ(pos, text.size()) << testing::PrintToString(c.bytes);
  }
}

// Texts that end inside a multi-byte sequence, through every consumer of the
// walker: each cut sequence is one U+FFFD and nothing is read past the end.
TEST(Utf8, TextsCutInsideASequence) {
  const std::string fffd = "\xef\xbf\xbd";
  const struct Case {
    std::string bytes;
    std::string quoted;
    std::u16string utf16;
  } cases[] = {
      {"\xcb", "\"" + fffd + "\"", u"\uFFFD"},
      {"\xf4", "\"" + fffd + "\"", u"\uFFFD"},
      {"C:\\a\\\xc3", "\"C:\\\\a\\\\" + fffd + "\"", u"C:\\a\\\uFFFD"},
      {"x\xe2\x82", "\"x" + fffd + "\"", u"x\uFFFD"},
  };
  for (const Case& c : cases) {
    const ExactBytes bytes(c.bytes);
    EXPECT_EQ(vx::render::quote(bytes.view()), c.quoted) << testing::PrintToString(c.bytes);
    EXPECT_EQ(vx::utf8_to_utf16(bytes.view()), c.utf16) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(vx::find_utf8_error(bytes.view()).has_value()) << testing::PrintToString(c.bytes);
  }

  // The ID list names the cut name by its UTF-16 form, U+FFFD: a wide file
  // entry (type 0x36) whose name units are FD FF.
  for (const std::string path : {"C:\\\xcb", "C:\\\xf4", "C:\\a\\\xc3"}) {
    const ExactBytes bytes(path);
    const auto list = mslnk::LinkTargetIDList::from_path(bytes.view());
    ASSERT_TRUE(list.ok()) << testing::PrintToString(path);
    const auto last = list.value().items().back().bytes();
    ASSERT_EQ(last.size(), 14u + 4 + 28) << testing::PrintToString(path);
    EXPECT_EQ(last[2], 0x36);
    EXPECT_EQ(last[14], 0xFD);
    EXPECT_EQ(last[15], 0xFF);
    EXPECT_EQ(last[16], 0x00);
    EXPECT_EQ(last[17], 0x00);
  }
}

TEST(Utf16, UnpairedSurrogates) {
  const struct {
    std::u16string text;
    bool unpaired;
  } cases[] = {
      {u"", false},
      {u"plain", false},
      {u"\U0001F600", false},
      {std::u16string{0xD800}, true},
      {std::u16string{0xDC00, u'a'}, true},
      {std::u16string{u'a', 0xD800, u'b'}, true},
      {std::u16string{0xD800, 0xD800, 0xDC00}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(vx::has_unpaired_surrogate(c.text), c.unpaired);
}

TEST(Ascii, OnlyBytesBelow0x80) {
  EXPECT_TRUE(vx::is_ascii(""));
  EXPECT_TRUE(vx::is_ascii("b.txt\x7f"));
  EXPECT_FALSE(vx::is_ascii("\xc3\xa9"));
  EXPECT_FALSE(vx::is_ascii("a\x80"));
}

}  // namespace
