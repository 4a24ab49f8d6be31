#include "mslnk/paths.hpp"
#include "mslnk/texts.hpp"

#include <gtest/gtest.h>

namespace {

namespace texts = mslnk::texts;

TEST(LinkSource, RefusesWhatTheLinkCannotName) {
  struct Case {
    const char* source;
    std::string_view why;  // empty: accepted
  } cases[] = {
      {"C:\\a\\b.txt", {}},
      {"c:/a", {}},
      {"C:\\b.txt", {}},
      {"C:\\a\\..\\b.txt", {}},
      {"C:\\a\\com10.txt", {}},
      {"C:\\a\\nullish.txt", {}},
      {"C:\\con\\b.txt", {}},  // only the last name maps to a device
      {"\\\\server\\share\\b.txt", texts::MSG_UNC_PATH},
      {"//server/share/b.txt", texts::MSG_UNC_PATH},
      {"\\/server\\share", texts::MSG_UNC_PATH},
      {"\\\\server", texts::MSG_UNC_PATH},
      {"\\\\?\\C:\\b.txt", texts::MSG_DEVICE_PATH},
      {"\\\\.\\C:\\b.txt", texts::MSG_DEVICE_PATH},
      {"//./pipe/x", texts::MSG_DEVICE_PATH},
      {"\\??\\C:\\b.txt", texts::MSG_DEVICE_PATH},
      {"\\a\\b.txt", texts::MSG_ROOTED_WITHOUT_DRIVE},
      {"/b.txt", texts::MSG_ROOTED_WITHOUT_DRIVE},
      {"C:b.txt", texts::MSG_DRIVE_RELATIVE_PATH},
      {"C:a\\b.txt", texts::MSG_DRIVE_RELATIVE_PATH},
      {"a\\b.txt", texts::MSG_RELATIVE_PATH},
      {"b.txt", texts::MSG_RELATIVE_PATH},
      {".\\b.txt", texts::MSG_RELATIVE_PATH},
      {"", texts::MSG_RELATIVE_PATH},
      {"1:\\b.txt", texts::MSG_RELATIVE_PATH},
      {"C:\\", texts::MSG_NO_PARENT},
      {"C:/", texts::MSG_NO_PARENT},
      {"C:", texts::MSG_NO_PARENT},
      {"C:\\.\\", texts::MSG_NO_PARENT},
      {"C:\\\\", texts::MSG_NO_PARENT},
      {"\\", texts::MSG_NO_PARENT},
      {"/", texts::MSG_NO_PARENT},
      {"C:\\a\\NUL", texts::MSG_RESERVED_NAME},
      {"C:\\a\\con.txt", texts::MSG_RESERVED_NAME},
      {"C:\\a\\Com1 .log", texts::MSG_RESERVED_NAME},
      {"C:\\a\\lpt9", texts::MSG_RESERVED_NAME},
      {"C:\\a\\aux\\", texts::MSG_RESERVED_NAME},
      {"C:\\a\\conout$", texts::MSG_RESERVED_NAME},
      // Superscript one, two and three name ports too; other superscripts
      // and a longer number do not.
      {"C:\\a\\COM\xc2\xb9", texts::MSG_RESERVED_NAME},
      {"C:\\a\\com\xc2\xb2.txt", texts::MSG_RESERVED_NAME},
      {"C:\\a\\Lpt\xc2\xb3 .log", texts::MSG_RESERVED_NAME},
      {"C:\\a\\LPT\xc2\xb9", texts::MSG_RESERVED_NAME},
      {"C:\\a\\COM\xe2\x81\xb4", {}},      // superscript four
      {"C:\\a\\COM\xc2\xb9\xc2\xb2", {}},  // two superscripts
      {"C:\\a\\COM\xc2", {}},                // a cut sequence
      {"C:\\a\\COM0", {}},
  };
  for (const auto& c : cases) {
    const auto accepted = mslnk::paths::accept_source(c.source);
    if (c.why.empty()) {
      // The error is streamed only when the expectation fails, so error() is read only from a
      // refused result.
      EXPECT_TRUE(accepted.ok()) << c.source << ": " << accepted.error().message;
    } else {
      // ASSERT stops at a wrongly accepted source so error() is never read from an ok result.
      ASSERT_FALSE(accepted.ok()) << c.source;
      EXPECT_EQ(accepted.error().kind, "io");
      EXPECT_EQ(accepted.error().message, c.why) << c.source;
    }
  }
}

// A shortcut is written only where the text alone says which file it is:
// no path that the launcher's current directory would complete, no device,
// no pipe.
TEST(LinkTarget, RefusesWhatIsNoFilePlaceOfItsOwn) {
  struct Case {
    const char* target;
    std::string_view why;  // empty: accepted
  } cases[] = {
      {"C:\\Users\\u\\Desktop\\app.lnk", {}},
      {"c:/d/app.lnk", {}},
      {"\\\\server\\share\\Desktop\\app.lnk", {}},  // a redirected Desktop
      {"//server/share/app.lnk", {}},
      {"\\\\?\\C:\\d\\app.lnk", {}},
      {"\\\\?\\UNC\\server\\share\\app.lnk", {}},
      {"\\\\?\\unc\\server\\share\\app.lnk", {}},  // UNC in any case
      {"\\\\server\\pipes\\app.lnk", {}},
      {"\\\\pipe\\share\\app.lnk", {}},  // a host named pipe
      {"\\\\host\\pipe\\x", texts::MSG_TARGET_PIPE},
      {"\\\\host\\pipe", texts::MSG_TARGET_PIPE},
      {"//host/PIPE/x.lnk", texts::MSG_TARGET_PIPE},
      {"\\\\host\\pipe. \\x", texts::MSG_TARGET_PIPE},
      {"\\\\127.0.0.1\\Mailslot\\x", texts::MSG_TARGET_PIPE},
      {"\\\\*\\mailslot\\x", texts::MSG_TARGET_PIPE},
      {"\\\\?\\UNC\\host\\pipe\\x", texts::MSG_TARGET_PIPE},
      {"\\\\?\\unc\\host\\mailslot\\x", texts::MSG_TARGET_PIPE},
      {"C:\\con\\app.lnk", {}},  // only the last name maps to a device
      {"C:\\d\\com10.lnk", {}},
      {"libs\\veltrix.jar", texts::MSG_TARGET_RELATIVE_PATH},
      {"app.lnk", texts::MSG_TARGET_RELATIVE_PATH},
      {"..\\app.lnk", texts::MSG_TARGET_RELATIVE_PATH},
      {"", texts::MSG_TARGET_RELATIVE_PATH},
      {"C:x.lnk", texts::MSG_TARGET_DRIVE_RELATIVE_PATH},
      {"C:", texts::MSG_TARGET_DRIVE_RELATIVE_PATH},
      {"\\x.lnk", texts::MSG_TARGET_ROOTED_WITHOUT_DRIVE},
      {"/d/x.lnk", texts::MSG_TARGET_ROOTED_WITHOUT_DRIVE},
      {"\\\\.\\C:\\d\\x.lnk", texts::MSG_TARGET_DEVICE_PATH},
      {"\\\\.\\NUL", texts::MSG_TARGET_DEVICE_PATH},
      {"//./pipe/x", texts::MSG_TARGET_DEVICE_PATH},
      {"\\??\\C:\\d\\x.lnk", texts::MSG_TARGET_DEVICE_PATH},
      {"\\\\?\\Volume{0}\\x.lnk", texts::MSG_TARGET_DEVICE_PATH},
      {"\\\\?\\GLOBALROOT\\Device\\Null", texts::MSG_TARGET_DEVICE_PATH},
      {"C:\\d\\NUL", texts::MSG_TARGET_RESERVED_NAME},
      {"C:\\d\\con.lnk", texts::MSG_TARGET_RESERVED_NAME},
      {"C:\\d\\Com1 .lnk", texts::MSG_TARGET_RESERVED_NAME},
      {"C:/d/aux/", texts::MSG_TARGET_RESERVED_NAME},
      {"\\\\server\\share\\lpt1.lnk", texts::MSG_TARGET_RESERVED_NAME},
      {"\\\\?\\C:\\d\\prn.lnk", texts::MSG_TARGET_RESERVED_NAME},
  };
  for (const auto& c : cases) EXPECT_EQ(mslnk::paths::target_refusal(c.target), c.why) << c.target;
}

}  // namespace
