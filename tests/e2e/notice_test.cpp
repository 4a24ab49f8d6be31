// The desktop notices, on a screen: veltrix_e2e_notices.exe (the fixture
// launcher with its notices on) started as the desktop starts it, under the
// Xvfb that tests/e2e/with_xvfb.sh gives this area, in a Wine prefix of its
// own made with that display.
//
// A box is found twice: from inside Wine by the probe's box-text (which
// reads the message it shows) and on the X display by xdotool, which
// presses Return in it. ImageMagick's import keeps a screenshot of each box
// in $VELTRIX_NOTICE_ARTIFACTS. A box holds its launcher until it is
// dismissed, so a run that ends by itself, with nobody pressing a key,
// showed none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client.hpp"
#include "harness.hpp"
#include "installation.hpp"

namespace vx::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string STATUS_ZERO = "status 0x00000000\n";
const std::string STATUS_FAST_FAIL = "status 0xC0000409\n";

// A host command's standard output; nothing when it ends with a status
// other than 0.
std::optional<std::string> host(const std::string& command) {
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[512];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (::pclose(p) != 0) return std::nullopt;
  return out;
}

// The X windows of boxes: windows titled "veltrix" on the screen (mapped:
// Wine makes one a moment before it shows it).
std::vector<std::string> box_windows() {
  const auto ids = host("xdotool search --onlyvisible --name '^veltrix$' 2>/dev/null");
  return ids ? lines(*ids) : std::vector<std::string>{};
}

// The first of them; empty when there is none.
std::string box_window() {
  const auto ids = box_windows();
  return ids.empty() ? std::string() : ids.front();
}

struct Box {
  std::string text;    // its message, as Windows sees it
  std::string window;  // its X window
  Clock::duration after;  // from `start` to the box found
};

// Waits up to `limit` for the box of the launcher started at `start`.
std::optional<Box> wait_for_box(Clock::time_point start, std::chrono::milliseconds limit = 30s) {
  RunOptions o;
  o.args = {"box-text", std::to_string(limit.count())};
  o.time_limit = limit + 10s;
  const RunResult r = run_windows(probe_exe(), o);
  if (r.exit_status != 0) return std::nullopt;
  Box box{r.out, {}, Clock::now() - start};
  for (const auto until = Clock::now() + 10s; box.window.empty() && Clock::now() < until;) {
    box.window = box_window();
    if (box.window.empty()) std::this_thread::sleep_for(100ms);
  }
  return box;
}

fs::path artifact(std::string_view name) {
  const char* dir = std::getenv("VELTRIX_NOTICE_ARTIFACTS");
  const fs::path d = dir != nullptr && *dir != '\0' ? fs::path(dir) : Config::get().work_dir / "notice-artifacts";
  fs::create_directories(d);
  return d / (std::string(name) + ".png");
}

// Keeps a screenshot of the box as `name`.png, then presses Return in it.
void screenshot_and_dismiss(const Box& box, std::string_view name) {
  ASSERT_FALSE(box.window.empty()) << "the box has no X window";
  const fs::path shot = artifact(name);
  fs::remove(shot);
  EXPECT_TRUE(host("import -window " + box.window + " '" + shot.string() + "'")) << "no screenshot";
  EXPECT_TRUE(fs::exists(shot)) << shot;
  EXPECT_TRUE(host("xdotool windowfocus " + box.window + " && xdotool key Return")) << "cannot press Return";
}

// An installation of the launcher with its notices on.
struct NoticeInstallation : Installation {
  explicit NoticeInstallation(bool with_runtime = true, bool with_archive = true)
      : Installation("install", with_runtime, with_archive) {
    dir.copy_file(env_path("VELTRIX_E2E_NOTICES_LAUNCHER"), "veltrix.exe");
  }

  // Started from the desktop, in the background.
  std::future<RunResult> start_from_desktop() const {
    RunOptions o = desktop_options();
    o.time_limit = 120s;
    return std::async(std::launch::async, [o] { return run_windows(probe_exe(), o); });
  }
};

