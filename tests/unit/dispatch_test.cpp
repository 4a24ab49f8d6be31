/*
 * Checks that dispatch turns a parsed parameter map into an answer, a malformed refusal or no
 * answer, and that it drives the client id cache and the link operation along the way. Each table
 * case gets a fresh cache and fake. It is parsed with parse_params and dispatched, then checked on
 * its kind, its rendered line, the cached id and the recorded calls, and for refusals on the
 * error's site, message and detail. One test shares a cache across requests. The last runs raw
 * text through parse_request first, so a decoding refusal never reaches dispatch.
 */
#include "core/channel/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_fakes.hpp"
#include "core/channel/codec.hpp"

namespace {

using Kind = vx::channel::Dispatched::Kind;
using vx::channel::ClientIdCache;
using vx::test::FakeCreateLink;

// A text that parse_params refuses is reported as a test failure naming that text, and an empty
// map is returned so the case still runs; dispatch then sees no keys at all.
vx::channel::ParamMap params(const std::string& decoded) {
  auto r = vx::channel::parse_params(decoded);
  EXPECT_TRUE(r.ok()) << decoded;
  return r.ok() ? r.value() : vx::channel::ParamMap{};
}

// The line an answer is sent as; empty when there is none.
std::string line_of(const vx::channel::Dispatched& d) {
  // Malformed and no_answer results both render as an empty string, which the tables use to mean
  // nothing is sent; an answer is rendered from its req_id and resp_map.
  return d.kind == Kind::answer ? vx::channel::response_line(d.req_id, d.resp_map) : std::string();
}

// The four device keys clientId needs, led by '&' so the text appends to a request that already
// names method and reqId.
const std::string kDevice = "&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows 10";
const std::string kClientId = "U4EMKPQEJNPP28RI";  // of the device above

TEST(Dispatch, MethodsKeysAndSites) {
  // Read from the table: keepAlive answers with an empty reqId even when one is given. clientId
  // checks deviceId, deviceName, deviceVersion and osName in that order, runs, and only then looks
  // up reqId. mslnk checks source then target, calls create_link, then looks up reqId. A looked-up
  // reqId holding CR or LF is refused, while tab, VT and FF are echoed. Method values and key
  // names match exactly, so KeepAlive or a trailing space gets no answer and Method= fails the
  // method lookup.
  struct Case {
    std::string request;  // decoded
    Kind kind;
    std::string site;     // of the refusal
    std::string sent;     // the answer's line
    std::string client_id;  // the id the cache holds afterwards
    std::vector<std::string> calls;
  } cases[] = {
      {"method=keepAlive", Kind::answer, "", "reqId=\n", "", {}},
      {"method=keepAlive&reqId=5", Kind::answer, "", "reqId=\n", "", {}},
      {"method=clientId&reqId=12" + kDevice, Kind::answer, "", "reqId=12&clientId=U4EMKPQEJNPP28RI\n",
       kClientId, {}},
      {"osName=Windows 10&reqId=a b&deviceVersion=1.0&method=clientId&deviceName=abc&deviceId=abc",
       Kind::answer, "", "reqId=a b&clientId=U4EMKPQEJNPP28RI\n", kClientId, {}},
      {"reqId=7&method=mslnk&source=C:\\app\\a.exe&target=C:\\tmp\\a.lnk", Kind::answer, "",
       "reqId=7\n", "", {"create_link(C:\\app\\a.exe|C:\\tmp\\a.lnk)"}},
      {"method=mslnk&source=&target=&reqId=", Kind::answer, "", "reqId=\n", "", {"create_link(|)"}},
      // A missing key refuses at its own site; the later keys are not needed.
      {"reqId=1", Kind::malformed, "src\\mysocket:67:49", "", "", {}},
      {"method=clientId", Kind::malformed, "src\\mysocket:70:57", "", "", {}},
      {"method=clientId&reqId=1&deviceId=a", Kind::malformed, "src\\mysocket:71:59", "", "", {}},
      {"method=clientId&reqId=1&deviceId=a&deviceName=b", Kind::malformed, "src\\mysocket:72:62", "",
       "", {}},
      {"method=clientId&reqId=1&deviceId=a&deviceName=b&deviceVersion=c", Kind::malformed,
       "src\\mysocket:73:55", "", "", {}},
      {"method=clientId&reqId=1&deviceName=b&deviceVersion=c&osName=d", Kind::malformed,
       "src\\mysocket:70:57", "", "", {}},
      // reqId is looked up after the operation has run.
      {"method=clientId" + kDevice, Kind::malformed, "src\\mysocket:76:77", "", kClientId, {}},
      {"method=mslnk", Kind::malformed, "src\\mysocket:81:55", "", "", {}},
      {"method=mslnk&reqId=1&target=t", Kind::malformed, "src\\mysocket:81:55", "", "", {}},
      {"method=mslnk&reqId=1&source=s", Kind::malformed, "src\\mysocket:82:55", "", "", {}},
      {"method=mslnk&source=s&target=t", Kind::malformed, "src\\mysocket:84:77", "", "",
       {"create_link(s|t)"}},
      // A request id is echoed unencoded: one holding a line break would
      // not be one line. Refused at the reqId lookup, after the operation.
      {"method=clientId&reqId=1\n" + kDevice, Kind::malformed, "src\\mysocket:76:77", "", kClientId, {}},
      {"method=clientId&reqId=\r" + kDevice, Kind::malformed, "src\\mysocket:76:77", "", kClientId, {}},
      {"method=mslnk&reqId=a\r\nb&source=s&target=t", Kind::malformed, "src\\mysocket:84:77", "", "",
       {"create_link(s|t)"}},
      {"method=mslnk&reqId=7\n&source=s&target=t", Kind::malformed, "src\\mysocket:84:77", "", "",
       {"create_link(s|t)"}},
      {"method=mslnk&reqId=a\tb\x0b\x0c&source=s&target=t", Kind::answer, "", "reqId=a\tb\x0b\x0c\n", "",
       {"create_link(s|t)"}},
      {"method=keepAlive&reqId=\n", Kind::answer, "", "reqId=\n", "", {}},  // not looked at
      // Unknown methods, other letter cases included, get no answer.
      {"method=KeepAlive&reqId=1", Kind::no_answer, "", "", "", {}},
      {"method=keepalive", Kind::no_answer, "", "", "", {}},
      {"method=CLIENTID&reqId=1" + kDevice, Kind::no_answer, "", "", "", {}},
      {"method=MsLnk&reqId=1&source=s&target=t", Kind::no_answer, "", "", "", {}},
      {"method=ping", Kind::no_answer, "", "", "", {}},
      {"method=", Kind::no_answer, "", "", "", {}},
      {"method=keepAlive ", Kind::no_answer, "", "", "", {}},
      {"Method=keepAlive", Kind::malformed, "src\\mysocket:67:49", "", "", {}},
  };
  // A fresh cache and fake per case keep one case's stored id and recorded calls out of the next,
  // so an empty expected id means this case never got as far as storing one.
  for (const auto& c : cases) {
    ClientIdCache cache;
    FakeCreateLink link;
    const vx::channel::ParamMap req_map = params(c.request);
    const auto d = vx::channel::dispatch(req_map, cache, link);
    EXPECT_EQ(d.kind, c.kind) << c.request;
    EXPECT_EQ(line_of(d), c.sent) << c.request;
    // Checked for refusals too: a clientId request refused only for its reqId has already stored
    // the id.
    EXPECT_EQ(cache.id(), c.client_id) << c.request;
    EXPECT_EQ(link.calls, c.calls) << c.request;
    // The operation's report is handed on whenever it ran, answered or not.
    EXPECT_EQ(d.link.has_value(), !c.calls.empty()) << c.request;
    // Every malformed case here shares message and detail, so the site alone tells which lookup
    // refused.
    if (c.kind == Kind::malformed) {
      EXPECT_EQ(d.error.site, c.site) << c.request;
      EXPECT_EQ(d.error.message, "param error") << c.request;
      EXPECT_EQ(d.error.detail, "") << c.request;
    }
  }
}

// One cache and fake serve all three calls; the second request's device values differ from
// kDevice, yet its answer carries the first id, so a stored id is not replaced.
TEST(Dispatch, SecondClientIdGetsTheFirstId) {
  ClientIdCache cache;
  FakeCreateLink link;
  const auto first = params("method=clientId&reqId=1" + kDevice);
  const auto second = params("method=clientId&reqId=2&deviceId=x&deviceName=y&deviceVersion=z&osName=w");
  EXPECT_EQ(line_of(vx::channel::dispatch(first, cache, link)), "reqId=1&clientId=U4EMKPQEJNPP28RI\n");
  EXPECT_EQ(line_of(vx::channel::dispatch(second, cache, link)), "reqId=2&clientId=U4EMKPQEJNPP28RI\n");
  // All four device keys are still required once the id is fixed.
  EXPECT_EQ(vx::channel::dispatch(params("method=clientId&reqId=3&deviceId=x"), cache, link).error.site,
            "src\\mysocket:71:59");
}

// parse_request, then dispatch: a request from its text to its answer.
TEST(Dispatch, DecodingRefusalsAndTheWholeRoad) {
  // A refusal here can come from parse_request or from dispatch; message separates a decoding
  // refusal, message error, from a parameter one, param error. Percent escapes are decoded before
  // the text is split into pairs, so method%3DkeepAlive is answered as keepAlive and a%20b is
  // echoed as a b.
  struct Case {
    std::string req_data;
    Kind kind;
    std::string site;
    std::string message;
    std::string sent;
    std::vector<std::string> calls;
  } cases[] = {
      {"method=keepAlive&x", Kind::malformed, "src\\mysocket:63:83", "param error", "", {}},
      {"", Kind::malformed, "src\\mysocket:63:83", "param error", "", {}},
      {"method=mslnk&source=s&target=%C3", Kind::malformed, "src\\mysocket:59:74", "message error", "", {}},
      {"method%3DkeepAlive", Kind::answer, "", "", "reqId=\n", {}},
      {"reqId=a%20b&method=mslnk&source=s&target=t", Kind::answer, "", "", "reqId=a b\n",
       {"create_link(s|t)"}},
      {"reqId=7&method=mslnk&source=C%3A%5Capp%5Ca.exe&target=C%3A%5Ctmp%5Ca.lnk", Kind::answer, "", "",
       "reqId=7\n", {"create_link(C:\\app\\a.exe|C:\\tmp\\a.lnk)"}},
  };
  for (const auto& c : cases) {
    ClientIdCache cache;
    FakeCreateLink link;
    const auto request = vx::channel::parse_request(c.req_data);
    // req_map holds either the map or its refusal; on a refusal dispatch is skipped, so the case
    // must expect malformed.
    if (!request.req_map) {
      EXPECT_EQ(c.kind, Kind::malformed) << c.req_data;
      EXPECT_EQ(request.req_map.error().site, c.site) << c.req_data;
      EXPECT_EQ(request.req_map.error().message, c.message) << c.req_data;
      continue;
    }
    const auto d = vx::channel::dispatch(request.req_map.value(), cache, link);
    EXPECT_EQ(d.kind, c.kind) << c.req_data;
    EXPECT_EQ(line_of(d), c.sent) << c.req_data;
    EXPECT_EQ(link.calls, c.calls) << c.req_data;
    if (c.kind == Kind::malformed) {
      EXPECT_EQ(d.error.site, c.site) << c.req_data;
      EXPECT_EQ(d.error.message, c.message) << c.req_data;
    }
  }
}

}  // namespace
