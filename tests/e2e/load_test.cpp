// The control channel under load and against hostile peers, all on
// loopback with the launcher under Wine: a long run of requests over one
// connection, peers that break off at every stage, applications that leave
// with answers on their way, a second client while the first is served, a
// peer that streams before it authenticates and a request line of 256 MiB.
// Each case is bounded in count and in time; the figures they measure are
// printed as "[ figures  ]" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "client.hpp"
#include "common/expected_texts.hpp"
#include "harness.hpp"
#include "installation.hpp"

namespace vx::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace expected = vx::expected;

const std::string CLOSED = std::string(expected::NOTICE_CLOSED) + "\n";
const std::string INCORRECT = std::string(expected::NOTICE_INCORRECT_TOKEN) + "\n";

// The device facts of every clientId request here and the id they give.
constexpr std::string_view DEVICE = "&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows%2010";
constexpr std::string_view CLIENT_ID = "U4EMKPQEJNPP28RI";

// No launcher may grow by this much over a run, however long.
constexpr long MEMORY_BOUND_KIB = 1024;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void figure(const std::string& text) { std::printf("[ figures  ] %s\n", text.c_str()); }

// Request number n and its answer. Every other request is a clientId with
// an id of its own, so an answer that is lost, doubled or out of order
// shows as a mismatch.
struct Exchange {
  std::string request;
  std::string answer;
};
Exchange exchange(long n) {
  if (n % 2 == 0) return {"method=keepAlive\n", "reqId=\n"};
  const std::string id = std::to_string(n);
  return {"method=clientId&reqId=" + id + std::string(DEVICE) + "\n",
          "reqId=" + id + "&clientId=" + std::string(CLIENT_ID) + "\n"};
}

