// The control channel seen from the application's side: the test plays the
// application over loopback with the token and port the stand-in javaw.exe
// was given, while the launcher runs under Wine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <ostream>
#include <thread>

#include "client.hpp"
#include "common/expected_texts.hpp"
#include "harness.hpp"
#include "installation.hpp"
#include "unit/mslnk_testutil.hpp"

namespace vx::e2e {
namespace {

using namespace std::chrono_literals;

namespace expected = vx::expected;

const std::string CLOSED = std::string(expected::NOTICE_CLOSED) + "\n";
const std::string INCORRECT = std::string(expected::NOTICE_INCORRECT_TOKEN) + "\n";

std::string token_trace(std::string_view text) {
  return std::string(expected::TRACE_ACTUAL_TOKEN) + quoted(text) + "\n";
}

std::string trace(std::string_view prefix, std::string_view rendered) {
  return std::string(prefix) + std::string(rendered) + "\n";
}

std::string param_error(std::string_view site) { return expected::refused_request(site, expected::MSG_PARAM_ERROR); }

// A session whose client has connected and sent the token with `ending`.
struct Connected {
  Session session;
  std::optional<TcpClient> client;

  explicit Connected(std::string_view ending = "\n") {
    if (!session.start()) throw std::runtime_error("the launcher did not start the stand-in");
    client.emplace(session.port());
    client->send(session.token() + std::string(ending));
  }

  // The response line to one request.
  std::optional<std::string> ask(std::string_view request) {
    client->send(std::string(request) + "\n");
    return client->read_line();
  }

  // Closes the connection and waits for the launcher to end.
  RunResult close() {
    client->close();
    return session.finish();
  }
};

struct TokenCase {
  const char* label;
  std::string (*bytes)(const std::string& token);  // what the client sends first
};
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.label; }

class AcceptedToken : public ::testing::TestWithParam<TokenCase> {};

// Each form reaches the request loop: keepAlive is answered.
TEST_P(AcceptedToken, IsFollowedByService) {
  Session s;
  ASSERT_TRUE(s.start());
  TcpClient c(s.port());
  const std::string bytes = GetParam().bytes(s.token());
  if (std::string_view(GetParam().label) == "TwoParts") {
    c.send(bytes.substr(0, 20));
    std::this_thread::sleep_for(300ms);
    c.send(bytes.substr(20));
  } else {
    c.send(bytes);
  }
  c.send("method=keepAlive\n");
  EXPECT_EQ(c.read_line(), "reqId=\n");
  c.close();
  const RunResult r = s.finish();
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_NE(r.err.find(token_trace(s.token())), std::string::npos) << r;
  EXPECT_TRUE(r.err.ends_with(CLOSED)) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedToken,
    ::testing::Values(TokenCase{"LineFeed", [](const std::string& t) { return t + "\n"; }},
                      TokenCase{"CrLf", [](const std::string& t) { return t + "\r\n"; }},
                      TokenCase{"TwoParts", [](const std::string& t) { return t + "\n"; }},
                      TokenCase{"NulsBetween", [](const std::string& t) {
                        std::string out;
                        for (char ch : t) out += std::string(1, ch) + '\0';
                        return out + "\n";
                      }}),
    [](const auto& info) { return std::string(info.param.label); });

class RefusedToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(RefusedToken, EndsTheLauncherWithTheNotice) {
  Session s;
  ASSERT_TRUE(s.start());
  TcpClient c(s.port());
  const std::string sent = GetParam().bytes(s.token());
  c.send(sent);
  EXPECT_TRUE(c.wait_closed()) << "the launcher kept the connection";
  EXPECT_EQ(c.received(), "") << "a wrong token was answered";
  const RunResult r = s.finish();
  EXPECT_EQ(r.exit_status, 0) << r;
  const std::string message = sent.substr(0, sent.find('\n'));
  EXPECT_TRUE(r.err.ends_with(token_trace(message) + std::string(INCORRECT))) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RefusedToken,
    ::testing::Values(TokenCase{"OtherCase", [](const std::string& t) {
                        std::string out = t;
                        for (char& ch : out) ch = std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch);
                        return out + "\n";
                      }},
                      TokenCase{"OneExtra", [](const std::string& t) { return t + "x\n"; }},
                      TokenCase{"OneMissing", [](const std::string& t) { return t.substr(1) + "\n"; }},
                      TokenCase{"EmptyFirstMessage", [](const std::string& t) { return "\n" + t + "\n"; }}),
    [](const auto& info) { return std::string(info.param.label); });

