// Writing a shortcut while the file system fails one step: the look at the
// target, the temporary file's creation, a write, the flush or the move
// over the target. For each
// step, and each of its calls in turn (the 1st, the 2nd, ... until the write
// makes no such call any more), the target keeps its old bytes or holds the
// whole new file, no temporary file is left in its directory, and the error
// names the code that failed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mslnk/shell_link.hpp"
#include "mslnk/texts.hpp"
#include "win32/fault_plan.hpp"

namespace {

namespace fs = std::filesystem;
namespace fault = vx::win32::fault;
using fault::Op;

const fs::path ROOT = L"C:\\veltrix-fault-lnk";
const fs::path SOURCE = ROOT / L"src" / L"b.txt";  // outside the target's directory
const fs::path TARGET_DIR = ROOT / L"out";
const fs::path TARGET = TARGET_DIR / L"b.lnk";
// A shortcut's first 20 bytes (header size and CLSID) and then anything:
// what the writer replaces.
const std::string OLD_BYTES = std::string("\x4C\0\0\0\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 20) +
                              "the shortcut that was there before";

std::optional<std::string> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

struct Case {
  const char* label;
  Op op;                 // the step that fails
  fault::Effect effect;  // what its Nth call does
  bool onwards;          // and every later call too
  // Plans for every call of other steps (or of the same one after the Nth),
  // such as writes that take a few bytes at a time.
  std::vector<fault::Plan> background;
  // The code the error names: the injected one, or the one the writer
  // makes of the effect. 0: the writer gets past the fault and succeeds.
  std::uint32_t code;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

fault::Effect fails_with(std::uint32_t code) { return {.error = code}; }
fault::Effect takes(std::uint32_t bytes) { return {.limit = bytes}; }
fault::Plan every(Op op, fault::Effect effect) { return {.op = op, .first = 1, .last = 0, .effect = effect}; }

// A fresh ROOT with the source written; removed again, and every plan
// disarmed, at the end.
class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(ROOT);
    fs::create_directories(SOURCE.parent_path());
    fs::create_directories(TARGET_DIR);
    put_bytes(SOURCE, "hello world\n");
  }
  void TearDown() override {
    fault::disarm();
    fs::remove_all(ROOT);
  }
};
class ShortcutWrite : public Scene, public ::testing::WithParamInterface<Case> {};
class ShortcutWriteRetry : public Scene {};
class ShortcutWriteTemporaries : public Scene {};

TEST_P(ShortcutWrite, LeavesOldOrWholeNewFileAndNoTemporary) {
  const Case& c = GetParam();
  auto link = mslnk::ShellLink::from_target(SOURCE.string());
  ASSERT_TRUE(link) << link.error().message;
  const auto new_bytes = link.value().to_bytes();
  ASSERT_TRUE(new_bytes);
  const std::string whole(new_bytes.value().begin(), new_bytes.value().end());

  for (const bool had_target : {true, false}) {
    bool fired = true;
    for (std::uint32_t n = 1; fired; ++n) {
      SCOPED_TRACE(testing::Message() << (had_target ? "over an old target" : "no target before") << ", call "
                                      << n);
      ASSERT_LT(n, 10'000u) << "the fault never stops firing";
      if (had_target) put_bytes(TARGET, OLD_BYTES);
      else fs::remove(TARGET);

      fault::disarm();
      ASSERT_TRUE(fault::arm({.op = c.op, .first = n, .last = c.onwards ? 0 : n, .effect = c.effect}));
      for (const fault::Plan& p : c.background) ASSERT_TRUE(fault::arm(p));
      const auto written = link.value().write_file(TARGET.string());
      fired = fault::calls(c.op) >= n;
      fault::disarm();

      const std::optional<std::string> now = read_bytes(TARGET);
      if (written) {
        EXPECT_EQ(now, whole) << "written, but not the whole new file";
        EXPECT_FALSE(fired && c.code != 0) << "the fault was swallowed";
      } else {
        EXPECT_TRUE(fired) << "failed without a fault: " << written.error().message;
        EXPECT_EQ(now, had_target ? std::optional(OLD_BYTES) : std::nullopt) << "the target was touched";
        EXPECT_EQ(written.error().kind, "io");
        EXPECT_TRUE(written.error().message.ends_with("(os error " + std::to_string(c.code) + ")"))
            << written.error().message;
      }
      const std::vector<std::string> expected_names =
          now ? std::vector<std::string>{"b.lnk"} : std::vector<std::string>{};
      EXPECT_EQ(names_in(TARGET_DIR), expected_names) << "a temporary file was left";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachStepEachCall, ShortcutWrite,
    ::testing::Values(
        Case{"CreateDenied", Op::create_file, fails_with(ERROR_ACCESS_DENIED), false, {}, ERROR_ACCESS_DENIED},
        // CREATE_NEW never reuses a name: a taken one makes the writer try
        // another, up to a limit.
        Case{"CreateNameTaken", Op::create_file, fails_with(ERROR_FILE_EXISTS), false, {}, 0},
        Case{"EveryNameTaken", Op::create_file, fails_with(ERROR_FILE_EXISTS), true, {}, ERROR_FILE_EXISTS},
        Case{"WriteDiskFull", Op::write_file, fails_with(ERROR_DISK_FULL), false, {}, ERROR_DISK_FULL},
        // Writes of one byte each: the Nth fails after N-1 bytes went to the file.
        Case{"WriteDiskFullMidway", Op::write_file, fails_with(ERROR_DISK_FULL), false,
             {every(Op::write_file, takes(1))}, ERROR_DISK_FULL},
        Case{"WriteTakesNothingMidway", Op::write_file, takes(0), false, {every(Op::write_file, takes(16))},
             ERROR_WRITE_FAULT},
        Case{"FlushFails", Op::flush_file, fails_with(ERROR_IO_DEVICE), false, {}, ERROR_IO_DEVICE},
        // A move refused for a moment (a scanner holding the file) is tried
        // again; refused for good, it fails after the last try.
        Case{"MoveDenied", Op::move_file, fails_with(ERROR_ACCESS_DENIED), false, {}, 0},
        Case{"MoveSharingViolation", Op::move_file, fails_with(ERROR_SHARING_VIOLATION), false, {}, 0},
        Case{"MoveAlwaysDenied", Op::move_file, fails_with(ERROR_ACCESS_DENIED), true, {}, ERROR_ACCESS_DENIED},
        Case{"MoveAlwaysSharingViolation", Op::move_file, fails_with(ERROR_SHARING_VIOLATION), true, {},
             ERROR_SHARING_VIOLATION},
        Case{"MoveNotSameDevice", Op::move_file, fails_with(ERROR_NOT_SAME_DEVICE), false, {}, ERROR_NOT_SAME_DEVICE},
        // The look at what the target holds now.
        Case{"TargetOpenDenied", Op::open_file, fails_with(ERROR_ACCESS_DENIED), false, {}, ERROR_ACCESS_DENIED},
        Case{"TargetReadFails", Op::read_file, fails_with(ERROR_IO_DEVICE), false, {}, ERROR_IO_DEVICE},
        Case{"TargetTypeFails", Op::file_type, fails_with(ERROR_INVALID_HANDLE), false, {}, ERROR_INVALID_HANDLE},
        // The search for temporary files that ended launchers left behind
        // never stops the write.
        Case{"TemporarySearchFails", Op::find_first_file, fails_with(ERROR_ACCESS_DENIED), false, {}, 0},
        // A failed close of the temporary file: its data may not be on the
        // disk, so it never replaces the target (the close that fails first
        // may be the one of the target's look, which changes nothing).
        Case{"CloseFails", Op::close_handle, fails_with(ERROR_IO_DEVICE), true, {}, ERROR_IO_DEVICE}),
    [](const auto& info) { return std::string(info.param.label); });

// The retry of a busy move, counted: one pause before each further try,
// seven at most (about a second in all), none for another error.
TEST_F(ShortcutWriteRetry, BusyMoveIsTriedAgainAFewTimes) {
  auto link = mslnk::ShellLink::from_target(SOURCE.string());
  ASSERT_TRUE(link) << link.error().message;
  const struct {
    std::uint32_t code;
    std::uint32_t fails;  // the first `fails` moves fail; 0: every one
    bool written;
    std::uint32_t moves, pauses;
  } cases[] = {
      {ERROR_SHARING_VIOLATION, 3, true, 4, 3},
      {ERROR_ACCESS_DENIED, 7, true, 8, 7},
      {ERROR_SHARING_VIOLATION, 0, false, 8, 7},
      {ERROR_ACCESS_DENIED, 0, false, 8, 7},
      {ERROR_DISK_FULL, 1, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", failing moves " << c.fails);
    put_bytes(TARGET, OLD_BYTES);
    fault::disarm();
    ASSERT_TRUE(fault::arm({.op = Op::move_file, .first = 1, .last = c.fails, .effect = fails_with(c.code)}));
    const auto written = link.value().write_file(TARGET.string());
    EXPECT_EQ(fault::calls(Op::move_file), c.moves);
    EXPECT_EQ(fault::calls(Op::sleep), c.pauses);
    fault::disarm();
    EXPECT_EQ(written.ok(), c.written);
    if (!written) {
      EXPECT_TRUE(written.error().message.ends_with("(os error " + std::to_string(c.code) + ")"));
      EXPECT_EQ(read_bytes(TARGET), OLD_BYTES);
    }
    EXPECT_EQ(names_in(TARGET_DIR), std::vector<std::string>{"b.lnk"}) << "a temporary file was left";
  }
}

// What another program does to the target while the writer pauses before
// it tries its move again: puts these bytes there, or (nothing) removes it.
std::optional<std::string> g_meanwhile;
void change_the_target() {
  if (g_meanwhile) put_bytes(TARGET, *g_meanwhile);
  else fs::remove(TARGET);
}

// The target is looked at again before each retried move: a file that is
// not a shortcut, put there while the move waited, is not replaced, and the
// temporary file is removed; a shortcut, an empty file or nothing is.
TEST_F(ShortcutWriteRetry, TargetIsLookedAtAgainBeforeARetriedMove) {
  auto link = mslnk::ShellLink::from_target(SOURCE.string());
  ASSERT_TRUE(link) << link.error().message;
  const auto new_bytes = link.value().to_bytes();
  ASSERT_TRUE(new_bytes);
  const std::string whole(new_bytes.value().begin(), new_bytes.value().end());
  const struct {
    const char* label;
    std::optional<std::string> meanwhile;
    bool written;
  } cases[] = {
      {"a document put there", "an ordinary document\r\n", false},
      {"another shortcut put there", OLD_BYTES + " and more", true},
      {"an empty file put there", "", true},
      {"the target removed", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    put_bytes(TARGET, OLD_BYTES);
    g_meanwhile = c.meanwhile;
    fault::disarm();
    ASSERT_TRUE(fault::arm({.op = Op::move_file, .first = 1, .last = 1, .effect = fails_with(ERROR_SHARING_VIOLATION)}));
    ASSERT_TRUE(fault::arm({.op = Op::sleep, .first = 1, .last = 1, .effect = {}, .before = change_the_target}));
    const auto written = link.value().write_file(TARGET.string());
    EXPECT_EQ(fault::calls(Op::move_file), c.written ? 2u : 1u);
    fault::disarm();
    ASSERT_EQ(written.ok(), c.written) << (written ? "" : written.error().message);
    if (written) {
      EXPECT_EQ(read_bytes(TARGET), whole);
    } else {
      EXPECT_EQ(written.error().message, mslnk::texts::MSG_TARGET_NOT_A_SHORTCUT);
      EXPECT_EQ(read_bytes(TARGET), c.meanwhile);
    }
    EXPECT_EQ(names_in(TARGET_DIR), std::vector<std::string>{"b.lnk"}) << "a temporary file was left";
  }
}

// The name a launcher with process id `pid` gives its temporary files.
std::string temporary_name(DWORD pid, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "~veltrix-%08lx-%d.tmp", static_cast<unsigned long>(pid), n);
  return name;
}

// A process of this test program, created suspended so that it runs none of
// its own code: its id names a running process until end() ends it.
class Suspended {
 public:
  Suspended() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    created_ = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                              &startup, &info_);
  }
  ~Suspended() {
    end();
    close();
  }
  bool created() const { return created_; }
  DWORD pid() const { return info_.dwProcessId; }
  void end() {
    if (!created_ || ended_) return;
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, INFINITE);
    ended_ = true;
  }
  // Lets the system forget the process once it has ended.
  void close() {
    if (!created_ || closed_) return;
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
    closed_ = true;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool created_ = false, ended_ = false, closed_ = false;
};

// A launcher ended while it wrote (killed from the Task Manager) leaves its
// temporary file beside the target. The next write in that directory
// removes the temporary files of processes that have ended, and only those:
// not those of a running process, of this one, or of one that is held open
// without FILE_SHARE_DELETE as a launcher holds the file it writes, nor any
// other name.
TEST_F(ShortcutWriteTemporaries, ThoseOfEndedLaunchersAreRemoved) {
  auto link = mslnk::ShellLink::from_target(SOURCE.string());
  ASSERT_TRUE(link) << link.error().message;

  Suspended gone, ended, running;
  ASSERT_TRUE(gone.created() && ended.created() && running.created());
  gone.end();
  gone.close();  // its id names no process any more
  ended.end();   // ended, but still known to the system through our handle
  const std::vector<std::string> stale = {temporary_name(gone.pid(), 1), temporary_name(ended.pid(), 22)};
  const std::string held = temporary_name(gone.pid(), 333);
  const std::vector<std::string> kept = {
      temporary_name(running.pid(), 4), temporary_name(GetCurrentProcessId(), 5), held,
      "~veltrix-" + temporary_name(gone.pid(), 6).substr(9, 8) + ".tmp", "~veltrix-0000zz00-7.tmp",
      "~veltrix-" + temporary_name(gone.pid(), 8).substr(9, 9) + "x.tmp", stale[0].substr(1)};
  for (const auto& name : stale) put_bytes(TARGET_DIR / name, "half a shortcut");
  for (const auto& name : kept) put_bytes(TARGET_DIR / name, "half a shortcut");
  const HANDLE holder = CreateFileW((TARGET_DIR / held).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  fault::disarm();
  const auto written = link.value().write_file(TARGET.string());
  const std::uint32_t removals = fault::calls(Op::delete_file);
  fault::disarm();
  CloseHandle(holder);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(removals, 3u) << "the two stale files and the held one";
  std::vector<std::string> expected = kept;
  expected.push_back("b.lnk");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names = names_in(TARGET_DIR);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);

  // A process the writer may not look at, or whose end or exit code it
  // cannot read, runs as far as it knows: its files stay. (Whether the system
  // still knows the process closed above is its own affair, so only the one
  // still held is looked at when the exit code is refused.)
  for (const Op op : {Op::open_process, Op::wait_process, Op::exit_code}) {
    SCOPED_TRACE(static_cast<int>(op));
    for (const auto& name : stale) put_bytes(TARGET_DIR / name, "half a shortcut");
    fault::disarm();
    ASSERT_TRUE(fault::arm(every(op, fails_with(ERROR_ACCESS_DENIED))));
    const auto again = link.value().write_file(TARGET.string());
    fault::disarm();
    ASSERT_TRUE(again) << again.error().message;
    if (op == Op::open_process) {
      EXPECT_TRUE(fs::exists(TARGET_DIR / stale[0]));
    }
    EXPECT_TRUE(fs::exists(TARGET_DIR / stale[1]));
  }
}

// When the temporary file cannot be removed either, the error is still the
// one that stopped the write, not the removal's, and the target keeps its
// bytes; the temporary file is all that is left behind.
TEST_F(ShortcutWriteRetry, FailedRemovalKeepsTheFirstError) {
  put_bytes(TARGET, OLD_BYTES);
  auto link = mslnk::ShellLink::from_target(SOURCE.string());
  ASSERT_TRUE(link) << link.error().message;
  fault::disarm();
  ASSERT_TRUE(fault::arm(every(Op::flush_file, fails_with(ERROR_IO_DEVICE))));
  ASSERT_TRUE(fault::arm(every(Op::delete_file, fails_with(ERROR_ACCESS_DENIED))));
  const auto written = link.value().write_file(TARGET.string());
  EXPECT_EQ(fault::calls(Op::delete_file), 1u);
  fault::disarm();
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().message.ends_with("(os error " + std::to_string(ERROR_IO_DEVICE) + ")"))
      << written.error().message;
  EXPECT_EQ(read_bytes(TARGET), OLD_BYTES);
  const std::vector<std::string> names = names_in(TARGET_DIR);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0] == "b.lnk" ? names[1].starts_with("~veltrix-") : names[0].starts_with("~veltrix-"));
}

}  // namespace
