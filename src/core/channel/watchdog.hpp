// The connection watchdog's polling, without the thread and the clock.
//
// serve_client starts the watchdog on its own thread just before it waits
// for the client, and sends the connection notice right after the accept.
// The watchdog sleeps one interval and polls the notice, WATCHDOG_POLLS
// times; if it has not seen the notice by then, the launcher gives up with
// the notice-and-exit "cannot run: no client connection\n" (exit 0). A
// client accepted after the last poll comes too late.
//
// With desktop notices on, the watchdog also watches the Java process: one
// that has ended without its application connecting ends the launcher the
// same way within about two seconds, not after the whole minute.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vx::channel {

inline constexpr int WATCHDOG_POLLS = 60;
// One interval of the watchdog's sleep.
inline constexpr std::chrono::milliseconds WATCHDOG_INTERVAL{1000};

// The channel that carries the connection notice from the main thread to
// the watchdog. Exactly one value is ever sent, true, so one atomic flag is
// the whole channel: sending never blocks, polling never blocks, and it
// needs no lock and no thread library. The watchdog thread is never
// joined and may still poll after serve_client has returned, so the
// launcher gives its channel static storage, not a place on a stack.
class NoticeChannel {
 public:
  // The connection notice. Sending it again changes nothing.
  void send() noexcept { seen_.store(true, std::memory_order_release); }
  // Whether the notice has been sent; never waits.
  bool poll() const noexcept { return seen_.load(std::memory_order_acquire); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> seen_{false};
};

// One interval of the watchdog's sleep. The launcher's sleeps on a
// high-resolution waitable timer (Sleep as fallback); tests count.
class WatchdogSleep {
 public:
  virtual ~WatchdogSleep() = default;
  virtual void sleep_interval() = 0;
};

// The Java process, as the watchdog looks at it at each poll. Never
// deleted through this interface.
class RuntimeWatch {
 public:
  // Its exit code once it has ended; nothing while it runs. Never waits.
  virtual std::optional<std::uint32_t> exit_code() = 0;

 protected:
  ~RuntimeWatch() = default;
};

struct WatchdogEnd {
  enum class Kind { connected, expired, runtime_ended };
  Kind kind;
  std::uint32_t exit_code = 0;  // runtime_ended: the runtime's
};

// WATCHDOG_POLLS times: sleep one interval, then poll. Returns connected at
// the first poll that sees the notice (a notice sent before the first sleep
// is seen at the first poll, after one sleep); expired after the last poll
// saw nothing, and then the caller ends the process.
//
// With a runtime to watch, each poll also looks at it, before the notice:
// a runtime found ended at a poll that sees no notice gets one interval
// more, for an application that connected just before its runtime ended
// and that the main thread has not accepted yet; if the next poll sees no
// notice either, the result is runtime_ended with its exit code.
WatchdogEnd run_watchdog(const NoticeChannel& notice, WatchdogSleep& sleep, RuntimeWatch* runtime);

// Without a runtime to watch: true when connected, false when expired.
inline bool run_watchdog(const NoticeChannel& notice, WatchdogSleep& sleep) {
  return run_watchdog(notice, sleep, nullptr).kind == WatchdogEnd::Kind::connected;
}

}  // namespace vx::channel
