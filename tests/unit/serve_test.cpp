/*
 * Drives serve through a scripted FakeConnection, with recording fakes for output and the
 * create-link operation and a ClientIdCache, then checks how the session ended, the exact bytes
 * sent, the traces on standard error and the link calls. The first message is compared with the
 * token; each later line is percent-decoded, parsed into a ParamMap, handled by its method and
 * answered with a reqId line. Streams are replayed under every chunk split, so results cannot
 * depend on receive boundaries. Separate tests cover receive and send errors, the per-request
 * length limit, the receive sizes used while skipping oversized requests, send_all and
 * token_matches.
 */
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

  // Runs serve to completion in the constructor, so every Served is a finished session whose
  // cache, link and output can be inspected; all four members are initialized before the body
  // runs, and Session refers to out, cache and link plus the caller's connection.
  explicit Served(FakeConnection& conn, std::string_view token)
      : outcome{End::closed, std::nullopt}, link(&conn) {
    vx::channel::Session session{conn, out, cache, link};
    outcome = vx::channel::serve(session, token);
  }
};

// Thirty-two bytes; the static_assert pins the length that the length-based cases below, such as
// the bound on received bytes, depend on.
const std::string kToken = "AbCdEfGhIjKlMnOpQrStUvWxYz012345";
static_assert(sizeof("AbCdEfGhIjKlMnOpQrStUvWxYz012345") == 33);

// The first trace serve writes once the token message is complete; rendered is that message as
// quoted, escaped text, so callers add the quotes themselves.
std::string token_trace(const std::string& rendered) {
  return "[src\\mysocket:53:9] &actual_token = " + rendered + "\n";
}

// One answered keepAlive: the raw line, the decoded line, the parsed map, an empty response map,
// and 'reqId=' plus a newline as sent, since keepAlive carries no reqId.
const std::string kKeepAliveTraces =
    "[src\\mysocket:57:21] &req_data = \"method=keepAlive\"\n"
    "[src\\mysocket:60:21] &decoded = \"method=keepAlive\"\n"
    "[src\\mysocket:65:21] &req_map = {\n"
    "    \"method\": \"keepAlive\",\n"
    "}\n"
    "[src\\mysocket:102:5] resp_map = {}\n"
    "[src\\mysocket:112:5] &resp_data = \"reqId=\\n\"\n";

// Answered with reqId=12 and clientId=U4EMKPQEJNPP28RI, which the cache then holds; '%20' decodes
// to a space in osName.
const std::string kClientId =
    "method=clientId&reqId=12&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows%2010";

// Puts a NUL before and after every character, so "ab" becomes "\0a\0b\0"; the case using it shows
// that NULs are dropped from the token message before comparison.
std::string with_nuls(const std::string& s) {
  std::string out = "\0"s;
  for (char c : s) (out += c) += '\0';
  return out;
}

struct Case {
  const char* name;
  std::string stream;
  End end;
  // Every byte serve sent on the connection, all answers concatenated.
  std::string sent;
  std::optional<std::string> err;  // standard error, when checked whole
  std::vector<std::string> calls;  // of the create-link operation
  std::string client_id = {};      // the id the cache holds afterwards
};

