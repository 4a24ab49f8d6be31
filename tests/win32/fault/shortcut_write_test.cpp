// Writing a shortcut while the file system fails one step: the temporary
// file's creation, a write, the flush or the move over the target. For each
// step, and each of its calls in turn (the 1st, the 2nd, ... until the write
// makes no such call any more), the target keeps its old bytes or holds the
// whole new file, no temporary file is left in its directory, and the error
// names the code that failed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "mslnk/shell_link.hpp"
#include "win32/fault_plan.hpp"

namespace {

namespace fs = std::filesystem;
namespace fault = vx::win32::fault;
using fault::Op;

const fs::path ROOT = L"C:\\veltrix-fault-lnk";
const fs::path SOURCE = ROOT / L"src" / L"b.txt";  // outside the target's directory
const fs::path TARGET_DIR = ROOT / L"out";
const fs::path TARGET = TARGET_DIR / L"b.lnk";
const std::string OLD_BYTES = "the shortcut that was there before";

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

class ShortcutWrite : public ::testing::TestWithParam<Case> {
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
        Case{"MoveDenied", Op::move_file, fails_with(ERROR_ACCESS_DENIED), false, {}, ERROR_ACCESS_DENIED},
        Case{"MoveSharingViolation", Op::move_file, fails_with(ERROR_SHARING_VIOLATION), false, {},
             ERROR_SHARING_VIOLATION}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
