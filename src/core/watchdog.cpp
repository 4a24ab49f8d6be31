/*
 * Polls a notice channel up to WATCHDOG_POLLS times, one sleep apart, and returns true at the
 * first notice seen.
 */
#include "core/watchdog.hpp"

namespace vx {

bool run_watchdog(const NoticeChannel& notice, WatchdogSleep& sleep) {
  for (int poll = 0; poll < WATCHDOG_POLLS; ++poll) {
    sleep.sleep_interval();
    if (notice.poll()) return true;
  }
  return false;
}

}  // namespace vx
