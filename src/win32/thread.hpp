// Threads and sleeping.
#pragma once

#include <cstdint>

#include "core/result.hpp"

namespace vx::win32 {

// Starts `body(arg)` on a new thread and releases the thread's handle at
// once: the thread is never joined or waited for, and ends with the
// process if it has not ended before. The error is CreateThread's.
Result<void> spawn_detached(void (*body)(void*), void* arg);

// Sleeps `units_100ns` (in 100 ns units) on a high-resolution waitable
// timer; when the timer cannot be created, set or waited on, sleeps with
// Sleep for `fallback_ms` milliseconds instead.
void sleep_precise(std::int64_t units_100ns, std::uint32_t fallback_ms);

}  // namespace vx::win32
