/*
 * Checks that ShellLink builds a shortcut from a source path, target metadata and the final path
 * on disk, and serialises it byte for byte. from_metadata takes the ID list and working directory
 * from the source text as typed, and takes the relative path's name from the final path. The
 * setters keep the LinkFlags string bits in step with the strings held. to_bytes writes the
 * 76-byte header, the ID list and then the string entries, and refuses what the format cannot
 * hold. The logging test installs a process-wide sink and removes it afterwards, so later tests
 * start with none.
 */
#include "mslnk/shell_link.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mslnk/log.hpp"
#include "mslnk/paths.hpp"
#include "mslnk/texts.hpp"
#include "mslnk_testutil.hpp"

namespace {

using mslnk::ShellLink;
using mslnk::TargetMetadata;
using mslnk_test::hex;

// A 12-byte file and a directory; the second value is the size, which FileSizeKeepsTheLow32Bits
// shows going into the header's file_size.
constexpr TargetMetadata FILE_OF_12{false, 12};
constexpr TargetMetadata DIRECTORY{true, 0};

// On failure this records a non-fatal failure with the source and the error message, then returns
// a default ShellLink so the test goes on to its other checks instead of stopping.
ShellLink must_build(std::string_view source, TargetMetadata md, std::u16string_view final_path) {
  auto r = ShellLink::from_metadata(source, md, final_path);
  EXPECT_TRUE(r.ok()) << source << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : ShellLink{};
}

// Same pattern for to_bytes: on failure an empty vector comes back, which then fails any byte
// comparison.
std::vector<std::uint8_t> must_serialise(const ShellLink& link) {
  auto r = link.to_bytes();
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : std::vector<std::uint8_t>{};
}

// Reads the little-endian 16-bit value at `at`.
unsigned u16_at(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }

TEST(ShellLink, WorkedExampleFileIs251Bytes) {
  const ShellLink link = must_build("C:\\a\\b.txt", FILE_OF_12, u"\\\\?\\C:\\a\\b.txt");
  // 0x99 is 0x80 (IsUnicode) + 0x10 (working dir) + 0x08 (relative path) + 0x01 (ID list), the
  // same bit values the string-bit tests below rely on.
  EXPECT_EQ(link.link_flags(), 0x99u);
  // The relative path names the file beside the working directory, hence the ./ before the last
  // name.
  EXPECT_EQ(link.relative_path(), "./b.txt");
  EXPECT_EQ(link.working_dir(), "C:\\a");
  EXPECT_EQ(must_serialise(link), mslnk_test::WORKED_EXAMPLE);
}

// What a shortcut may replace: its first 20 bytes are those of every
// shortcut, whatever follows; anything shorter or different is no shortcut.
TEST(ShellLink, ShellLinkStartIsTheHeaderSizeAndTheClsid) {
  const std::vector<std::uint8_t>& example = mslnk_test::WORKED_EXAMPLE;
  const std::string whole(example.begin(), example.end());
  EXPECT_TRUE(mslnk::is_shell_link_start(whole));
  // Exactly SHELL_LINK_START_SIZE bytes are enough; what follows them is never looked at.
  EXPECT_TRUE(mslnk::is_shell_link_start(whole.substr(0, mslnk::SHELL_LINK_START_SIZE)));
  const std::string directory_link = [] {
    const auto b = must_serialise(must_build("C:\\a", DIRECTORY, u"\\\\?\\C:\\a"));
    return std::string(b.begin(), b.end());
  }();
  EXPECT_TRUE(mslnk::is_shell_link_start(directory_link));

  // One byte short is refused, as are an empty text and text of another format.
  EXPECT_FALSE(mslnk::is_shell_link_start(whole.substr(0, mslnk::SHELL_LINK_START_SIZE - 1)));
  EXPECT_FALSE(mslnk::is_shell_link_start(""));
  EXPECT_FALSE(mslnk::is_shell_link_start("PK\x03\x04 an archive, not a shortcut"));
  // Flipping the low bit of each of the first 20 bytes in turn shows that every one of them is
  // checked, not just a prefix.
  for (std::size_t at = 0; at < mslnk::SHELL_LINK_START_SIZE; ++at) {
    std::string changed = whole;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(mslnk::is_shell_link_start(changed)) << "byte " << at << " changed";
  }
}

TEST(ShellLink, DirectoryIsNamedByItsIDList) {
  const ShellLink link = must_build("C:\\a\\b", DIRECTORY, u"\\\\?\\C:\\a\\b");
  // 0x81 is IsUnicode and the ID list only; a directory gets neither relative path nor working
  // dir, so bits 0x08 and 0x10 stay clear.
  EXPECT_EQ(link.link_flags(), 0x81u);
  // 0x10 is the directory file attribute in the header.
  EXPECT_EQ(link.header().file_attributes, 0x10u);
  EXPECT_FALSE(link.relative_path() || link.working_dir());
  const std::vector<std::uint8_t> bytes = must_serialise(link);
  EXPECT_EQ(bytes, mslnk_test::DIRECTORY_EXAMPLE);
  // Nothing follows the ID list: 76 header bytes, the 2-byte list size read at offset 76, then
  // that many list bytes, with no string entries.
  EXPECT_EQ(bytes.size(), 76u + 2u + u16_at(bytes, 76));

  // The list follows the text as received, with the last name a directory
  // item whatever it looks like; the final path is not used.
  for (const char* source : {"C:\\a\\b\\", "C:/a/b", "C:\\a\\.\\b"})
    EXPECT_EQ(must_serialise(must_build(source, DIRECTORY, u"\\\\?\\C:\\x")),
              mslnk_test::DIRECTORY_EXAMPLE)
        << source;
  // A dotted name still becomes a directory item when the metadata says directory; the item kind
  // comes from the metadata, not from how the name looks.
  const ShellLink dotted = must_build("C:\\a\\b.txt", DIRECTORY, u"\\\\?\\C:\\a\\b.txt");
  const auto& items = dotted.link_target_id_list().items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items.back().data()[0], 0x31);  // a directory item, ASCII name
  EXPECT_EQ(items.back().data()[10], 0x10); // directory attribute
}

