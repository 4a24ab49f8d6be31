#include "win32/thread.hpp"

#include <windows.h>

#include "win32/fault.hpp"
#include "win32/handle.hpp"
#include "win32/syserr.hpp"

namespace vx::win32 {
namespace {

// Not in every SDK's headers: the timer that honours due times below the
// system's clock tick (Windows 10 1803 on). Older systems refuse the flag,
// and the caller then falls back to Sleep.
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION_FLAG = 0x00000002;

struct Start {
  void (*body)(void*);
  void* arg;
};

DWORD WINAPI thread_entry(void* p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  start.body(start.arg);
  return 0;
}

bool sleep_on_timer(std::int64_t units_100ns) {
  UniqueKernel timer(sys::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION_FLAG,
                                                 TIMER_ALL_ACCESS));
  if (!timer) return false;
  LARGE_INTEGER due;
  due.QuadPart = -units_100ns;  // negative: relative to now
  if (!sys::SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) return false;
  return sys::WaitForSingleObject(timer.get(), INFINITE) == WAIT_OBJECT_0;
}

}  // namespace

Result<void> spawn_detached(void (*body)(void*), void* arg) {
  auto* start = new Start{body, arg};
  UniqueKernel thread(sys::CreateThread(nullptr, 0, thread_entry, start, 0, nullptr));
  if (!thread) {
    IoError e = last_os_error();
    delete start;
    return e;
  }
  return {};
}

void sleep_precise(std::chrono::milliseconds duration) {
  // The timer's due time counts 100 ns units, Sleep milliseconds.
  if (!sleep_on_timer(duration.count() * 10'000)) sys::Sleep(static_cast<DWORD>(duration.count()));
}

}  // namespace vx::win32
