// The watchdog's sleep when the high-resolution timer fails: whichever of
// its steps fails (creating, setting or waiting on the timer), the sleep
// falls back to Sleep for the fallback time instead of returning early, so
// the watchdog still waits its whole window.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <ostream>

#include "win32/fault_plan.hpp"
#include "win32/thread.hpp"

namespace {

namespace fault = vx::win32::fault;
using fault::Op;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds PAUSE{300};

struct Case {
  const char* label;
  std::optional<Op> failing;  // none: the timer works
  std::uint32_t error;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class TimerSleep : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { fault::disarm(); }
};

TEST_P(TimerSleep, FallsBackToSleepWhenTheTimerFails) {
  const Case& c = GetParam();
  fault::disarm();
  if (c.failing) {
    ASSERT_TRUE(fault::arm({.op = *c.failing, .first = 1, .last = 0, .effect = {.error = c.error}}));
  }
  const auto start = Clock::now();
  vx::win32::sleep_precise(PAUSE);
  const auto slept = Clock::now() - start;
  if (c.failing) {
    EXPECT_EQ(fault::calls(Op::sleep), 1u) << "no fallback";
    // Sleep never wakes early by more than the clock's tick.
    EXPECT_GE(slept, PAUSE - std::chrono::milliseconds(20));
  } else {
    EXPECT_EQ(fault::calls(Op::sleep), 0u) << "fell back though the timer works";
    EXPECT_EQ(fault::calls(Op::wait_timer), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, TimerSleep,
    ::testing::Values(Case{"TimerWorks", std::nullopt, 0},
                      // Systems before high-resolution timers refuse the flag.
                      Case{"CreateRefused", Op::create_timer, ERROR_INVALID_PARAMETER},
                      Case{"SetFails", Op::set_timer, ERROR_INVALID_HANDLE},
                      Case{"WaitFails", Op::wait_timer, ERROR_INVALID_HANDLE}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