TEST(DesktopNotice, DamagedArchiveShowsABoxThatReturnDismisses) {
  NoticeInstallation inst;
  inst.dir.write_file("libs/veltrix.jar", "not the application archive");
  const auto start = Clock::now();
  auto run = inst.start_from_desktop();
  const auto box = wait_for_box(start);
  ASSERT_TRUE(box) << "no box; the run: " << run.get();
  EXPECT_EQ(box->text, expected::box(expected::BOX_DAMAGED, expected::NOTICE_DAMAGED));
  screenshot_and_dismiss(*box, "damaged-archive");
  const RunResult r = run.get();
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.out, STATUS_ZERO) << r;
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(box_window(), "") << "the box is still there";
  EXPECT_FALSE(fs::exists(inst.record)) << "the runtime was started";
}

// Without the switch (the fixture launcher as built), or with standard
// error to write to, the run ends by itself as before: no box held it.
TEST(DesktopNotice, NoBoxWhenSwitchedOffOrWithStandardError) {
  {
    SCOPED_TRACE("notices off, from the desktop");
    Installation inst("install", /*with_runtime=*/true, /*with_archive=*/false);
    inst.dir.write_file("libs/veltrix.jar", "not the application archive");
    RunOptions o = inst.desktop_options();
    o.time_limit = 30s;
    const RunResult r = run_windows(probe_exe(), o);
    EXPECT_FALSE(r.timed_out) << r;
    EXPECT_EQ(r.out, STATUS_ZERO) << r;
    EXPECT_EQ(r.exit_status, 0) << r;
    EXPECT_EQ(box_window(), "");
  }
  {
    SCOPED_TRACE("notices on, with standard error");
    NoticeInstallation inst;
    inst.dir.write_file("libs/veltrix.jar", "not the application archive");
    RunOptions o = inst.options();
    o.time_limit = 30s;
    const RunResult r = run_windows(inst.root / "veltrix.exe", o);
    EXPECT_FALSE(r.timed_out) << r;
    ASSERT_FALSE(lines(r.err).empty()) << r;
    EXPECT_EQ(lines(r.err).back(), expected::NOTICE_DAMAGED) << r;
    EXPECT_EQ(r.exit_status, 0) << r;
    EXPECT_EQ(box_window(), "");
  }
}

// A box that cannot be shown (veltrix_fault_notices.exe, the fault build
// with its notices on: user32.dll not loaded, or MessageBoxW failing): the
// end goes on silently, as without the switch.
TEST(DesktopNotice, ABoxThatCannotBeShownLeavesTheEndSilent) {
  for (const char* plan : {"load_library:1:126", "message_box:1:1400"}) {
    SCOPED_TRACE(plan);
    Installation inst("install", /*with_runtime=*/true, /*with_archive=*/false);
    inst.dir.copy_file(env_path("VELTRIX_FAULT_NOTICES_LAUNCHER"), "veltrix.exe");
    inst.dir.write_file("libs/veltrix.jar", "not the application archive");
    RunOptions o = inst.desktop_options();
    o.env.emplace_back("VELTRIX_FAULT", plan);
    o.time_limit = 30s;
    const RunResult r = run_windows(probe_exe(), o);
    EXPECT_FALSE(r.timed_out) << r;
    EXPECT_EQ(r.out, STATUS_ZERO) << r;
    EXPECT_EQ(box_window(), "");
  }
}

// The watchdog looks at the runtime's process: its end is reported with its
// exit code within seconds, where it would otherwise wait the minute out.
TEST(DesktopNotice, ARuntimeThatEndsAtOnceIsReportedWithinSeconds) {
  NoticeInstallation inst;
  inst.peer = Peer::test;  // nobody connects
  RunOptions o = inst.desktop_options();
  o.env.emplace_back(std::string(standin::EXIT_CODE_ENV), "7");
  o.time_limit = 120s;
  const auto start = Clock::now();
  auto run = std::async(std::launch::async, [o] { return run_windows(probe_exe(), o); });
  const auto box = wait_for_box(start, 50s);
  ASSERT_TRUE(box) << "no box; the run: " << run.get();
  EXPECT_EQ(box->text, expected::box(expected::box_runtime_ended("7"), expected::NOTICE_NO_CLIENT));
  EXPECT_LT(box->after, 20s) << "the box came after "
                             << std::chrono::duration_cast<std::chrono::seconds>(box->after).count() << " s";
  screenshot_and_dismiss(*box, "runtime-ended");
  const RunResult r = run.get();
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.out, STATUS_ZERO) << r;
  EXPECT_TRUE(fs::exists(inst.record)) << "the runtime was not started";
}