TEST(ShellLink, NamesComeFromDiskAndTheWorkingDirFromTheText) {
  struct Case {
    const char* source;
    std::u16string final_path;
    const char* relative_path;
    const char* working_dir;
  } cases[] = {
      // Typed in another case than the name on disk.
      {"C:\\A\\B.TXT", u"\\\\?\\C:\\a\\b.txt", "./b.txt", "C:\\A"},
      // A symbolic link to a file named differently elsewhere.
      {"C:\\d\\link.txt", u"\\\\?\\C:\\e\\real.txt", "./real.txt", "C:\\d"},
      // Below the drive root the working dir keeps its separator.
      {"C:\\b.txt", u"\\\\?\\C:\\b.txt", "./b.txt", "C:\\"},
      {"C:/a/b.txt", u"\\\\?\\C:\\a\\b.txt", "./b.txt", "C:/a"},
      {"C:\\a\\.\\b.txt", u"\\\\?\\C:\\a\\b.txt", "./b.txt", "C:\\a"},
      {"C:\\a\\..\\b.txt", u"\\\\?\\C:\\b.txt", "./b.txt", "C:\\a\\.."},
      {"C:\\x\\\xf0\x9f\x98\x80", u"\\\\?\\C:\\x\\\U0001F600", "./\xf0\x9f\x98\x80", "C:\\x"},
  };
  // Each case checks the two strings, then that the link's ID list encodes to the same bytes as a
  // list made straight from the source text. With C:\a\..\b.txt the working dir keeps the .. as
  // typed, while the relative path takes b.txt from disk.
  for (const auto& c : cases) {
    const ShellLink link = must_build(c.source, FILE_OF_12, c.final_path);
    EXPECT_EQ(link.relative_path(), c.relative_path) << c.source;
    EXPECT_EQ(link.working_dir(), c.working_dir) << c.source;
    // The ID list always follows the text as received.
    auto list = mslnk::LinkTargetIDList::from_path(c.source);
    ASSERT_TRUE(list.ok());
    std::vector<std::uint8_t> want, got;
    list.value().encode(want);
    link.link_target_id_list().encode(got);
    EXPECT_EQ(got, want) << c.source;
  }
}

