#include "core/channel/watchdog.hpp"

namespace vx::channel {

WatchdogEnd run_watchdog(const NoticeChannel& notice, WatchdogSleep& sleep, RuntimeWatch* runtime) {
  bool ended_before = false;
  for (int poll = 0; poll < WATCHDOG_POLLS; ++poll) {
    sleep.sleep_interval();
    // The runtime before the notice: a notice that comes between the two
    // is then not missed.
    const std::optional<std::uint32_t> ended = runtime != nullptr ? runtime->exit_code() : std::nullopt;
    if (notice.poll()) return {WatchdogEnd::Kind::connected};
    if (ended) {
      if (ended_before) return {WatchdogEnd::Kind::runtime_ended, *ended};
      ended_before = true;
    }
  }
  return {WatchdogEnd::Kind::expired};
}

}  // namespace vx::channel
