// The launcher when a system call fails or comes up short, seen from outside:
// veltrix_fault.exe is the launcher on the test build of the platform layer,
// whose fault seam makes the calls that VELTRIX_FAULT names fail with a
// chosen error or take fewer bytes than asked (src/win32/fault_plan.hpp has
// the form). The test plays the application over loopback as in
// channel_test.cpp and looks at what the launcher wrote and how it ended.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "client.hpp"
#include "common/expected_texts.hpp"
#include "harness.hpp"
#include "installation.hpp"

namespace vx::e2e {
namespace {

namespace expected = vx::expected;
using expected::fatal_head;

const std::string CLOSED = std::string(expected::NOTICE_CLOSED) + "\n";
const std::string NOTE(expected::FATAL_NOTE);

fs::path fault_launcher() { return env_path("VELTRIX_FAULT_LAUNCHER"); }

// An installation of the fault launcher with the plans `plan`.
RunOptions with_plan(Installation& inst, std::string_view plan) {
  inst.dir.copy_file(fault_launcher(), "veltrix.exe");
  RunOptions o = inst.options();
  o.env.emplace_back("VELTRIX_FAULT", std::string(plan));
  return o;
}

// How a run must end: its exit status and the end of its standard error,
// which for a fatal error with a system error as its detail is the text up
// to that error's message (the system's text, Wine's wording) and the end.
struct Ending {
  int status;
  std::string err_end;          // standard error ends with this
  std::string err_before = "";  // ... and, when not empty, holds this before it
};

Ending orderly(const std::string& err_end) { return {0, err_end}; }

Ending fatal(std::string_view site, std::string_view message) {
  return {FAST_FAIL_STATUS, fatal_head("main", site) + "\n" + std::string(message) + "\n" + NOTE};
}

// message + ": Os { code: <code>, kind: <kind>, message: "<system text>" }"
Ending fatal_os(std::string_view site, std::string_view message, int code, std::string_view kind) {
  return {FAST_FAIL_STATUS, "\" }\n" + NOTE,
          fatal_head("main", site) + "\n" + std::string(message) + ": Os { code: " + std::to_string(code) +
              ", kind: " + std::string(kind) + ", message: \""};
}

void expect_ending(const RunResult& r, const Ending& e) {
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.exit_status, e.status) << r;
  EXPECT_TRUE(r.err.ends_with(e.err_end)) << r;
  if (!e.err_before.empty()) {
    const std::size_t at = r.err.rfind(e.err_before);
    EXPECT_TRUE(at != std::string::npos && at + e.err_before.size() <= r.err.size() - e.err_end.size()) << r;
  }
  if (e.status == 0) {
    EXPECT_EQ(r.err.find("panicked"), std::string::npos) << r;
  }
}

// ---- start-up: the socket library and the watchdog's thread ----

struct StartCase {
  const char* label;
  const char* plan;
  bool jvm_started;  // whether javaw.exe ran before the launcher stopped
  Ending ending;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

class StartFault : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFault, IsAFatalError) {
  const StartCase& c = GetParam();
  Installation inst("install");
  inst.peer = Peer::test;  // the stand-in records and ends without connecting
  const RunResult r = run_windows(inst.root / "veltrix.exe", with_plan(inst, c.plan));
  expect_ending(r, c.ending);
  EXPECT_EQ(inst.wait_for_record(std::chrono::seconds(c.jvm_started ? 30 : 1)).has_value(), c.jvm_started);
}

INSTANTIATE_TEST_SUITE_P(
    Fatal, StartFault,
    ::testing::Values(
        // Before any port is tried: no listener, no JVM.
        StartCase{"SocketLibrary", "wsa_startup:1:10091", false,
                  fatal("src\\net", "assertion `left == right` failed\n  left: 10091\n right: 0")},
        // The watchdog is started after the JVM, before the accept.
        StartCase{"WatchdogThread", "create_thread:1:8", true,
                  fatal_os("src\\thread", "failed to spawn thread", 8, "OutOfMemory")},
        // Every port taken: each bind fails, and no listener means no JVM.
        StartCase{"AllPortsTaken", "bind:1+:10048", false,
                  fatal("src\\mysocket:22:5", "cannot run: unable to start the listener server")},
        // The JVM runs, then accepting its connection fails.
        StartCase{"Accept", "accept:1:10054", true,
                  fatal_os("src\\mysocket:47:25", "cannot run: client connection failed", 10054, "ConnectionReset")},
        // The archive opens but cannot be read: no JVM.
        StartCase{"ArchiveRead", "read_file:1:23", false,
                  fatal_os("src\\lib:55:78", "cannot run: file not found", 23, "Uncategorized")}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- the control channel: receives and sends ----

const std::string KEEP_ALIVE_REQUEST = "method=keepAlive&reqId=5";
const std::string KEEP_ALIVE_RESPONSE = "reqId=\n";
const std::string CLIENT_ID_REQUEST =
    "method=clientId&reqId=12&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows%2010";
const std::string CLIENT_ID_RESPONSE = "reqId=12&clientId=U4EMKPQEJNPP28RI\n";
constexpr std::size_t TOKEN_LENGTH = 32;

// Runs the fault launcher with `plan`, `play` being its application. The
// launcher must end by itself: the application's side stays open until it
// has, unless the play closes it.
RunResult serve_with(const std::string& plan, const std::function<void(TcpClient&, const std::string&)>& play) {
  Session s;
  RunOptions o = with_plan(s.installation(), plan);
  o.time_limit = std::chrono::seconds(20);
  if (!s.start(o)) {
    ADD_FAILURE() << "the launcher did not start the stand-in";
    return s.finish();
  }
  TcpClient client(s.port());
  play(client, s.token());
  return s.finish();
}

// On systems that predate WSA_FLAG_NO_HANDLE_INHERIT, WSASocketW refuses
// the flag with WSAEINVAL (10022) or WSAEPROTOTYPE (10041): the socket is
// made without it, and the launcher serves as usual.
TEST(SocketFlagRefused, TheListenerIsMadeWithoutItAndServes) {
  for (const char* code : {"10022", "10041"}) {
    SCOPED_TRACE(code);
    const RunResult r =
        serve_with(std::string("wsa_socket:1:") + code, [](TcpClient& client, const std::string& token) {
          client.send(token + "\n" + CLIENT_ID_REQUEST + "\n");
          EXPECT_EQ(client.read_line(), CLIENT_ID_RESPONSE);
          client.close();
        });
    expect_ending(r, orderly(CLOSED));
  }
}

// Receives of one byte each, so that the Nth receive is the one that would
// take the Nth byte: the token and its line feed are the first 33, a
// request's bytes follow. Where the Nth fails with the code:
//   - interrupted, the receive is made again and nothing is lost, in the
//     token as in a request;
//   - a broken connection (reset, aborted, shut down) ends it like a close;
//   - any other error, the same in the request loop, but a fatal error
//     with the code as its detail while the token is read.
enum class Effect { interrupted, broken, other };
struct ReceiveCase {
  const char* label;
  int code;
  const char* kind;
  Effect effect;
};
void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.label; }

class ReceiveFault : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(ReceiveFault, AtEachReceiveInTurn) {
  const ReceiveCase& c = GetParam();
  const std::string sent = std::string(TOKEN_LENGTH, '?') + "\n" + KEEP_ALIVE_REQUEST + "\n";
  for (std::size_t n = 1; n <= sent.size() + 1; ++n) {
    SCOPED_TRACE(testing::Message() << "receive " << n << " fails");
    const bool in_token = n <= TOKEN_LENGTH + 1;
    const bool interrupted = c.effect == Effect::interrupted;
    const bool answered = interrupted || n > sent.size();
    const std::string plan = "recv:" + std::to_string(n) + ":" + std::to_string(c.code) + ";recv:1+:max=1";
    const RunResult r = serve_with(plan, [&](TcpClient& client, const std::string& token) {
      client.send(token + "\n" + KEEP_ALIVE_REQUEST + "\n");
      EXPECT_EQ(client.read_line(), answered ? std::optional(KEEP_ALIVE_RESPONSE) : std::nullopt);
      if (interrupted) client.close();  // the launcher goes on till then
    });
    expect_ending(r, in_token && c.effect == Effect::other
                         ? fatal_os("src\\mysocket:52:54", "cannot run: read client message error", c.code, c.kind)
                         : orderly(CLOSED));
    if (::testing::Test::HasFailure()) break;  // one run of the loop tells it
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReceiveFault,
    ::testing::Values(ReceiveCase{"Reset", 10054, "ConnectionReset", Effect::broken},
                      ReceiveCase{"Aborted", 10053, "ConnectionAborted", Effect::broken},
                      ReceiveCase{"ShutDown", 10058, "Uncategorized", Effect::broken},
                      ReceiveCase{"NoBuffers", 10055, "Uncategorized", Effect::other},
                      ReceiveCase{"Interrupted", 10004, "Uncategorized", Effect::interrupted}),
    [](const auto& info) { return std::string(info.param.label); });

// Receives of one byte each frame every message of one write.
TEST(ReceiveShort, EveryMessageOfOneWriteIsServed) {
  const RunResult r = serve_with("recv:1+:max=1", [](TcpClient& client, const std::string& token) {
    client.send(token + "\n" + KEEP_ALIVE_REQUEST + "\n" + CLIENT_ID_REQUEST + "\n");
    EXPECT_EQ(client.read_line(), KEEP_ALIVE_RESPONSE);
    EXPECT_EQ(client.read_line(), CLIENT_ID_RESPONSE);
    client.close();
  });
  expect_ending(r, orderly(CLOSED));
}

// Sends of one byte each: the response line arrives whole. Where the Nth
// send instead fails, the application has the line's first N-1 bytes and
// the launcher stops: like a close when the connection broke, with the
// fatal write error for any other error or a send that takes nothing. An
// interrupted send is made again.
struct SendCase {
  const char* label;
  const char* effect;  // of the Nth send, as VELTRIX_FAULT writes it
  std::optional<Ending> ending;  // none: the line arrives whole
};
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.label; }

class SendFault : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendFault, AtEachSendInTurn) {
  const SendCase& c = GetParam();
  for (std::size_t n = 1; n <= CLIENT_ID_RESPONSE.size() + 1; ++n) {
    SCOPED_TRACE(testing::Message() << "send " << n);
    const bool fails = c.ending && n <= CLIENT_ID_RESPONSE.size();
    const std::string plan = "send:" + std::to_string(n) + ":" + c.effect + ";send:1+:max=1";
    const RunResult r = serve_with(plan, [&](TcpClient& client, const std::string& token) {
      client.send(token + "\n" + CLIENT_ID_REQUEST + "\n");
      if (fails) {
        EXPECT_EQ(client.read_line(), std::nullopt);
        EXPECT_EQ(client.received(), CLIENT_ID_RESPONSE.substr(0, n - 1));
      } else {
        EXPECT_EQ(client.read_line(), CLIENT_ID_RESPONSE);
        client.close();
      }
    });
    expect_ending(r, fails ? *c.ending : orderly(CLOSED));
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Effects, SendFault,
    ::testing::Values(
        SendCase{"Reset", "10054", orderly(CLOSED)},
        SendCase{"NoBuffers", "10055",
                 fatal_os("src\\mysocket:113:44", "cannot run: write message error", 10055, "Uncategorized")},
        SendCase{"TakesNothing", "max=0",
                 fatal("src\\mysocket:113:44",
                       "cannot run: write message error: Error { kind: WriteZero, message: \"failed to write whole "
                       "buffer\" }")},
        SendCase{"Interrupted", "10004", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vx::e2e