TEST(ShellLink, FileSizeKeepsTheLow32Bits) {
  const ShellLink link = must_build("C:\\a\\b.txt", {false, (std::uint64_t{1} << 32) + 12},
                                    u"\\\\?\\C:\\a\\b.txt");
  // 2^32 + 12 bytes: the 32-bit header field keeps 12, the size modulo 2^32, instead of refusing
  // the link.
  EXPECT_EQ(link.header().file_size, 12u);
}

TEST(ShellLink, ConstructionRefusesWhatTheLinkCannotName) {
  struct Case {
    const char* source;
    TargetMetadata md;
    std::u16string final_path;
  } cases[] = {
      {"C:\\", DIRECTORY, u"\\\\?\\C:\\"},  // no parent, even for a directory
      {"a\\b.txt", FILE_OF_12, u"\\\\?\\C:\\a\\b.txt"},
      {"\\\\srv\\share\\b.txt", FILE_OF_12, u"\\\\?\\UNC\\srv\\share\\b.txt"},
      {"C:\\a\\b.txt", FILE_OF_12, u"\\\\?\\C:\\a\\" + std::u16string{0xDC00}},
  };
  // Each is refused with kind io: a drive root with no parent, a relative source, a UNC share, and
  // a final path whose last name holds a lone low surrogate.
  for (const auto& c : cases) {
    const auto r = ShellLink::from_metadata(c.source, c.md, c.final_path);
    ASSERT_FALSE(r.ok()) << c.source;
    EXPECT_EQ(r.error().kind, "io");
  }
}

TEST(ShellLink, StringBitsFollowTheStrings) {
  ShellLink link;
  // A fresh link holds no strings, so only 0x80 (IsUnicode) is set.
  EXPECT_EQ(link.link_flags(), 0x80u);
  link.set_working_dir("C:\\a");
  // An empty argument string still counts as held and sets 0x20.
  link.set_arguments("");
  EXPECT_EQ(link.link_flags(), 0x80u | 0x10u | 0x20u);
  link.set_working_dir(std::nullopt);
  EXPECT_EQ(link.link_flags(), 0x80u | 0x20u);
  EXPECT_FALSE(link.working_dir().has_value());
  // set_link_flags cannot claim a string that is absent, nor drop one held.
  link.set_link_flags(0x0000007F & ~0x20u & ~0x02u);
  EXPECT_EQ(link.link_flags(), 0x01u | 0x20u);
}

TEST(ShellLink, StringDataEntries) {
  struct Case {
    const char* text;
    std::vector<std::uint8_t> entry;
  } cases[] = {
      {"", hex("00 00")},
      {"C:\\a", hex("04 00 43 00 3a 00 5c 00 61 00")},
      // A character beyond the Basic Multilingual Plane counts two.
      {"\xf0\x9f\x98\x80", hex("02 00 3d d8 00 de")},
      {"\xc3\xa9", hex("01 00 e9 00")},
  };
  // Only the working dir is set, so there is no ID list and the single entry starts right after
  // the 76-byte header: a 16-bit count of UTF-16 units, then the units little-endian, so the emoji
  // gives count 2 and units D83D, DE00.
  for (const auto& c : cases) {
    ShellLink link;
    link.set_working_dir(c.text);
    const auto bytes = must_serialise(link);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 76, bytes.end()), c.entry) << c.text;
  }
}