// A peer that streams without a terminator is refused once it has sent more
// than a token's length, long before its stream ends.
TEST(Token, EndlessFirstMessageIsRefusedEarly) {
  Session s;
  ASSERT_TRUE(s.start());
  TcpClient c(s.port());
  const std::string megabyte(1 << 20, 'A');
  bool refused = false;
  try {
    for (int i = 0; i < 8; ++i) c.send(megabyte);
  } catch (const std::system_error&) {
    refused = true;  // reset by the launcher while we were still sending
  }
  refused = c.wait_closed() || refused;
  EXPECT_TRUE(refused);
  const RunResult r = s.finish();
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_TRUE(r.err.ends_with(std::string(INCORRECT))) << r;
  EXPECT_LT(r.err.size(), 4096u) << "the trace holds far more than the cap";
}

TEST(Requests, KeepAliveRoundTripTraces) {
  Connected c;
  EXPECT_EQ(c.ask("method=keepAlive&reqId=5"), "reqId=\n");
  const RunResult r = c.close();
  EXPECT_EQ(r.exit_status, 0) << r;
  const std::string traces = token_trace(c.session.token()) +
                             trace(expected::TRACE_REQ_DATA, "\"method=keepAlive&reqId=5\"") +
                             trace(expected::TRACE_DECODED, "\"method=keepAlive&reqId=5\"") +
                             trace(expected::TRACE_REQ_MAP, "{\n    \"method\": \"keepAlive\",\n    \"reqId\": \"5\",\n}") +
                             trace(expected::TRACE_RESP_MAP, "{}") +
                             trace(expected::TRACE_RESP_DATA, "\"reqId=\\n\"") + CLOSED;
  const std::size_t at = r.err.find(token_trace(c.session.token()));
  ASSERT_NE(at, std::string::npos) << r;
  EXPECT_EQ(r.err.substr(at), traces);
}

TEST(Requests, ClientIdIsDerivedOncePerProcess) {
  Connected c;
  EXPECT_EQ(c.ask("method=clientId&reqId=12&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows%2010"),
            "reqId=12&clientId=U4EMKPQEJNPP28RI\n");
  EXPECT_EQ(c.ask("method=clientId&reqId=13&deviceId=xyz&deviceName=PC&deviceVersion=11&osName=Linux"),
            "reqId=13&clientId=U4EMKPQEJNPP28RI\n");
  EXPECT_EQ(c.close().exit_status, 0);
}

TEST(Requests, ShortcutIsWrittenAndAnswered) {
  const fs::path dir = worked_example_source();
  Connected c;
  EXPECT_EQ(c.ask("reqId=7&method=mslnk&source=C%3A%5Ca%5Cb.txt&target=C%3A%5Ca%5Cb.lnk"), "reqId=7\n");
  const RunResult r = c.close();
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.out, std::string(expected::NOTICE_LINK_CREATED) + "\n") << r;
  const std::string link = file_bytes(dir / "b.lnk");
  const std::vector<std::uint8_t> bytes(link.begin(), link.end());
  EXPECT_EQ(bytes.size(), 251u);
  EXPECT_EQ(bytes, mslnk_test::WORKED_EXAMPLE);
  fs::remove_all(dir);
}

// A shortcut never destroys a file: a relative target (which the launcher's
// current directory, the installation, would complete), a document and the
// source itself are each refused with a trace, answered, and left as they
// were; the launcher goes on serving.
TEST(Requests, ShortcutNeverReplacesAFile) {
  const fs::path dir = Config::get().wineprefix / "drive_c" / "a";
  fs::create_directories(dir);
  const std::string source_bytes = "hello world\n", document = "an ordinary document\r\n";
  { std::ofstream(dir / "b.txt", std::ios::binary) << source_bytes; }
  { std::ofstream(dir / "doc.txt", std::ios::binary) << document; }
  Connected c;
  const fs::path archive = c.session.installation().root / "libs" / "veltrix.jar";
  const std::string archive_bytes = file_bytes(archive);
  ASSERT_FALSE(archive_bytes.empty());
  EXPECT_EQ(c.ask("reqId=1&method=mslnk&source=C%3A%5Ca%5Cb.txt&target=libs%5Cveltrix.jar"), "reqId=1\n");
  EXPECT_EQ(c.ask("reqId=2&method=mslnk&source=C%3A%5Ca%5Cb.txt&target=C%3A%5Ca%5Cdoc.txt"), "reqId=2\n");
  EXPECT_EQ(c.ask("reqId=3&method=mslnk&source=C%3A%5Ca%5Cb.txt&target=C%3A%5Ca%5Cb.txt"), "reqId=3\n");
  EXPECT_EQ(c.ask("method=keepAlive&reqId=4"), "reqId=\n");
  const RunResult r = c.close();
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.out, "") << r;
  EXPECT_EQ(file_bytes(archive), archive_bytes);
  EXPECT_EQ(file_bytes(dir / "doc.txt"), document);
  EXPECT_EQ(file_bytes(dir / "b.txt"), source_bytes);
  const auto traced = [&](std::string_view message) {
    return std::string(expected::TRACE_WRITE_FILE) + "MSLinkError {\n    kind: \"io\",\n    message: \"" +
           std::string(message) + "\",\n}\n";
  };
  const std::string relative = traced(expected::MSG_TARGET_RELATIVE_PATH);
  const std::string not_a_shortcut = traced(expected::MSG_TARGET_NOT_A_SHORTCUT);
  const std::size_t first = r.err.find(relative);
  EXPECT_NE(first, std::string::npos) << r;
  const std::size_t second = r.err.find(not_a_shortcut, first);
  EXPECT_NE(second, std::string::npos) << r;
  EXPECT_NE(r.err.find(not_a_shortcut, second + 1), std::string::npos) << r;
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir), fs::directory_iterator()).size(), 2u);
  fs::remove_all(dir);
}

