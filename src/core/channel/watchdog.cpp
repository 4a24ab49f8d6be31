#include "core/channel/watchdog.hpp"

namespace vx::channel {

bool run_watchdog(const NoticeChannel& notice, WatchdogSleep& sleep) {
  for (int poll = 0; poll < WATCHDOG_POLLS; ++poll) {
    sleep.sleep_interval();
    if (notice.poll()) return true;
  }
  return false;
}

}  // namespace vx::channel
