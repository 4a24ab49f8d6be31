// Threads and sleeping.
#pragma once

#include <chrono>

#include "core/result.hpp"

namespace vx::win32 {

// Starts `body(arg)` on a new thread and releases the thread's handle at
// once: the thread is never joined or waited for, and ends with the
// process if it has not ended before. The error is CreateThread's.
Result<void> spawn_detached(void (*body)(void*), void* arg);

// Sleeps `duration` on a high-resolution waitable timer; when the timer
// cannot be created, set or waited on, sleeps the same duration with Sleep
// instead.
void sleep_precise(std::chrono::milliseconds duration);

}  // namespace vx::win32