TEST(ShellLink, StringsFollowTheHeaderAndListInFileOrder) {
  ShellLink link;
  link.set_icon_location("i");
  link.set_arguments("a");
  link.set_working_dir("w");
  link.set_relative_path("r");
  link.set_name("n");
  const auto bytes = must_serialise(link);
  // Offset 20 is LinkFlags; 0xFC is 0x80 plus the five string bits 0x04 through 0x40.
  EXPECT_EQ(u16_at(bytes, 20), 0xFCu);
  // The entries come out as name, relative path, working dir, arguments, icon location, whatever
  // order the setters ran in.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 76, bytes.end()),
            hex("01 00 6e 00  01 00 72 00  01 00 77 00  01 00 61 00  01 00 69 00"));
}

TEST(ShellLink, RefusesWhatTheFormatCannotCarry) {
  {
    ShellLink link;
    // Setting the LinkInfo bit by hand, with no LinkInfo to write, makes to_bytes fail.
    link.set_link_flags(link.link_flags() | mslnk::link_flags::HAS_LINK_INFO);
    EXPECT_FALSE(link.to_bytes().ok());
  }
  {
    // 65535 code units fit the 16-bit count; one more is refused, never
    // written modulo 65536.
    ShellLink link;
    link.set_relative_path(std::string(65535, 'x'));
    // 65535 units give count FFFF and 131070 bytes of text after the count.
    const auto bytes = must_serialise(link);
    EXPECT_EQ(u16_at(bytes, 76), 65535u);
    EXPECT_EQ(bytes.size(), 76u + 2u + 2u * 65535u);
    // 65534 units plus a surrogate pair make 65536, one over the 16-bit count, which would wrap to
    // 0.
    link.set_relative_path(std::string(65534, 'x') + "\xf0\x9f\x98\x80");
    const auto r = link.to_bytes();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, "io");
  }
  {
    // Without IsUnicode a string is one byte per character: ASCII only.
    ShellLink link;
    // Flags 0 clears IsUnicode, so strings are written one byte each after the count.
    link.set_link_flags(0);
    link.set_working_dir("C:\\a");
    const auto bytes = must_serialise(link);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 76, bytes.end()), hex("04 00 43 3a 5c 61"));
    // é is not ASCII, so with one byte per character it cannot be written and to_bytes fails.
    link.set_working_dir("C:\\\xc3\xa9");
    EXPECT_FALSE(link.to_bytes().ok());
  }
}

// Messages seen by the capture sink; this is global because the sink is a plain function.
std::vector<std::string> g_records;
// Every record must be a debug record for DEBUG_TARGET; only its message is kept.
void capture(const mslnk::log::Record& r) {
  EXPECT_EQ(r.level, mslnk::log::Level::debug);
  EXPECT_EQ(r.target, mslnk::texts::DEBUG_TARGET);
  g_records.emplace_back(r.message);
}

TEST(ShellLink, DebugRecordsReachOnlyAnInstalledSinkAndNeverChangeTheBytes) {
  const ShellLink link = must_build("C:\\a\\b.txt", FILE_OF_12, u"\\\\?\\C:\\a\\b.txt");
  g_records.clear();
  // Installed at info, the sink admits nothing at debug, so serialising here must log nothing.
  mslnk::log::install(capture, mslnk::log::Level::info);  // debug not admitted
  const auto quiet = must_serialise(link);
  EXPECT_TRUE(g_records.empty());
  mslnk::log::install(capture, mslnk::log::Level::debug);
  const auto logged = must_serialise(link);
  // The sink is process-wide; removing it keeps later tests from writing into g_records.
  mslnk::log::install(nullptr, mslnk::log::Level::off);
  namespace texts = mslnk::texts;
  // One record each for the header, the relative path and the working dir, in that order.
  EXPECT_EQ(g_records, (std::vector<std::string>{std::string(texts::DEBUG_HEADER),
                                                 std::string(texts::DEBUG_RELATIVE_PATH),
                                                 std::string(texts::DEBUG_WORKING_DIR)}));
  EXPECT_EQ(quiet, mslnk_test::WORKED_EXAMPLE);
  // Logging must not change the output.
  EXPECT_EQ(logged, quiet);
}

}  // namespace
