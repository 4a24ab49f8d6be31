// The plans of the fault seam (win32/fault.hpp): which calls of an
// operation fail or come up short. Exists only in the test build of the
// platform layer (veltrix_win32_faults); the platform tests arm plans
// directly, the fault launcher (veltrix_fault.exe) arms the ones that the
// variable VELTRIX_FAULT names when it starts.
#pragma once

#ifndef VELTRIX_FAULT_INJECTION
#error "fault plans exist only in the test build of the platform layer (veltrix_win32_faults)"
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "win32/fault.hpp"

namespace vx::win32::fault {

// Calls `first` to `last` of `op`, counted from 1, get `effect`; a `last` of
// 0 means every call from `first` on. Other calls go through. `before`, when
// set, runs first in the calling thread at each call the plan covers: a
// test's way to change the world at that moment (another program putting a
// file somewhere while the code pauses).
struct Plan {
  Op op = Op::create_file;
  std::uint32_t first = 1;
  std::uint32_t last = 0;
  Effect effect;
  void (*before)() = nullptr;

  friend bool operator==(const Plan&, const Plan&) = default;
};

// The most plans one operation can have at a time.
inline constexpr std::size_t PLANS_PER_OP = 4;

// Adds `plan` to the plans of `plan.op`; where two of them cover a call, the
// one armed first decides. Returns false, arming nothing, when the
// operation has PLANS_PER_OP plans already. Arm a plan while no other
// thread makes the calls it concerns.
bool arm(const Plan& plan);

// No plan for any operation, and every count back to 0.
void disarm();

// The calls of `op` since the last disarm().
std::uint32_t calls(Op op);

// The plans of a text such as "recv:3:10054;send:1+:max=1", in their order:
// plans separated by ";", each the operation's name (as in enum Op), the call ("3": the
// third alone; "3+": the third and every later one) and the effect (a
// system error code in decimal, or "max=K": the system is handed at most K
// bytes). Nothing when the text is malformed.
std::optional<std::vector<Plan>> parse(std::string_view text);

// The variable the fault launcher reads its plans from (parse's form); a
// malformed text is a fatal error at start-up.
inline constexpr std::string_view ENV_VARIABLE = "VELTRIX_FAULT";

}  // namespace vx::win32::fault
