#include "core/channel/serve.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "channel_fakes.hpp"
#include "core/channel/framing.hpp"

namespace {

using namespace std::string_literals;
using End = vx::channel::ServeOutcome::End;
using vx::channel::ClientIdCache;
using vx::test::FakeConnection;
using vx::test::FakeCreateLink;
using vx::test::RecordingOutput;
using vx::test::Step;

// serve over fresh state; what it leaves behind.
struct Served {
  vx::channel::ServeOutcome outcome;
  ClientIdCache cache;
  FakeCreateLink link;
  RecordingOutput out;

  explicit Served(FakeConnection& conn, std::string_view token)
      : outcome{End::closed, std::nullopt}, link(&conn) {
    outcome = vx::channel::serve(conn, token, cache, link, out);
  }
};

const std::string kToken = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";
static_assert(sizeof("AbCdEfGhIjKlMnOpQrStUvWxYz012345") == 33);

std::string token_trace(const std::string& rendered) {
  return "[src\\mysocket:53:9] &actual_token = " + rendered + "\n";
}

const std::string kKeepAliveTraces =
    "[src\\mysocket:57:21] &req_data = \"method=keepAlive\"\n"
    "[src\\mysocket:60:21] &decoded = \"method=keepAlive\"\n"
    "[src\\mysocket:65:21] &req_map = {\n"
    "    \"method\": \"keepAlive\",\n"
    "}\n"
    "[src\\mysocket:102:5] resp_map = {}\n"
    "[src\\mysocket:112:5] &resp_data = \"reqId=\\n\"\n";

const std::string kClientId =
    "method=clientId&reqId=12&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows%2010";

std::string with_nuls(const std::string& s) {
  std::string out = "\0"s;
  for (char c : s) (out += c) += '\0';
  return out;
}

struct Case {
  const char* name;
  std::string stream;
  End end;
  std::string sent;
  std::optional<std::string> err;  // standard error, when checked whole
  std::vector<std::string> calls;  // of the create-link operation
  std::string client_id = {};      // the id the cache holds afterwards
};

TEST(ServeConnection, ScriptedStreamsCutEveryWay) {
  const std::vector<std::string> malformed = {
      "a", "a=1&", "&a=1", "a=1&&b=2", "method", "%C3", "x=%ff", "=&", "reqId=1",
      "method=clientId", "method=clientId&reqId=1&deviceId=a", "method=mslnk&source=s&target=t"};
  std::string dozen = kToken + "\n";
  for (const auto& m : malformed) dozen += m + "\n";
  dozen += "method=keepAlive\n";

  const Case cases[] = {
      {"keepAlive round trip", kToken + "\nmethod=keepAlive\n", End::closed, "reqId=\n",
       token_trace('"' + kToken + '"') + kKeepAliveTraces, {}},
      {"CR LF: the empty messages are skipped silently", kToken + "\r\nmethod=keepAlive\r\n\r\n",
       End::closed, "reqId=\n", token_trace('"' + kToken + '"') + kKeepAliveTraces, {}},
      {"NULs inside the token", with_nuls(kToken) + "\nmethod=keepAlive\n", End::closed, "reqId=\n",
       token_trace('"' + kToken + '"') + kKeepAliveTraces, {}},
      {"token then space", kToken + " method=keepAlive ", End::closed, "reqId=\n",
       token_trace('"' + kToken + '"') + kKeepAliveTraces, {}},
      {"pipelined token and requests",
       kToken + "\nmethod=keepAlive\n" + kClientId + "\nreqId=7&method=mslnk&source=s&target=t\n",
       End::closed, "reqId=\nreqId=12&clientId=U4EMKPQEJNPP28RI\nreqId=7\n", std::nullopt,
       {"create_link(s|t)"}, "U4EMKPQEJNPP28RI"},
      {"token alone", kToken + "\n", End::closed, "", token_trace('"' + kToken + '"'), {}},
      {"end of stream inside a request", kToken + "\nmethod=keep", End::closed, "",
       token_trace('"' + kToken + '"'), {}},
      {"end of stream inside the token", kToken, End::closed, "", "", {}},
      {"nothing at all", "", End::closed, "", "", {}},
      {"other letter case", "a" + kToken.substr(1) + "\nmethod=keepAlive\n", End::token_refused, "",
       token_trace("\"a" + kToken.substr(1) + '"'), {}},
      {"one missing character", kToken.substr(1) + "\nmethod=keepAlive\n", End::token_refused, "",
       token_trace('"' + kToken.substr(1) + '"'), {}},
      {"one extra character", kToken + "X\nmethod=keepAlive\n", End::token_refused, "",
       token_trace('"' + kToken + "X\""), {}},
      {"empty first message", "\n" + kToken + "\nmethod=keepAlive\n", End::token_refused, "",
       token_trace("\"\""), {}},
      {"token of high bytes", "\xe9\xe9\n", End::token_refused, "", token_trace("\"\xc3\xa9\xc3\xa9\""),
       {}},
      {"malformed requests are reported and skipped; the traces stop at the first error",
       kToken + "\nmethod=keepAlive&x\n%ff\na=x%26y\na=%ff\na=%00\nmethod%3DkeepAlive\nmethod=keepAlive\n",
       End::closed, "reqId=\nreqId=\n",
       token_trace('"' + kToken + '"') +
           "[src\\mysocket:57:21] &req_data = \"method=keepAlive&x\"\n"
           "[src\\mysocket:60:21] &decoded = \"method=keepAlive&x\"\n"
           "[src\\mysocket:63:83] param error\n"
           "[src\\mysocket:57:21] &req_data = \"%ff\"\n"
           "[src\\mysocket:59:74] message error: FromUtf8Error { bytes: [255], error: Utf8Error { "
           "valid_up_to: 0, error_len: Some(1) } }\n"
           "[src\\mysocket:57:21] &req_data = \"a=x%26y\"\n"
           "[src\\mysocket:60:21] &decoded = \"a=x&y\"\n"
           "[src\\mysocket:63:83] param error\n"
           "[src\\mysocket:57:21] &req_data = \"a=%ff\"\n"
           "[src\\mysocket:59:74] message error: FromUtf8Error { bytes: [97, 61, 255], error: Utf8Error { "
           "valid_up_to: 2, error_len: Some(1) } }\n"
           "[src\\mysocket:57:21] &req_data = \"a=%00\"\n"
           "[src\\mysocket:60:21] &decoded = \"a=\\0\"\n"
           "[src\\mysocket:65:21] &req_map = {\n    \"a\": \"\\0\",\n}\n"
           "[src\\mysocket:67:49] param error\n"
           "[src\\mysocket:57:21] &req_data = \"method%3DkeepAlive\"\n"
           "[src\\mysocket:60:21] &decoded = \"method=keepAlive\"\n"
           "[src\\mysocket:65:21] &req_map = {\n    \"method\": \"keepAlive\",\n}\n"
           "[src\\mysocket:102:5] resp_map = {}\n"
           "[src\\mysocket:112:5] &resp_data = \"reqId=\\n\"\n" +
           kKeepAliveTraces,
       {}},
      {"a dozen malformed requests, then an answer", dozen, End::closed, "reqId=\n", std::nullopt,
       {"create_link(s|t)"}},
  };
  for (const auto& c : cases) {
    for (const auto& script : vx::test::every_split(c.stream)) {
      FakeConnection conn(script);
      const Served s(conn, kToken);
      const std::string where = std::string(c.name) + " in " + std::to_string(script.size()) + " chunks";
      EXPECT_EQ(s.outcome.end, c.end) << where;
      EXPECT_FALSE(s.outcome.error.has_value()) << where;
      EXPECT_EQ(conn.sent, c.sent) << where;
      if (c.err) {
        EXPECT_EQ(s.out.err, *c.err) << where;
      }
      EXPECT_EQ(s.link.calls, c.calls) << where;
      EXPECT_EQ(s.cache.id(), c.client_id) << where;
    }
  }
}

TEST(ServeConnection, ATokenThatNeverEndsIsRefusedEarly) {
  const std::string stream = kToken + std::string(4096, 'X');
  for (const auto& script : vx::test::every_split(stream)) {
    FakeConnection conn(script);
    const Served s(conn, kToken);
    EXPECT_EQ(s.outcome.end, End::token_refused);
    // The text collected up to the byte that made it longer than the token.
    EXPECT_EQ(s.out.err, token_trace('"' + kToken + "X\""));
    // Reading stopped within the receive that crossed the limit.
    EXPECT_LT(conn.received, kToken.size() + 1 + vx::channel::READ_CHUNK_SIZE);
  }
}

TEST(ServeConnection, ReceiveErrorsAndSendErrors) {
  using R = vx::Result<std::size_t>;
  struct ErrCase {
    const char* name;
    std::vector<Step> script;
    std::vector<R> sends;
    End end;
    std::optional<vx::ErrorKind> error;
    std::string sent;
    std::vector<std::string> calls = {};
  } cases[] = {
      {"receive error while reading the token", {Step::fail(vx::test::os_error(10054))}, {},
       End::token_receive_failed, vx::ErrorKind::ConnectionReset, ""},
      {"even an interrupted one", {Step::data("AbC"), Step::fail(vx::test::interrupted())}, {},
       End::token_receive_failed, vx::ErrorKind::Interrupted, ""},
      {"interrupted receives are repeated, the partial request kept",
       {Step::data(kToken + "\nmethod=keep"), Step::fail(vx::test::interrupted()),
        Step::fail(vx::test::interrupted()), Step::data("Alive\n")},
       {}, End::closed, std::nullopt, "reqId=\n"},
      {"the system's WSAEINTR is an interrupted receive",
       {Step::data(kToken + "\nmethod=keep"), Step::fail(vx::test::os_error(10004)), Step::data("Alive\n")},
       {}, End::closed, std::nullopt, "reqId=\n"},
      {"a reset connection ends like a closed one",
       {Step::data(kToken + "\nmethod=keepAlive\n"), Step::fail(vx::test::os_error(10054)),
        Step::data("method=keepAlive\n")},
       {}, End::closed, vx::ErrorKind::ConnectionReset, "reqId=\n"},
      {"an aborted one too",
       {Step::data(kToken + "\n"), Step::fail(vx::test::os_error(10053))}, {}, End::closed,
       vx::ErrorKind::ConnectionAborted, ""},
      {"a failed response ends the loop",
       {Step::data(kToken + "\nmethod=keepAlive\nmethod=keepAlive\n")},
       {R(std::size_t{2}), R(vx::test::os_error(10053))}, End::response_send_failed,
       vx::ErrorKind::ConnectionAborted, "re"},
      {"a failed answer to mslnk, after the shortcut was written",
       {Step::data(kToken + "\nmethod=mslnk&reqId=1&source=s&target=t\n")}, {R(vx::test::os_error(10054))},
       End::response_send_failed, vx::ErrorKind::ConnectionReset, "", {"create_link(s|t)"}},
      {"a response the connection takes no byte of",
       {Step::data(kToken + "\nmethod=keepAlive\n")}, {R(std::size_t{0})},
       End::response_send_failed, vx::ErrorKind::WriteZero, ""},
      {"responses sent in pieces",
       {Step::data(kToken + "\nmethod=keepAlive\n" + kClientId + "\n")},
       {R(std::size_t{1}), R(vx::test::interrupted()), R(std::size_t{1})}, End::closed,
       std::nullopt, "reqId=\nreqId=12&clientId=U4EMKPQEJNPP28RI\n"},
  };
  for (const auto& c : cases) {
    FakeConnection conn(c.script);
    conn.send_script.assign(c.sends.begin(), c.sends.end());
    const Served s(conn, kToken);
    const auto& r = s.outcome;
    EXPECT_EQ(r.end, c.end) << c.name;
    EXPECT_EQ(conn.sent, c.sent) << c.name;
    EXPECT_EQ(s.link.calls, c.calls) << c.name;
    ASSERT_EQ(r.error.has_value(), c.error.has_value()) << c.name;
    if (c.error) {
      EXPECT_EQ(r.error->kind(), *c.error) << c.name;
    }
  }
}

TEST(ServeConnection, AnAnswerIsTracedThenSent) {
  FakeConnection conn({Step::data(kToken + "\n" + kClientId + "\n")});
  conn.max_per_send = 3;
  const Served s(conn, kToken);
  EXPECT_EQ(conn.sent, "reqId=12&clientId=U4EMKPQEJNPP28RI\n");
  const std::string traces =
      "[src\\mysocket:102:5] resp_map = {\n    \"clientId\": \"U4EMKPQEJNPP28RI\",\n}\n"
      "[src\\mysocket:112:5] &resp_data = \"reqId=12&clientId=U4EMKPQEJNPP28RI\\n\"\n";
  EXPECT_EQ(s.out.err.substr(s.out.err.size() - traces.size()), traces);

  // Both traces come before the send; the operation runs before both.
  FakeConnection broken({Step::data(kToken + "\nmethod=mslnk&reqId=&source=s&target=t\n")});
  broken.send_script.push_back(vx::test::os_error(10053));
  const Served failed(broken, kToken);
  ASSERT_EQ(failed.outcome.end, End::response_send_failed);
  EXPECT_EQ(failed.outcome.error->os_code(), 10053u);
  EXPECT_EQ(failed.link.sent_before, std::vector<std::size_t>{0});
  const std::string tail =
      "[src\\mysocket:102:5] resp_map = {}\n[src\\mysocket:112:5] &resp_data = \"reqId=\\n\"\n";
  EXPECT_EQ(failed.out.err.substr(failed.out.err.size() - tail.size()), tail);
}

TEST(SendAll, ContinuesRepeatsAndStops) {
  using R = vx::Result<std::size_t>;
  const std::string line = "reqId=12&clientId=U4EMKPQEJNPP28RI\n";
  struct Case {
    const char* name;
    std::vector<R> script;
    std::size_t max_per_send;
    std::string sent;
    std::string error;  // detail; empty when the whole line went
    int sends;
  } cases[] = {
      {"whole", {}, SIZE_MAX, line, "", 1},
      {"one byte at a time", {}, 1, line, "", static_cast<int>(line.size())},
      {"partial then the rest", {R(std::size_t{5})}, SIZE_MAX, line, "", 2},
      {"interrupted is repeated", {R(vx::test::interrupted()), R(vx::test::interrupted())}, SIZE_MAX,
       line, "", 3},
      {"zero bytes", {R(std::size_t{3}), R(std::size_t{0})}, SIZE_MAX, line.substr(0, 3),
       "Error { kind: WriteZero, message: \"failed to write whole buffer\" }", 2},
      {"send error", {R(std::size_t{4}), R(vx::test::os_error(10054))}, SIZE_MAX, line.substr(0, 4),
       "Os { code: 10054, kind: ConnectionReset, message: \"text of 10054\" }", 2},
  };
  for (const auto& c : cases) {
    FakeConnection conn;
    conn.send_script.assign(c.script.begin(), c.script.end());
    conn.max_per_send = c.max_per_send;
    const auto r = vx::channel::send_all(conn, line);
    EXPECT_EQ(conn.sent, c.sent) << c.name;
    EXPECT_EQ(conn.sends, c.sends) << c.name;
    EXPECT_EQ(r.ok(), c.error.empty()) << c.name;
    if (!r.ok()) {
      EXPECT_EQ(vx::detail(r.error()), c.error) << c.name;
    }
  }
}

TEST(TokenMatches, ExactBytesOnly) {
  EXPECT_TRUE(vx::channel::token_matches(kToken, kToken));
  EXPECT_TRUE(vx::channel::token_matches("", ""));
  for (std::size_t i = 0; i < kToken.size(); ++i) {
    std::string other = kToken;
    other[i] ^= 0x20;  // another letter case, or another character
    EXPECT_FALSE(vx::channel::token_matches(other, kToken)) << i;
  }
  EXPECT_FALSE(vx::channel::token_matches(kToken + "X", kToken));
  EXPECT_FALSE(vx::channel::token_matches(kToken.substr(1), kToken));
  EXPECT_FALSE(vx::channel::token_matches(kToken + '\0', kToken));
}

}  // namespace