// Each case is replayed under every chunking every_split produces and must give identical results
// each time, so no behaviour may depend on where one receive ends.
TEST(ServeConnection, ScriptedStreamsCutEveryWay) {
  // Twelve requests that get no answer and do not end the session; only the last, an mslnk without
  // reqId, still reaches create_link, because the shortcut is written before reqId is checked.
  const std::vector<std::string> malformed = {
      "a", "a=1&", "&a=1", "a=1&&b=2", "method", "%C3", "x=%ff", "=&", "reqId=1",
      "method=clientId", "method=clientId&reqId=1&deviceId=a", "method=mslnk&source=s&target=t"};
  std::string dozen = kToken + "\n";
  for (const auto& m : malformed) dozen += m + "\n";
  dozen += "method=keepAlive\n";

  // A space ends a message like a line feed does, a CR also ends one and the empty messages left
  // are skipped without a trace, a message cut by end of stream is dropped silently, the token
  // 0xE9 0xE9 is traced with each byte as two (C3 A9), and decoding runs before splitting, so
  // 'a=x%26y' yields the pair 'y' without '=' and fails at 63:83, while 'a=%00' parses into a map
  // but is refused at 67:49.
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
      {"a reqId holding a line feed gets no answer; the shortcut is written first",
       kToken + "\nreqId=7%0A&method=mslnk&source=s&target=t\nmethod=keepAlive\n", End::closed, "reqId=\n",
       token_trace('"' + kToken + '"') +
           "[src\\mysocket:57:21] &req_data = \"reqId=7%0A&method=mslnk&source=s&target=t\"\n"
           "[src\\mysocket:60:21] &decoded = \"reqId=7\\n&method=mslnk&source=s&target=t\"\n"
           "[src\\mysocket:65:21] &req_map = {\n    \"method\": \"mslnk\",\n    \"reqId\": \"7\\n\",\n"
           "    \"source\": \"s\",\n    \"target\": \"t\",\n}\n"
           "[src\\mysocket:84:77] param error\n" +
           kKeepAliveTraces,
       {"create_link(s|t)"}},
      {"a dozen malformed requests, then an answer", dozen, End::closed, "reqId=\n", std::nullopt,
       {"create_link(s|t)"}},
  };
  for (const auto& c : cases) {
    // The where label names the chunk count, since a failure may show up under only some splits.
    for (const auto& script : vx::test::every_split(c.stream)) {
      FakeConnection conn(script);
      const Served s(conn, kToken);
      const std::string where = std::string(c.name) + " in " + std::to_string(script.size()) + " chunks";
      EXPECT_EQ(s.outcome.end, c.end) << where;
      // None of these cases ends on a connection error, so even token_refused leaves error empty.
      EXPECT_FALSE(s.outcome.error.has_value()) << where;
      EXPECT_EQ(conn.sent, c.sent) << where;
      if (c.err) {
        EXPECT_EQ(s.out.err, *c.err) << where;
      }
      EXPECT_EQ(s.link.calls, c.calls) << where;
      // Only the pipelined case answers a clientId request, so every other case expects an empty
      // id.
      EXPECT_EQ(s.cache.id(), c.client_id) << where;
      // Within the limit every receive asks for the protocol's 64 bytes.
      EXPECT_EQ(conn.asked, std::vector<std::size_t>(conn.asked.size(), vx::channel::READ_CHUNK_SIZE)) << where;
    }
  }
}

// What the shortcut operation reports is written by the loop, in its place
// among the request's lines: its error's trace after req_map and before the
// answer's traces, or before the refusal of a request without reqId; the
// notice of a written shortcut on standard output.
TEST(ServeConnection, AShortcutsReportTakesItsPlaceAmongTheRequestsLines) {
  // The request sends reqId last, yet req_map lists the keys in byte order, since ParamMap sorts
  // them.
  const std::string mslnk_traces =
      "[src\\mysocket:57:21] &req_data = \"method=mslnk&source=s&target=t&reqId=4\"\n"
      "[src\\mysocket:60:21] &decoded = \"method=mslnk&source=s&target=t&reqId=4\"\n"
      "[src\\mysocket:65:21] &req_map = {\n    \"method\": \"mslnk\",\n    \"reqId\": \"4\",\n"
      "    \"source\": \"s\",\n    \"target\": \"t\",\n}\n";
  const std::string answer_traces =
      "[src\\mysocket:102:5] resp_map = {}\n"
      "[src\\mysocket:112:5] &resp_data = \"reqId=4\\n\"\n";
  // A failing report for the fake to return; a default LinkReport, as in the written case, makes
  // serve print the created notice on standard output instead.
  const vx::channel::LinkReport refused{"[src\\windows_native:10:29] e = ",
                                        "MSLinkError {\n    kind: \"io\",\n    message: \"refused\",\n}"};
  const std::string refused_trace = std::string(refused.prefix) + refused.rendered + "\n";
  const struct {
    const char* name;
    std::string request;
    vx::channel::LinkReport report;
    std::string err;
    std::string out;
  } cases[] = {
      {"written", "method=mslnk&source=s&target=t&reqId=4", {}, mslnk_traces + answer_traces,
       "windows file link created\n"},
      {"stopped by an error", "method=mslnk&source=s&target=t&reqId=4", refused,
       mslnk_traces + refused_trace + answer_traces, ""},
      {"stopped by an error, then refused for its missing reqId", "method=mslnk&source=s&target=t", refused,
       "[src\\mysocket:57:21] &req_data = \"method=mslnk&source=s&target=t\"\n"
       "[src\\mysocket:60:21] &decoded = \"method=mslnk&source=s&target=t\"\n"
       "[src\\mysocket:65:21] &req_map = {\n    \"method\": \"mslnk\",\n"
       "    \"source\": \"s\",\n    \"target\": \"t\",\n}\n" +
           refused_trace + "[src\\mysocket:84:77] param error\n",
       ""},
  };
  // Each case arrives in one receive; create_link must run exactly once, even when the request
  // lacks reqId and is refused afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeConnection conn({Step::data(kToken + "\n" + c.request + "\n")});
    ClientIdCache cache;
    FakeCreateLink link;
    link.report = c.report;
    RecordingOutput out;
    vx::channel::Session session{conn, out, cache, link};
    EXPECT_EQ(vx::channel::serve(session, kToken).end, End::closed);
    EXPECT_EQ(out.err, token_trace('"' + kToken + '"') + c.err);
    EXPECT_EQ(out.out, c.out);
    EXPECT_EQ(link.calls, std::vector<std::string>{"create_link(s|t)"});
  }
}