// A target that is no file on a disk is refused without being read: here
// a FIFO, which Wine shows as a character device, and a named pipe by its
// name. A read would wait for a writer that never writes (the test holds
// the FIFO open and writes nothing), so the launcher would answer nothing
// more and never end when the application closes.
TEST(Requests, ShortcutOverAPipeIsRefusedWithoutAWait) {
  const fs::path dir = Config::get().wineprefix / "drive_c" / "a";
  fs::create_directories(dir);
  { std::ofstream(dir / "b.txt", std::ios::binary) << "hello world\n"; }
  const fs::path fifo = dir / "pipe.lnk";
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0) << std::strerror(errno);
  Connected c;
  EXPECT_EQ(c.ask("reqId=1&method=mslnk&source=C%3A%5Ca%5Cb.txt&target=C%3A%5Ca%5Cpipe.lnk"), "reqId=1\n");
  EXPECT_EQ(c.ask("reqId=2&method=mslnk&source=C%3A%5Ca%5Cb.txt&target=%5C%5Clocalhost%5Cpipe%5Cveltrix"),
            "reqId=2\n");
  const RunResult r = c.close();
  ::close(writer);
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.out, "") << r;
  const auto traced = [&](std::string_view message) {
    return std::string(expected::TRACE_WRITE_FILE) + "MSLinkError {\n    kind: \"io\",\n    message: \"" +
           std::string(message) + "\",\n}\n";
  };
  const std::size_t first = r.err.find(traced(expected::MSG_TARGET_NOT_A_FILE));
  EXPECT_NE(first, std::string::npos) << r;
  EXPECT_NE(r.err.find(traced(expected::MSG_TARGET_PIPE), first), std::string::npos) << r;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir), fs::directory_iterator()).size(), 2u);
  fs::remove_all(dir);
}

// The token and three requests in one write, and CR LF endings: every
// request is answered, in order.
TEST(Requests, PipelinedRequestsAreAllAnswered) {
  Session s;
  ASSERT_TRUE(s.start());
  TcpClient c(s.port());
  c.send(s.token() + "\r\nmethod=keepAlive\r\nmethod=clientId&reqId=1&deviceId=&deviceName=&deviceVersion=&osName=\r\n"
                     "method=mslnk&reqId=2&source=C%3A%5Cnothing%5Chere.txt&target=C%3A%5Cnothing.lnk\r\n");
  EXPECT_EQ(c.read_line(), "reqId=\n");
  EXPECT_EQ(c.read_line(), "reqId=1&clientId=QQQQQQQE2K1BI1N4\n");
  EXPECT_EQ(c.read_line(), "reqId=2\n");
  c.close();
  const RunResult r = s.finish();
  EXPECT_EQ(r.exit_status, 0) << r;
}