// Sends requests [from, to) pipelined in batches and checks every answer in
// order. A batch not answered within `limit` is a stall.
::testing::AssertionResult exchange_all(TcpClient& c, long from, long to,
                                        std::chrono::milliseconds limit = 10s) {
  // A batch's requests (about 56 KB) and answers (about 26 KB) fit the
  // loopback socket buffers, so sending it whole before reading cannot block
  // both sides. Batches much smaller are slow for a reason of TCP's own: the
  // launcher's answers after a batch's first wait until the first is
  // acknowledged (Nagle), which the peer, with nothing to send, delays.
  constexpr long BATCH = 1'000;
  for (long first = from; first < to; first += BATCH) {
    const long last = std::min(first + BATCH, to);
    std::string requests;
    for (long n = first; n < last; ++n) requests += exchange(n).request;
    c.send(requests);
    const auto until = Clock::now() + limit;
    for (long n = first; n < last; ++n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      const std::optional<std::string> line = c.read_line(std::max(left, 0ms));
      if (!line) return ::testing::AssertionFailure() << "no answer to request " << n << " within " << limit.count() << " ms";
      if (*line != exchange(n).answer) {
        return ::testing::AssertionFailure() << "request " << n << " was answered " << ::testing::PrintToString(*line)
                                             << " instead of " << ::testing::PrintToString(exchange(n).answer);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A connected, authenticated session.
struct Served {
  Session session;
  std::optional<TcpClient> client;

  // `limit`: how long the launcher may run before the harness stops it.
  explicit Served(std::chrono::milliseconds limit = 60s) {
    RunOptions o = session.installation().options();
    o.time_limit = limit;
    if (!session.start(o)) throw std::runtime_error("the launcher did not start the stand-in");
    client.emplace(session.port());
    client->send(session.token() + "\n");
  }
};

// 100,000 requests over one connection: all answered in order, no batch
// stalls, and the launcher's peak resident set after them is within 1 MiB
// of what it was after the first 1,000.
TEST(ManyRequests, OneConnectionStaysFlat) {
  constexpr long WARM_UP = 1'000;
  constexpr long TOTAL = 100'000;
  Served s(600s);
  ASSERT_TRUE(exchange_all(*s.client, 0, WARM_UP));
  const std::optional<ProcessMemory> early = process_memory(s.session.pid());
  ASSERT_TRUE(early) << "no memory figures for the launcher's process " << s.session.pid();
  const auto t0 = Clock::now();
  ASSERT_TRUE(exchange_all(*s.client, WARM_UP, TOTAL));
  const auto took = Clock::now() - t0;
  const std::optional<ProcessMemory> late = process_memory(s.session.pid());
  ASSERT_TRUE(late);
  s.client->close();
  const RunResult r = s.session.finish();
  EXPECT_EQ(r.exit_status, 0) << r.exit_status;
  EXPECT_TRUE(r.err.ends_with(CLOSED)) << r.err.substr(r.err.size() - std::min<std::size_t>(r.err.size(), 2000));
  EXPECT_EQ(r.err.find("panicked"), std::string::npos);

  EXPECT_LT(late->peak_kib - early->peak_kib, MEMORY_BOUND_KIB)
      << "peak resident set after " << WARM_UP << " requests: " << early->peak_kib << " KiB, after " << TOTAL << ": "
      << late->peak_kib << " KiB";
  const double seconds = milliseconds(took) / 1000;
  figure(std::to_string(TOTAL - WARM_UP) + " requests (keepAlive and clientId alternating, batches of 1,000, traced): " +
         std::to_string(seconds) + " s, " + std::to_string(static_cast<long>((TOTAL - WARM_UP) / seconds)) +
         " requests/s");
  figure("launcher after " + std::to_string(WARM_UP) + " requests: peak " + std::to_string(early->peak_kib) +
         " KiB, resident " + std::to_string(early->rss_kib) + " KiB; after " + std::to_string(TOTAL) + ": peak " +
         std::to_string(late->peak_kib) + " KiB, resident " + std::to_string(late->rss_kib) + " KiB; growth of the peak " +
         std::to_string(late->peak_kib - early->peak_kib) + " KiB");
}

enum class Cut { close, reset };

// How a series of runs ended: each one's time from the break to the
// launcher's end, and the count of each exit status.
struct Ends {
  std::vector<double> ms;
  std::map<int, int> statuses;

  // "N runs; status 0: N; from the break to the launcher's end: median M
  // ms, max X ms"
  std::string text() const {
    std::string out = std::to_string(ms.size()) + " runs;";
    for (const auto& [status, n] : statuses) out += " status " + std::to_string(status) + ": " + std::to_string(n) + ";";
    if (ms.empty()) return out;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    char spread[120];
    std::snprintf(spread, sizeof spread, " from the break to the launcher's end: median %.0f ms, max %.0f ms",
                  sorted[sorted.size() / 2], sorted.back());
    return out + spread;
  }
};

// Breaks the connection off, waits for the launcher and checks that it
// ended as for a close ("connection is closed", status 0) within a second.
RunResult break_off(Session& s, TcpClient& client, Cut cut, Ends& ends) {
  if (cut == Cut::close) {
    client.close();
  } else {
    client.reset();
  }
  const auto cut_at = Clock::now();
  RunResult r = s.finish();
  ends.ms.push_back(milliseconds(Clock::now() - cut_at));
  ++ends.statuses[r.exit_status];
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_LT(ends.ms.back(), 1000.0) << r;
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_TRUE(r.err.ends_with(CLOSED)) << r;
  EXPECT_EQ(r.err.find("panicked"), std::string::npos) << r;
  return r;
}

// Peers that break the connection off at each stage, many times each.
// Whatever the launcher has collected of a message is lost and it ends
// within a second, always as for a close ("connection is closed", status
// 0): a reset is a peer that left, while the token is read as in the
// request loop, and when it meets the launcher's answers on their way.
enum class Where {
  before_token,  // connected, nothing sent
  token,         // part of the token
  after_token,   // the token and its line feed
  request,       // one request answered, then part of another
  burst,         // the token and 200 requests in one write, cut at once
};

struct BreakCase {
  const char* label;
  Where where;
  Cut cut;
  int runs;
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.label; }

class BrokenPeer : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BrokenPeer, LauncherEndsWithinASecond) {
  const BreakCase& c = GetParam();
  Ends ends;
  for (int run = 0; run < c.runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Session s;
    ASSERT_TRUE(s.start());
    TcpClient client(s.port());
    switch (c.where) {
      case Where::before_token:
        break;
      case Where::token:
        client.send(s.token().substr(0, 20));
        break;
      case Where::after_token:
        client.send(s.token() + "\n");
        break;
      case Where::request:
        client.send(s.token() + "\n");
        ASSERT_TRUE(exchange_all(client, 0, 1));  // the request loop runs
        client.send("method=clientId&reqId=9&deviceId=ab");
        break;
      case Where::burst: {
        std::string burst = s.token() + "\n";
        for (long n = 0; n < 200; ++n) burst += exchange(n).request;
        client.send(burst);
        break;
      }
    }
    // Let the launcher take in what was sent before the break; a burst is
    // cut while its answers are on their way.
    if (c.where != Where::burst) std::this_thread::sleep_for(20ms);
    break_off(s, client, c.cut, ends);
    if (::testing::Test::HasFailure()) break;  // one failing run tells it all
  }
  figure(std::string(c.label) + ": " + ends.text());
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, BrokenPeer,
    ::testing::Values(BreakCase{"RequestThenClose", Where::request, Cut::close, 50},
                      BreakCase{"RequestThenReset", Where::request, Cut::reset, 50},
                      BreakCase{"TokenThenClose", Where::token, Cut::close, 10},
                      BreakCase{"BeforeTokenThenReset", Where::before_token, Cut::reset, 20},
                      BreakCase{"TokenThenReset", Where::token, Cut::reset, 20},
                      BreakCase{"AfterTokenThenReset", Where::after_token, Cut::reset, 20},
                      BreakCase{"BurstThenReset", Where::burst, Cut::reset, 20}),
    [](const auto& info) { return std::string(info.param.label); });

// An application that leaves with requests in flight: it pipelines 2 to
// 200 requests in one write and closes at once without reading an answer,
// every other run with a reset. The launcher's answers meet a connection
// that is gone; it ends as for a close, within a second, every time.
TEST(LeavingApplication, EndsLikeACloseEveryTime) {
  constexpr int RUNS = 100;
  Ends ends;
  int cut_short = 0;  // runs that ended before the last request's answer was traced
  for (int run = 0; run < RUNS; ++run) {
    const long count = 2 + 198L * run / (RUNS - 1);
    SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(count) + " requests");
    Session s;
    ASSERT_TRUE(s.start());
    TcpClient client(s.port());
    std::string all = s.token() + "\n";
    for (long n = 0; n < count; ++n) all += exchange(n).request;
    client.send(all);
    // Closed with answers arriving after it, the host resets it too.
    const RunResult r = break_off(s, client, run % 2 == 0 ? Cut::close : Cut::reset, ends);
    std::size_t answers = 0;
    for (std::size_t at = r.err.find(expected::TRACE_RESP_DATA); at != std::string::npos;
         at = r.err.find(expected::TRACE_RESP_DATA, at + 1))
      ++answers;
    if (answers < static_cast<std::size_t>(count)) ++cut_short;
    if (::testing::Test::HasFailure()) break;
  }
  figure("application leaving with 2 to 200 requests in flight: " + ends.text() +
         "; ended before the last request's answer was traced: " + std::to_string(cut_short));
}

// Clients that connect while the first is served, one of them while the
// first is in the middle of a request: their connects succeed (the backlog
// holds them) but nothing they send is read and not a byte comes back, and
// the first is served as before.
TEST(SecondClient, IsNeverAnsweredAndDisturbsNothing) {
  Served s;
  TcpClient& first = *s.client;
  ASSERT_TRUE(exchange_all(first, 0, 10));
  first.send("method=keep");
  TcpClient second(s.session.port());
  second.send(s.session.token() + "\nmethod=keepAlive\nmethod=clientId&reqId=second" + std::string(DEVICE) + "\n");
  {
    TcpClient third(s.session.port());
    third.send("x");
    third.reset();
  }
  first.send("Alive\n");
  EXPECT_EQ(first.read_line(), "reqId=\n");
  EXPECT_TRUE(exchange_all(first, 10, 1'000));
  EXPECT_EQ(second.read_line(500ms), std::nullopt);
  first.close();
  const RunResult r = s.session.finish();
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_TRUE(r.err.ends_with(CLOSED)) << r;
  EXPECT_EQ(r.err.find("reqId=second"), std::string::npos) << "the second client's request was read";
  // With the launcher gone, the connection waiting in its backlog goes too.
  EXPECT_TRUE(second.wait_closed(5s));
  EXPECT_EQ(second.received(), "");
}

// A peer that streams megabytes without a terminator before it has
// authenticated is refused once it has sent more than a token's length:
// long before its stream ends, and with the launcher's memory where it was.
TEST(StreamingPeer, IsRefusedEarlyWithBoundedMemory) {
  constexpr std::size_t STREAM = std::size_t{64} << 20;
  Session s;
  ASSERT_TRUE(s.start());
  const std::optional<ProcessMemory> idle = process_memory(s.pid());
  ASSERT_TRUE(idle);
  TcpClient c(s.port());
  const std::string chunk(64 << 10, 'A');
  std::size_t sent = 0;
  bool reset_while_sending = false;
  const auto t0 = Clock::now();
  try {
    while (sent < STREAM && Clock::now() - t0 < 30s) {
      c.send(chunk);
      sent += chunk.size();
    }
  } catch (const std::system_error&) {
    reset_while_sending = true;  // the launcher closed with our bytes unread
  }
  const bool closed = reset_while_sending || c.wait_closed(10s);
  const auto refused_after = Clock::now() - t0;
  const RunResult r = s.finish();
  const auto ended_after = Clock::now() - t0;
  EXPECT_TRUE(closed) << "the launcher kept the connection";
  EXPECT_LT(sent, STREAM) << "the whole stream was taken in";
  EXPECT_EQ(c.received(), "");
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_TRUE(r.err.ends_with(std::string(expected::TRACE_ACTUAL_TOKEN) + e2e::quoted(std::string(33, 'A')) + "\n" + INCORRECT))
      << r.err.substr(0, 4096);
  EXPECT_LT(r.peak_kib - idle->peak_kib, MEMORY_BOUND_KIB)
      << "idle peak " << idle->peak_kib << " KiB, peak while streamed at " << r.peak_kib << " KiB";
  char text[200];
  std::snprintf(text, sizeof text,
                "streaming peer: refused %.0f ms after the stream began, with %zu KiB sent of %zu; launcher ended "
                "after %.0f ms; its peak %ld KiB, idle %ld KiB",
                milliseconds(refused_after), sent >> 10, STREAM >> 10, milliseconds(ended_after), r.peak_kib,
                idle->peak_kib);
  figure(text);
}

// A request line of 256 MiB (of bytes 0x80, each two bytes once mapped) is
// skipped, not stored: one line names its length, the launcher's peak
// resident set stays within a few MiB of where it was, and the next request
// is answered.
TEST(HugeRequest, IsSkippedWithFlatMemory) {
  constexpr std::size_t LINE = std::size_t{256} << 20;
  constexpr long FEW_MIB_KIB = 4 * 1024;
  Session s;
  RunOptions o = s.installation().options();
  // Once the line is over the limit its rest is received 64 KiB at a time:
  // a few seconds. Were it 64 bytes at a time, each a round trip through
  // Wine's server, its 4 million receives would take from one to eight
  // minutes (slowest on an idle machine, whose cores sleep between them);
  // the limits stay as wide as that.
  o.time_limit = 1800s;
  ASSERT_TRUE(s.start(o));
  const std::optional<ProcessMemory> idle = process_memory(s.pid());
  ASSERT_TRUE(idle);
  TcpClient client(s.port());
  client.send(s.token() + "\n");
  ASSERT_TRUE(exchange_all(client, 0, 10));
  const std::string chunk(1 << 20, '\x80');
  const auto t0 = Clock::now();
  for (std::size_t sent = 0; sent < LINE; sent += chunk.size()) client.send(chunk);
  client.send("\n");
  ASSERT_TRUE(exchange_all(client, 10, 12, 300s));
  const auto took = Clock::now() - t0;
  const std::optional<ProcessMemory> after = process_memory(s.pid());
  ASSERT_TRUE(after);
  client.close();
  const RunResult r = s.finish();
  EXPECT_EQ(r.exit_status, 0) << r.exit_status;
  EXPECT_TRUE(r.err.ends_with(CLOSED)) << r.err.substr(r.err.size() - std::min<std::size_t>(r.err.size(), 2000));
  const std::string line = expected::refused_request(expected::SITE_REQ_DATA, expected::MSG_REQUEST_TOO_LONG) + ": " +
                           std::to_string(2 * LINE) + " bytes\n";
  EXPECT_NE(r.err.find(line), std::string::npos) << "no line " << line;
  EXPECT_LT(r.err.size(), std::size_t{1} << 20) << "the line reached the traces";
  EXPECT_LT(after->peak_kib - idle->peak_kib, FEW_MIB_KIB)
      << "peak resident set idle: " << idle->peak_kib << " KiB, after the line: " << after->peak_kib << " KiB";
  const double seconds = milliseconds(took) / 1000;
  char text[300];
  std::snprintf(text, sizeof text,
                "request line of %zu MiB (%zu bytes mapped): skipped and the next request answered in %.1f s "
                "(%.1f MiB/s); launcher's peak resident set idle %ld KiB, after the line %ld KiB (growth %ld KiB)",
                LINE >> 20, 2 * LINE, seconds, (LINE >> 20) / seconds, idle->peak_kib, after->peak_kib,
                after->peak_kib - idle->peak_kib);
  figure(text);
}

}  // namespace
}  // namespace vx::e2e
