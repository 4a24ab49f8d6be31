/*
 * Drives run_watchdog through fake sleeps and a fake runtime so that each timing case is counted
 * exactly: the watchdog sleeps an interval, then polls the notice channel, up to sixty times.
 * FakeSleep sends the notice from inside a chosen sleep. FakeRuntime reports an exit once the
 * shared sleep counter reaches its chosen sleep, so both fakes run on the same clock.
 */
#include "core/channel/watchdog.hpp"

#include <gtest/gtest.h>

namespace {

// Counts the sleeps and sends the notice during the chosen one (0: before
// the watchdog starts; never when out of range).
class FakeSleep : public vx::channel::WatchdogSleep {
 public:
  FakeSleep(vx::channel::NoticeChannel& notice, int send_during) : notice_(notice), send_during_(send_during) {}
  // The count is raised before the compare, so the first sleep is 1 and a send_during of 0 never
  // matches here; the test sends the notice itself beforehand for that case.
  void sleep_interval() override {
    if (++sleeps == send_during_) notice_.send();
  }
  int sleeps = 0;

 private:
  vx::channel::NoticeChannel& notice_;
  int send_during_;
};

TEST(Watchdog, PollsAfterEachSleepUntilTheNoticeOrTheSixtiethPoll) {
  struct Case {
    const char* name;
    int send_during;  // 0: before the first sleep
    bool seen;
    int sleeps;
  } cases[] = {
      {"before the first poll", 0, true, 1},
      {"during the first sleep", 1, true, 1},
      {"at poll 59", 59, true, 59},
      {"at the last poll", 60, true, 60},
      {"never", 61, false, 60},
  };
  for (const auto& c : cases) {
    vx::channel::NoticeChannel notice;
    if (c.send_during == 0) notice.send();
    FakeSleep sleep(notice, c.send_during);
    // The sleep count is 1 even when the notice was sent before the start, so the first poll
    // always follows a sleep; 61 is past the last poll, which gives false after 60 sleeps.
    EXPECT_EQ(vx::channel::run_watchdog(notice, sleep), c.seen) << c.name;
    EXPECT_EQ(sleep.sleeps, c.sleeps) << c.name;
  }
}

// The Java process ends during the chosen sleep (never when out of range).
class FakeRuntime : public vx::channel::RuntimeWatch {
 public:
  FakeRuntime(const FakeSleep& sleep, int ends_during, std::uint32_t code)
      : sleep_(sleep), ends_during_(ends_during), code_(code) {}
  std::optional<std::uint32_t> exit_code() override {
    ++looks;
    // Uses >= so that once the process has ended it stays ended at every later look.
    if (sleep_.sleeps >= ends_during_) return code_;
    return std::nullopt;
  }
  int looks = 0;

 private:
  const FakeSleep& sleep_;
  int ends_during_;
  std::uint32_t code_;
};

TEST(Watchdog, ARuntimeThatEndsUnconnectedEndsTheWatchAtThePollAfter) {
  using Kind = vx::channel::WatchdogEnd::Kind;
  struct Case {
    const char* name;
    int ends_during;
    int send_during;  // 61: never
    Kind kind;
    int sleeps;
  } cases[] = {
      {"ends at once", 1, 61, Kind::runtime_ended, 2},
      {"ends during sleep 7", 7, 61, Kind::runtime_ended, 8},
      {"connects in the same interval", 3, 3, Kind::connected, 3},
      {"connected just before it ended: the extra interval", 3, 4, Kind::connected, 4},
      {"connects later than the extra interval", 3, 5, Kind::runtime_ended, 4},
      {"ends during sleep 59", 59, 61, Kind::runtime_ended, 60},
      {"ends during the last sleep", 60, 61, Kind::expired, 60},
      {"connected, then ended", 10, 2, Kind::connected, 2},
      {"never ends", 61, 61, Kind::expired, 60},
  };
  for (const auto& c : cases) {
    vx::channel::NoticeChannel notice;
    FakeSleep sleep(notice, c.send_during);
    FakeRuntime runtime(sleep, c.ends_during, 259);  // STILL_ACTIVE's value, an exit code like any other
    // After an exit is seen the watchdog sleeps one more interval and polls again, so a notice
    // sent during that interval still counts. Ending during sleep 3 with the notice in sleep 4
    // gives connected after 4 sleeps, and with the notice in sleep 5 it gives runtime_ended after
    // 4. An end during sleep 60 leaves no extra interval, so the watch expires.
    const vx::channel::WatchdogEnd end = vx::channel::run_watchdog(notice, sleep, &runtime);
    EXPECT_EQ(end.kind, c.kind) << c.name;
    EXPECT_EQ(sleep.sleeps, c.sleeps) << c.name;
    EXPECT_EQ(runtime.looks, c.sleeps) << c.name << ": one look per poll";
    if (c.kind == Kind::runtime_ended) {
      EXPECT_EQ(end.exit_code, 259u) << c.name;
    }
  }
}

TEST(NoticeChannel, OneValueEverSent) {
  vx::channel::NoticeChannel notice;
  EXPECT_FALSE(notice.poll());
  notice.send();
  // A second send is harmless, since the channel holds one value.
  notice.send();
  EXPECT_TRUE(notice.poll());
  EXPECT_TRUE(notice.poll());  // polling does not take it away
}

}  // namespace