// A fatal error (the archive cannot be opened): the box, then fast-fail.
TEST(DesktopNotice, FatalErrorShowsTheBoxThenFastFails) {
  NoticeInstallation inst(/*with_runtime=*/true, /*with_archive=*/false);
  inst.dir.make_dir("libs");
  const auto start = Clock::now();
  auto run = inst.start_from_desktop();
  const auto box = wait_for_box(start);
  ASSERT_TRUE(box) << "no box; the run: " << run.get();
  const std::string head = expected::box(expected::BOX_CANNOT_READ, expected::fatal_head("main", expected::SITE_OPEN_ARCHIVE)) +
                           "\n" + std::string(expected::MSG_OPEN_ARCHIVE) + ": ";
  EXPECT_EQ(box->text.substr(0, head.size()), head) << box->text;
  EXPECT_EQ(box->text.find('\n', head.size()), std::string::npos) << "more than the report's two lines: " << box->text;
  screenshot_and_dismiss(*box, "fatal-error");
  const RunResult r = run.get();
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.out, STATUS_FAST_FAIL) << r;
  EXPECT_EQ(r.exit_status, FAST_FAIL_STATUS) << r;
}

// Another program answers in the application's place.
TEST(DesktopNotice, WrongTokenShowsItsBox) {
  Session s;
  s.installation().dir.copy_file(env_path("VELTRIX_E2E_NOTICES_LAUNCHER"), "veltrix.exe");
  ASSERT_TRUE(s.start_from_desktop());
  const auto start = Clock::now();
  TcpClient c(s.port());
  c.send("not the token\n");
  EXPECT_TRUE(c.wait_closed());
  const auto box = wait_for_box(start);
  ASSERT_TRUE(box) << "no box; the run: " << s.finish();
  EXPECT_EQ(box->text, expected::box(expected::BOX_INCORRECT_TOKEN, expected::NOTICE_INCORRECT_TOKEN));
  screenshot_and_dismiss(*box, "incorrect-token");
  const RunResult r = s.finish();
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.out, STATUS_ZERO) << r;
}

// Two ends at the same moment (diag_driver's race: a fatal error on a
// thread, a notice-and-exit on the main thread, with the driver's own
// sentences): one box, whichever end claimed it, and the process ends as
// that end does. A few rounds, as either may win.
TEST(DesktopNotice, TwoRacingEndsShowOneBox) {
  const std::string fatal_box =
      expected::box("The driver stopped on a fatal error.",
                    expected::fatal_head("<unnamed>", "src\\race:1:1") + "\nraced on a thread");
  const std::string orderly_box = expected::box("The driver ended in order.", "raced");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunOptions o;
    o.args = {"start-bare", wine_path(env_path("VELTRIX_DIAG_DRIVER")), "notices", "race", "src\\race:1:1",
              "raced on a thread"};
    o.time_limit = 60s;
    const auto start = Clock::now();
    auto run = std::async(std::launch::async, [o] { return run_windows(probe_exe(), o); });
    const auto box = wait_for_box(start);
    ASSERT_TRUE(box) << "no box; the run: " << run.get();
    std::this_thread::sleep_for(1s);  // time for a second box to show
    EXPECT_EQ(box_windows().size(), 1u);
    const bool fatal_won = box->text == fatal_box;
    EXPECT_TRUE(fatal_won || box->text == orderly_box) << box->text;
    screenshot_and_dismiss(*box, "race");
    const RunResult r = run.get();
    EXPECT_FALSE(r.timed_out) << r;
    EXPECT_EQ(r.out, fatal_won ? STATUS_FAST_FAIL : STATUS_ZERO) << r;
    EXPECT_EQ(box_window(), "") << "a second box after the first";
  }
}

}  // namespace
}  // namespace vx::e2e
