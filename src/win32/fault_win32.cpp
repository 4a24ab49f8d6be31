// The fault seam's plans and counts. Compiled into the test build of the
// platform layer alone (veltrix_win32_faults); see win32/fault.hpp.
#include "win32/fault_plan.hpp"

#include <windows.h>

#include <atomic>
#include <charconv>
#include <string>

#include "win32/diag.hpp"
#include "win32/wide.hpp"

namespace vx::win32::fault {
namespace {

constexpr std::string_view NAMES[OP_COUNT] = {
#define VX_FAULT_OP_NAME(name) #name,
    VX_FAULT_OPS(VX_FAULT_OP_NAME)
#undef VX_FAULT_OP_NAME
};

// A plan is written before its slot's count of plans is raised, and read
// only below that count. Counts are atomic: the watchdog thread sleeps while
// the main thread serves.
struct Slot {
  std::atomic<std::uint32_t> calls{0};
  std::atomic<std::uint32_t> armed{0};
  Plan plans[PLANS_PER_OP];
};
Slot g_slots[OP_COUNT];

Slot& slot(Op op) { return g_slots[static_cast<std::size_t>(op)]; }

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

std::optional<Plan> parse_one(std::string_view text) {
  const std::size_t a = text.find(':');
  const std::size_t b = a == std::string_view::npos ? a : text.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  Plan plan;
  const std::string_view name = text.substr(0, a);
  std::size_t i = 0;
  while (i < OP_COUNT && NAMES[i] != name) ++i;
  if (i == OP_COUNT) return std::nullopt;
  plan.op = static_cast<Op>(i);

  std::string_view call = text.substr(a + 1, b - a - 1);
  const bool onwards = call.ends_with('+');
  if (onwards) call.remove_suffix(1);
  const auto first = number(call);
  if (!first || *first == 0) return std::nullopt;
  plan.first = *first;
  plan.last = onwards ? 0 : *first;

  std::string_view effect = text.substr(b + 1);
  if (effect.starts_with("max=")) {
    const auto limit = number(effect.substr(4));
    if (!limit) return std::nullopt;
    plan.effect.limit = *limit;
  } else {
    const auto code = number(effect);
    if (!code || *code == 0) return std::nullopt;
    plan.effect.error = *code;
  }
  return plan;
}

bool add(const Plan& plan) {
  Slot& s = slot(plan.op);
  const std::uint32_t armed = s.armed.load();
  if (armed == PLANS_PER_OP) return false;
  s.plans[armed] = plan;
  s.armed.store(armed + 1);
  return true;
}

// The launcher's plans, from its environment, taken before the first call
// they could concern. (INIT_ONCE rather than a function-local static: the
// C++ runtime's guard would bring in library code the launcher replaces.)
BOOL CALLBACK arm_plans_of_environment(INIT_ONCE*, void*, void**) {
  const std::wstring name = to_wide(ENV_VARIABLE);
  wchar_t buffer[1024];
  const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer, 1024);
  if (n == 0) return TRUE;
  const std::string text = n < 1024 ? from_wide(std::wstring_view(buffer, n)) : std::string("(too long)");
  const auto plans = parse(text);
  if (!plans) diag::fatal(ENV_VARIABLE, "malformed fault plan: " + text);
  for (const Plan& p : *plans) {
    if (!add(p)) diag::fatal(ENV_VARIABLE, "too many fault plans for one operation: " + text);
  }
  return TRUE;
}

INIT_ONCE g_environment_once = INIT_ONCE_STATIC_INIT;

void arm_from_environment() { InitOnceExecuteOnce(&g_environment_once, arm_plans_of_environment, nullptr, nullptr); }

}  // namespace

Effect next(Op op) {
  arm_from_environment();
  Slot& s = slot(op);
  const std::uint32_t call = s.calls.fetch_add(1) + 1;
  const std::uint32_t armed = s.armed.load();
  for (std::uint32_t i = 0; i < armed; ++i) {
    const Plan& p = s.plans[i];
    if (call >= p.first && (p.last == 0 || call <= p.last)) {
      if (p.before) p.before();
      return p.effect;
    }
  }
  return {};
}

bool arm(const Plan& plan) {
  arm_from_environment();
  return add(plan);
}

void disarm() {
  arm_from_environment();
  for (Slot& s : g_slots) {
    s.armed.store(0);
    s.calls.store(0);
  }
}

std::uint32_t calls(Op op) { return slot(op).calls.load(); }

std::optional<std::vector<Plan>> parse(std::string_view text) {
  std::vector<Plan> plans;
  for (;;) {
    const std::size_t end = text.find(';');
    const auto plan = parse_one(text.substr(0, end));
    if (!plan) return std::nullopt;
    plans.push_back(*plan);
    if (end == std::string_view::npos) return plans;
    text.remove_prefix(end + 1);
  }
}

}  // namespace vx::win32::fault
