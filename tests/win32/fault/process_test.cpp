// The runtime's end as the watchdog reads it (exit_code_if_ended): the wait
// tells whether the process has ended, not its code (a process may end with
// STILL_ACTIVE's 259), and a wait or a query that fails reads as a process
// still running, so the watchdog never ends the launcher early on a doubt.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "win32/fault_plan.hpp"
#include "win32/process.hpp"
#include "win32/wide.hpp"

namespace {

namespace fault = vx::win32::fault;
using fault::Op;

// A process that has ended with `code` (cmd.exe /c exit <code>, waited for).
vx::win32::UniqueKernel ended_with(std::uint32_t code) {
  wchar_t system[MAX_PATH];
  const UINT units = GetSystemDirectoryW(system, MAX_PATH);
  const std::string dir = vx::win32::from_wide({system, units});
  auto child = vx::win32::spawn_child(dir + "\\cmd.exe", {"/c", "exit", std::to_string(code)}, dir);
  EXPECT_TRUE(child) << "cannot start cmd.exe";
  if (!child) return {};
  WaitForSingleObject(child.value().process.get(), INFINITE);
  return std::move(child.value().process);
}

class RuntimeEnd : public ::testing::Test {
 protected:
  void SetUp() override { fault::disarm(); }
  void TearDown() override { fault::disarm(); }
};

TEST_F(RuntimeEnd, TheWaitTellsTheEndAndTheCodeFollows) {
  EXPECT_EQ(vx::win32::exit_code_if_ended(GetCurrentProcess()), std::nullopt) << "this process runs";
  for (const std::uint32_t code : {0u, 7u, 259u}) {
    const auto process = ended_with(code);
    ASSERT_TRUE(process);
    EXPECT_EQ(vx::win32::exit_code_if_ended(process.get()), code);
  }
}

TEST_F(RuntimeEnd, AFailedWaitOrQueryReadsAsRunning) {
  const auto process = ended_with(7);
  ASSERT_TRUE(process);
  for (const Op op : {Op::wait_process, Op::exit_code}) {
    fault::disarm();
    ASSERT_TRUE(fault::arm({.op = op, .first = 1, .last = 0, .effect = {.error = ERROR_ACCESS_DENIED}}));
    EXPECT_EQ(vx::win32::exit_code_if_ended(process.get()), std::nullopt) << static_cast<int>(op);
    EXPECT_EQ(fault::calls(op), 1u);
  }
}

}  // namespace
