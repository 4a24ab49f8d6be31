// veltrix.exe as the desktop starts it: from a Windows parent that gives it
// no standard handles at all (the probe's start-bare, as Explorer does).
//
// Closing the harness's descriptors 1 and 2 is not the same under Wine: it
// puts descriptors of its own there, the launcher's first write "succeeds",
// and the Unix status says nothing of how the run went. The parent reports
// the launcher's whole exit code on its own standard output instead.
#include <gtest/gtest.h>

#include <vector>

#include "client.hpp"
#include "harness.hpp"
#include "installation.hpp"
#include "unit/mslnk_testutil.hpp"

namespace vx::e2e {
namespace {

const std::string STATUS_ZERO = "status 0x00000000\n";
const std::string STATUS_FAST_FAIL = "status 0xC0000409\n";

// The whole life of a run: the stand-in is started, the application (the
// test) is served, a shortcut is written though there is no standard output
// for its notice, and the close of the connection ends the launcher with 0.
TEST(DesktopStart, ServesTheApplicationAndEndsWhenItCloses) {
  const fs::path dir = worked_example_source();

  Session s;
  ASSERT_TRUE(s.start_from_desktop());
  TcpClient c(s.port());
  c.send(s.token() + "\nmethod=keepAlive\n");
  EXPECT_EQ(c.read_line(), "reqId=\n");
  c.send("method=clientId&reqId=3&deviceId=abc&deviceName=PC&deviceVersion=10&osName=Windows\n");
  const auto id = c.read_line();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->rfind("reqId=3&clientId=", 0), 0u) << *id;
  EXPECT_EQ(id->size(), std::string("reqId=3&clientId=").size() + 16 + 1) << *id;
  c.send("reqId=4&method=mslnk&source=C%3A%5Ca%5Cb.txt&target=C%3A%5Ca%5Cb.lnk\n");
  EXPECT_EQ(c.read_line(), "reqId=4\n");
  c.close();

  const RunResult r = s.finish();
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.out, STATUS_ZERO) << r;
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.err, "") << r;
  const std::string link = file_bytes(dir / "b.lnk");
  const std::vector<std::uint8_t> bytes(link.begin(), link.end());
  EXPECT_EQ(bytes, mslnk_test::WORKED_EXAMPLE);  // the shortcut to the 12-byte C:\a\b.txt
  fs::remove_all(dir);
}

// The two ends of the archive check: a damaged archive is a notice-and-exit
// (status 0), a missing one a fatal error (fast-fail). Neither starts the
// runtime.
TEST(DesktopStart, ArchiveCheckEndsAsWithStreams) {
  struct Case {
    const char* label;
    const char* archive;  // nullptr: no archive at all
    const std::string& status_line;
    int unix_status;
  };
  const Case cases[] = {
      {"damaged archive", "not the application archive", STATUS_ZERO, 0},
      {"missing archive", nullptr, STATUS_FAST_FAIL, FAST_FAIL_STATUS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Installation inst("install", /*with_runtime=*/true, /*with_archive=*/false);
    if (c.archive != nullptr) inst.dir.write_file("libs/veltrix.jar", c.archive);
    else inst.dir.make_dir("libs");
    const RunResult r = inst.run_from_desktop();
    EXPECT_FALSE(r.timed_out) << r;
    EXPECT_EQ(r.out, c.status_line) << r;
    EXPECT_EQ(r.exit_status, c.unix_status) << r;
    EXPECT_EQ(r.err, "") << r;
    EXPECT_FALSE(fs::exists(inst.record)) << "the runtime was started";
  }
}

}  // namespace
}  // namespace vx::e2e