// No terminator ever arrives, so serve must refuse as soon as the collected token is longer than
// expected rather than wait for one.
TEST(ServeConnection, ATokenThatNeverEndsIsRefusedEarly) {
  // With 32 token bytes and 4096 X, the refusal comes at byte 33; the bound below allows at most
  // 96 received, short of one more 64-byte receive.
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

// An error as the table below names it: its kind, and its code when it has
// one ("ConnectionReset 10054").
std::string what(const vx::IoError& e) {
  // os_code is absent for errors raised without a system code, so WriteZero is named by its kind
  // alone.
  std::string s(vx::kind_name(e.kind()));
  if (e.os_code()) s += " " + std::to_string(*e.os_code());
  return s;
}

// Each case runs once with its exact script. sends lists what successive send calls return; once
// it is used up the fake takes what it is offered, as SendAll's whole case shows. Reset, aborted,
// 10058 and not-connected errors end as closed with the error kept, while any other receive or
// send error, or a send taking zero bytes, is fatal.
TEST(ServeConnection, ReceiveErrorsAndSendErrors) {
  using R = vx::Result<std::size_t>;
  using vx::test::interrupted;
  using vx::test::os_error;
  // Ten bytes of the token, so a failure lands inside the token message.
  const std::string half = kToken.substr(0, 10);
  struct ErrCase {
    const char* name;
    std::vector<Step> script;
    std::vector<R> sends;
    End end;
    std::optional<std::string> error;  // what(error)
    std::string sent;
    std::vector<std::string> calls = {};
  } cases[] = {
      // While the token is read: a broken connection is a peer that left.
      {"a reset before the token ends like end of stream", {Step::fail(os_error(10054))}, {}, End::closed,
       "ConnectionReset 10054", ""},
      {"so does one inside the token", {Step::data(half), Step::fail(os_error(10054))}, {}, End::closed,
       "ConnectionReset 10054", ""},
      {"an aborted connection", {Step::data(half), Step::fail(os_error(10053))}, {}, End::closed,
       "ConnectionAborted 10053", ""},
      {"a shut-down one", {Step::data(half), Step::fail(os_error(10058))}, {}, End::closed, "Uncategorized 10058", ""},
      {"one not connected", {Step::fail(os_error(10057))}, {}, End::closed, "NotConnected 10057", ""},
      {"any other receive error while reading the token is fatal",
       {Step::data(half), Step::fail(os_error(10055))}, {}, End::token_receive_failed, "Uncategorized 10055", ""},
      {"interrupted receives inside the token are repeated, what came kept",
       {Step::data(half), Step::fail(interrupted()), Step::fail(os_error(10004)),
        Step::data(kToken.substr(10) + "\nmethod=keepAlive\n")},
       {}, End::closed, std::nullopt, "reqId=\n"},
      // The request loop.
      {"interrupted receives are repeated, the partial request kept",
       {Step::data(kToken + "\nmethod=keep"), Step::fail(interrupted()), Step::fail(interrupted()),
        Step::data("Alive\n")},
       {}, End::closed, std::nullopt, "reqId=\n"},
      {"the system's WSAEINTR is an interrupted receive",
       {Step::data(kToken + "\nmethod=keep"), Step::fail(os_error(10004)), Step::data("Alive\n")}, {},
       End::closed, std::nullopt, "reqId=\n"},
      {"a reset connection ends like a closed one",
       {Step::data(kToken + "\nmethod=keepAlive\n"), Step::fail(os_error(10054)), Step::data("method=keepAlive\n")},
       {}, End::closed, "ConnectionReset 10054", "reqId=\n"},
      {"an aborted one too", {Step::data(kToken + "\n"), Step::fail(os_error(10053))}, {}, End::closed,
       "ConnectionAborted 10053", ""},
      // Sends: a broken connection is a peer that left with answers on
      // their way; those sent before stay sent.
      {"a send into a reset connection ends like a close",
       {Step::data(kToken + "\nmethod=keepAlive\nmethod=keepAlive\nmethod=keepAlive\n")},
       {R(std::size_t{7}), R(std::size_t{2}), R(os_error(10054))}, End::closed, "ConnectionReset 10054",
       "reqId=\nre"},
      {"into an aborted one",
       {Step::data(kToken + "\nmethod=keepAlive\nmethod=keepAlive\n")}, {R(std::size_t{2}), R(os_error(10053))},
       End::closed, "ConnectionAborted 10053", "re"},
      {"into a shut-down one", {Step::data(kToken + "\nmethod=keepAlive\n")}, {R(os_error(10058))}, End::closed,
       "Uncategorized 10058", ""},
      {"into one not connected", {Step::data(kToken + "\nmethod=keepAlive\n")}, {R(os_error(10057))}, End::closed,
       "NotConnected 10057", ""},
      {"a failed answer to mslnk, after the shortcut was written",
       {Step::data(kToken + "\nmethod=mslnk&reqId=1&source=s&target=t\n")}, {R(os_error(10054))}, End::closed,
       "ConnectionReset 10054", "", {"create_link(s|t)"}},
      {"any other send error is fatal",
       {Step::data(kToken + "\nmethod=keepAlive\nmethod=keepAlive\n")}, {R(std::size_t{7}), R(os_error(10055))},
       End::response_send_failed, "Uncategorized 10055", "reqId=\n"},
      {"a response the connection takes no byte of", {Step::data(kToken + "\nmethod=keepAlive\n")},
       {R(std::size_t{0})}, End::response_send_failed, "WriteZero", ""},
      {"responses sent in pieces", {Step::data(kToken + "\nmethod=keepAlive\n" + kClientId + "\n")},
       {R(std::size_t{1}), R(interrupted()), R(std::size_t{1})}, End::closed, std::nullopt,
       "reqId=\nreqId=12&clientId=U4EMKPQEJNPP28RI\n"},
  };
  // Traced for the reset send case: 'reqId=\n' goes whole in 7 bytes, the second answer gets 2
  // bytes ('re') before the reset, so sent is 'reqId=\nre' and the third keepAlive is never
  // answered.
  for (const auto& c : cases) {
    FakeConnection conn(c.script);
    conn.send_script.assign(c.sends.begin(), c.sends.end());
    const Served s(conn, kToken);
    const auto& r = s.outcome;
    EXPECT_EQ(r.end, c.end) << c.name;
    EXPECT_EQ(conn.sent, c.sent) << c.name;
    EXPECT_EQ(s.link.calls, c.calls) << c.name;
    // ASSERT first, so *r.error is only read when an error was both expected and present.
    ASSERT_EQ(r.error.has_value(), c.error.has_value()) << c.name;
    if (c.error) {
      EXPECT_EQ(what(*r.error), *c.error) << c.name;
    }
  }
}

// Requests longer than the limit (16 bytes here) are skipped to their
// terminator with one line each, and the next message is read.
TEST(ServeConnection, RequestsOverTheLimitAreSkipped) {
  std::string eight_e;  // eight U+00E9, 16 bytes
  for (int i = 0; i < 8; ++i) eight_e += "\xc3\xa9";
  struct Case {
    const char* name;
    std::string stream;
    std::string sent;
    std::string err;  // after the token's trace
  } cases[] = {
      {"at the limit, NULs not counted; one past it",
       kToken + "\nmethod=\0keepAlive\nmethod=keepAlive&\nmethod=keepAlive\n"s, "reqId=\nreqId=\n",
       kKeepAliveTraces + "[src\\mysocket:57:21] request too long: 17 bytes\n" + kKeepAliveTraces},
      {"high bytes count two each",
       kToken + "\n" + std::string(9, '\xe9') + "\n" + std::string(8, '\xe9') + "\n", "",
       "[src\\mysocket:57:21] request too long: 18 bytes\n"
       "[src\\mysocket:57:21] &req_data = \"" + eight_e + "\"\n"
       "[src\\mysocket:60:21] &decoded = \"" + eight_e + "\"\n"
       "[src\\mysocket:63:83] param error\n"},
      {"one that never ends gives no line", kToken + "\nmethod=keepAlive\n" + std::string(200, 'x'), "reqId=\n",
       kKeepAliveTraces},
  };
  // The third argument lowers the request limit to 16 bytes; lengths are counted with NULs dropped
  // and each high byte counted as two, so 'method=\0keepAlive' (17 raw bytes) passes, nine 0xE9
  // count 18 and fail, and eight count 16 and reach the parser. A line cut by end of stream is
  // never reported as too long.
  for (const auto& c : cases) {
    for (const auto& script : vx::test::every_split(c.stream)) {
      FakeConnection conn(script);
      ClientIdCache cache;
      FakeCreateLink link;
      RecordingOutput out;
      vx::channel::Session session{conn, out, cache, link};
      const auto r = vx::channel::serve(session, kToken, 16);
      const std::string where = std::string(c.name) + " in " + std::to_string(script.size()) + " chunks";
      EXPECT_EQ(r.end, End::closed) << where;
      EXPECT_EQ(conn.sent, c.sent) << where;
      EXPECT_EQ(out.err, token_trace('"' + kToken + '"') + c.err) << where;
    }
  }
}

// Only the rest of a request over the limit is received in larger pieces:
// the receives before it, the one that crosses the limit and those after
// its terminator ask for 64 bytes.
TEST(ServeConnection, TheRestOfARequestOverTheLimitIsReceivedInLargePieces) {
  using vx::channel::READ_CHUNK_SIZE;
  using vx::channel::SKIP_CHUNK_SIZE;
  // 33 + 17 + 14 bytes fill the first receive; 64 more x cross the limit;
  // the rest of the line and the request after it come in one receive.
  FakeConnection conn({Step::data(kToken + "\nmethod=keepAlive\n" + std::string(200, 'x') + "\nmethod=keepAlive\n")});
  ClientIdCache cache;
  FakeCreateLink link;
  RecordingOutput out;
  vx::channel::Session session{conn, out, cache, link};
  const auto r = vx::channel::serve(session, kToken, 16);
  EXPECT_EQ(r.end, End::closed);
  EXPECT_EQ(conn.sent, "reqId=\nreqId=\n");
  EXPECT_EQ(out.err, token_trace('"' + kToken + '"') + kKeepAliveTraces +
                         "[src\\mysocket:57:21] request too long: 200 bytes\n" + kKeepAliveTraces);
  // The first 64 bytes hold 33 of the token line, 17 of keepAlive and 14 x; the next 64 x cross
  // 16; one SKIP_CHUNK_SIZE receive takes the last 122 x, the newline and the second keepAlive; a
  // final 64-byte receive meets end of stream. The reported length, 200, counts the skipped bytes
  // too.
  EXPECT_EQ(conn.asked, (std::vector<std::size_t>{READ_CHUNK_SIZE, READ_CHUNK_SIZE, SKIP_CHUNK_SIZE, READ_CHUNK_SIZE}));
  EXPECT_EQ(SKIP_CHUNK_SIZE, 65'536u);
}

// The launcher's own limit, 1 MiB after the byte mapping.
TEST(ServeConnection, TheLimitIsOneMebibyte) {
  EXPECT_EQ(vx::channel::MAX_REQUEST_LENGTH, 1'048'576u);
  // 'method=keepAlive&x=' is 19 bytes, so this line is exactly MAX_REQUEST_LENGTH and is answered;
  // one more 'a' makes 1048577, and MAX/2+1 bytes of 0x80, counted two each, make 1048578.
  const std::string at_limit = "method=keepAlive&x=" + std::string(vx::channel::MAX_REQUEST_LENGTH - 19, 'a');
  FakeConnection conn({Step::data(kToken + "\n" + at_limit + "\n" + at_limit + "a\n" +
                                  std::string(vx::channel::MAX_REQUEST_LENGTH / 2 + 1, '\x80') + "\nmethod=keepAlive\n")});
  const Served s(conn, kToken);
  EXPECT_EQ(s.outcome.end, End::closed);
  EXPECT_EQ(conn.sent, "reqId=\nreqId=\n");
  const std::string too_long = "\n[src\\mysocket:57:21] request too long: 1048577 bytes\n";
  const std::string too_long_high = "\n[src\\mysocket:57:21] request too long: 1048578 bytes\n";
  const std::size_t first = s.out.err.find(too_long);
  ASSERT_NE(first, std::string::npos);
  // too_long.size() - 1 steps back onto too_long's closing newline, which is also too_long_high's
  // leading one, so the second line must follow the first directly.
  EXPECT_EQ(s.out.err.substr(first + too_long.size() - 1, too_long_high.size()), too_long_high);
  EXPECT_TRUE(s.out.err.ends_with(kKeepAliveTraces));
}

TEST(ServeConnection, AnAnswerIsTracedThenSent) {
  FakeConnection conn({Step::data(kToken + "\n" + kClientId + "\n")});
  // Three bytes per send split the answer across many sends; the connection must still receive the
  // whole line.
  conn.max_per_send = 3;
  const Served s(conn, kToken);
  EXPECT_EQ(conn.sent, "reqId=12&clientId=U4EMKPQEJNPP28RI\n");
  const std::string traces =
      "[src\\mysocket:102:5] resp_map = {\n    \"clientId\": \"U4EMKPQEJNPP28RI\",\n}\n"
      "[src\\mysocket:112:5] &resp_data = \"reqId=12&clientId=U4EMKPQEJNPP28RI\\n\"\n";
  EXPECT_EQ(s.out.err.substr(s.out.err.size() - traces.size()), traces);

  // Both traces come before the send; the operation runs before both.
  FakeConnection broken({Step::data(kToken + "\nmethod=mslnk&reqId=&source=s&target=t\n")});
  // The only scripted send fails with a fatal code. 'reqId=' with an empty value still counts as
  // present, so this request is answered 'reqId=\n'.
  broken.send_script.push_back(vx::test::os_error(10055));
  const Served failed(broken, kToken);
  ASSERT_EQ(failed.outcome.end, End::response_send_failed);
  EXPECT_EQ(failed.outcome.error->os_code(), 10055u);
  // sent_before holds the connection's sent byte count at each create_link call; {0} means the
  // call came before any byte went out.
  EXPECT_EQ(failed.link.sent_before, std::vector<std::size_t>{0});
  const std::string tail =
      "[src\\mysocket:102:5] resp_map = {}\n[src\\mysocket:112:5] &resp_data = \"reqId=\\n\"\n";
  EXPECT_EQ(failed.out.err.substr(failed.out.err.size() - tail.size()), tail);
}

// send_all keeps calling send until the line is taken: a partial count continues from where it
// stopped, an interrupted result repeats the send, a zero count stops with WriteZero, and any
// other error stops with that error, leaving the bytes already sent. sends counts every call,
// interrupted ones included.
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

// Compares bytes exactly: XOR with 0x20 changes the case of a letter and turns any other character
// into a different byte, and each such change fails; so do a longer or shorter token and a
// trailing NUL, which serve drops earlier but token_matches does not. Two empty strings match.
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
