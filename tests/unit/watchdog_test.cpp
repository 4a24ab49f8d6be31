#include "core/channel/watchdog.hpp"

#include <gtest/gtest.h>

namespace {

// Counts the sleeps and sends the notice during the chosen one (0: before
// the watchdog starts; never when out of range).
class FakeSleep : public vx::channel::WatchdogSleep {
 public:
  FakeSleep(vx::channel::NoticeChannel& notice, int send_during) : notice_(notice), send_during_(send_during) {}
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
    EXPECT_EQ(vx::channel::run_watchdog(notice, sleep), c.seen) << c.name;
    EXPECT_EQ(sleep.sleeps, c.sleeps) << c.name;
  }
}

TEST(NoticeChannel, OneValueEverSent) {
  vx::channel::NoticeChannel notice;
  EXPECT_FALSE(notice.poll());
  notice.send();
  notice.send();
  EXPECT_TRUE(notice.poll());
  EXPECT_TRUE(notice.poll());  // polling does not take it away
}

}  // namespace