// Malformed requests are reported on standard error and answered with
// nothing; the launcher goes on serving.
TEST(Requests, MalformedRequestsLeaveTheLauncherServing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"method", param_error("src\\mysocket:63:83")},
      {"a=1&", param_error("src\\mysocket:63:83")},
      {"&method=keepAlive", param_error("src\\mysocket:63:83")},
      {"method=keepAlive&&x=1", param_error("src\\mysocket:63:83")},
      {"reqId=1", param_error("src\\mysocket:67:49")},
      {"method=clientId&reqId=1", param_error("src\\mysocket:70:57")},
      {"method=clientId&deviceId=a&deviceName=b&deviceVersion=c", param_error("src\\mysocket:73:55")},
      {"method=clientId&deviceId=a&deviceName=b&deviceVersion=c&osName=d", param_error("src\\mysocket:76:77")},
      {"method=mslnk&target=x", param_error("src\\mysocket:81:55")},
      {"method=mslnk&source=x", param_error("src\\mysocket:82:55")},
      {"method=%ff", expected::refused_request("src\\mysocket:59:74", expected::MSG_MESSAGE_ERROR) +
                         ": FromUtf8Error { bytes: [109, 101, 116, 104, 111, 100, 61, "
                     "255], error: Utf8Error { valid_up_to: 7, error_len: Some(1) } }"},
      // An answer is one line: a request id holding a line break is refused.
      {"method=clientId&reqId=7%0A&deviceId=a&deviceName=b&deviceVersion=c&osName=d",
       param_error("src\\mysocket:76:77")},
      {"method=clientId&reqId=%0D&deviceId=a&deviceName=b&deviceVersion=c&osName=d",
       param_error("src\\mysocket:76:77")},
      // A request over 1 MiB is skipped, not stored, and not traced.
      {std::string((1 << 20) + 1, 'a'),
       expected::refused_request(expected::SITE_REQ_DATA, expected::MSG_REQUEST_TOO_LONG) + ": 1048577 bytes"},
      {"method=KeepAlive", ""},
      {"method=ping&reqId=3", ""},
  };
  Connected c;
  for (const auto& [request, line] : cases) c.client->send(request + "\n");
  EXPECT_EQ(c.ask("method=keepAlive"), "reqId=\n") << "the launcher stopped answering";
  EXPECT_EQ(c.client->received(), "") << "a malformed request was answered";
  const RunResult r = c.close();
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.err.find("aaaaaaaa"), std::string::npos) << "the long request was traced";
  std::size_t at = 0;
  for (const auto& [request, line] : cases) {
    if (line.empty()) continue;
    const std::size_t found = r.err.find("\n" + line + "\n", at);
    EXPECT_NE(found, std::string::npos) << request << "\n" << r;
    if (found != std::string::npos) at = found + 1;
  }
}

// A request line of 64 MiB, far over the limit, is skipped as fast as the
// connection carries it (a second or two) and the next request is
// answered. The deadline is a guard, not a measure: received 64 bytes at a
// time, the line alone takes from 20 seconds (a busy machine) to two
// minutes (an idle one, whose cores sleep between receives) under Wine.
TEST(Requests, HugeRequestIsSkippedWithoutDelay) {
  constexpr std::size_t LINE = std::size_t{64} << 20;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  Connected c;
  const std::string chunk(1 << 20, 'x');
  std::size_t sent = 0;
  for (; sent < LINE && std::chrono::steady_clock::now() < deadline; sent += chunk.size()) c.client->send(chunk);
  ASSERT_EQ(sent, LINE) << "the launcher took " << (sent >> 20) << " MiB of the line in 10 s";
  c.client->send("\nmethod=keepAlive\n");
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  EXPECT_EQ(c.client->read_line(std::max(left, 0ms)), "reqId=\n") << "no answer within 10 s of the line's start";
  const RunResult r = c.close();
  EXPECT_EQ(r.exit_status, 0) << r;
  const std::string too_long =
      expected::refused_request(expected::SITE_REQ_DATA, expected::MSG_REQUEST_TOO_LONG) + ": 67108864 bytes\n";
  EXPECT_NE(r.err.find(too_long), std::string::npos) << r.err.substr(0, 4096);
}

// A peer that resets the connection ends the launcher like one that closes.
TEST(Connection, ResetEndsLikeClose) {
  Connected c;
  EXPECT_EQ(c.ask("method=keepAlive"), "reqId=\n");
  c.client->send("method=keep");
  c.client->reset();
  const RunResult r = c.session.finish();
  EXPECT_FALSE(r.timed_out) << r;
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_TRUE(r.err.ends_with(CLOSED)) << r;
}

TEST(Watchdog, NoClientEndsTheLauncherAfterAMinute) {
  Session s;
  RunOptions o = s.installation().options();
  o.time_limit = 120s;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(s.start(o));
  const RunResult r = s.finish();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_TRUE(r.err.ends_with(std::string(expected::NOTICE_NO_CLIENT) + "\n")) << r;
  EXPECT_GE(took, 58s);
  EXPECT_LE(took, 90s);
}

}  // namespace
}  // namespace vx::e2e
