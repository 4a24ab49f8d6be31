#include "core/dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel_fakes.hpp"
#include "core/codec.hpp"

namespace {

using Status = vx::RequestOutcome::Status;
using vx::test::FakeConnection;
using vx::test::FakeOperations;
using vx::test::RecordingOutput;

vx::ParamMap params(const std::string& decoded) {
  auto r = vx::parse_params(decoded);
  EXPECT_TRUE(r.ok()) << decoded;
  return r.ok() ? r.value() : vx::ParamMap{};
}

const std::string kDevice = "&deviceId=abc&deviceName=abc&deviceVersion=1.0&osName=Windows 10";
const std::string kClientIdCall = "client_id(abc|abc|1.0|Windows 10)";

TEST(HandleRequest, MethodsKeysAndSites) {
  struct Case {
    std::string request;  // decoded
    Status status;
    std::string site;     // of the refusal
    std::string sent;
    std::vector<std::string> calls;
  } cases[] = {
      {"method=keepAlive", Status::answered, "", "reqId=\n", {}},
      {"method=keepAlive&reqId=5", Status::answered, "", "reqId=\n", {}},
      {"method=clientId&reqId=12" + kDevice, Status::answered, "",
       "reqId=12&clientId=U4EMKPQEJNPP28RI\n", {kClientIdCall}},
      {"osName=Windows 10&reqId=a b&deviceVersion=1.0&method=clientId&deviceName=abc&deviceId=abc",
       Status::answered, "", "reqId=a b&clientId=U4EMKPQEJNPP28RI\n", {kClientIdCall}},
      {"reqId=7&method=mslnk&source=C:\\app\\a.exe&target=C:\\tmp\\a.lnk", Status::answered, "",
       "reqId=7\n", {"create_link(C:\\app\\a.exe|C:\\tmp\\a.lnk)"}},
      {"method=mslnk&source=&target=&reqId=", Status::answered, "", "reqId=\n", {"create_link(|)"}},
      // A missing key refuses at its own site; the later keys are not needed.
      {"reqId=1", Status::refused, "src\\mysocket:67:49", "", {}},
      {"method=clientId", Status::refused, "src\\mysocket:70:57", "", {}},
      {"method=clientId&reqId=1&deviceId=a", Status::refused, "src\\mysocket:71:59", "", {}},
      {"method=clientId&reqId=1&deviceId=a&deviceName=b", Status::refused, "src\\mysocket:72:62", "", {}},
      {"method=clientId&reqId=1&deviceId=a&deviceName=b&deviceVersion=c", Status::refused,
       "src\\mysocket:73:55", "", {}},
      {"method=clientId&reqId=1&deviceName=b&deviceVersion=c&osName=d", Status::refused,
       "src\\mysocket:70:57", "", {}},
      // reqId is looked up after the operation has run.
      {"method=clientId" + kDevice, Status::refused, "src\\mysocket:76:77", "", {kClientIdCall}},
      {"method=mslnk", Status::refused, "src\\mysocket:81:55", "", {}},
      {"method=mslnk&reqId=1&target=t", Status::refused, "src\\mysocket:81:55", "", {}},
      {"method=mslnk&reqId=1&source=s", Status::refused, "src\\mysocket:82:55", "", {}},
      {"method=mslnk&source=s&target=t", Status::refused, "src\\mysocket:84:77", "",
       {"create_link(s|t)"}},
      // Unknown methods, other letter cases included, are ignored.
      {"method=KeepAlive&reqId=1", Status::ignored, "", "", {}},
      {"method=keepalive", Status::ignored, "", "", {}},
      {"method=CLIENTID&reqId=1" + kDevice, Status::ignored, "", "", {}},
      {"method=MsLnk&reqId=1&source=s&target=t", Status::ignored, "", "", {}},
      {"method=ping", Status::ignored, "", "", {}},
      {"method=", Status::ignored, "", "", {}},
      {"method=keepAlive ", Status::ignored, "", "", {}},
      {"Method=keepAlive", Status::refused, "src\\mysocket:67:49", "", {}},
  };
  for (const auto& c : cases) {
    FakeConnection conn;
    FakeOperations ops(&conn);
    RecordingOutput out;
    const auto r = vx::handle_request(conn, params(c.request), ops, out);
    EXPECT_EQ(r.status, c.status) << c.request;
    EXPECT_EQ(conn.sent, c.sent) << c.request;
    EXPECT_EQ(ops.calls, c.calls) << c.request;
    // The operation always runs before anything is sent.
    for (std::size_t before : ops.sent_before) EXPECT_EQ(before, 0u) << c.request;
    if (c.status == Status::refused) {
      ASSERT_TRUE(r.refusal.has_value()) << c.request;
      EXPECT_EQ(r.refusal->site, c.site) << c.request;
      EXPECT_EQ(r.refusal->message, "param error") << c.request;
      EXPECT_EQ(r.refusal->detail, "") << c.request;
    }
    // Only a response writes traces here, and then exactly its two.
    EXPECT_EQ(out.err.empty(), c.sent.empty()) << c.request;
  }
}

TEST(HandleRequest, SecondClientIdGetsTheFirstId) {
  FakeConnection conn;
  FakeOperations ops(&conn);
  RecordingOutput out;
  EXPECT_EQ(vx::handle_request(conn, params("method=clientId&reqId=1" + kDevice), ops, out).status,
            Status::answered);
  EXPECT_EQ(vx::handle_request(conn,
                               params("method=clientId&reqId=2&deviceId=x&deviceName=y&"
                                      "deviceVersion=z&osName=w"),
                               ops, out)
                .status,
            Status::answered);
  EXPECT_EQ(conn.sent, "reqId=1&clientId=U4EMKPQEJNPP28RI\nreqId=2&clientId=U4EMKPQEJNPP28RI\n");
  // All four device keys are still required once the id is fixed.
  EXPECT_EQ(vx::handle_request(conn, params("method=clientId&reqId=3&deviceId=x"), ops, out)
                .refusal->site,
            "src\\mysocket:71:59");
}

TEST(HandleRequest, AFailedSendIsReturned) {
  FakeConnection conn;
  conn.send_script.push_back(vx::test::os_error(10054));
  FakeOperations ops(&conn);
  RecordingOutput out;
  const auto r = vx::handle_request(conn, params("method=mslnk&reqId=1&source=s&target=t"), ops, out);
  ASSERT_EQ(r.status, Status::send_failed);
  ASSERT_TRUE(r.send_error.has_value());
  EXPECT_EQ(r.send_error->kind(), vx::ErrorKind::ConnectionReset);
  EXPECT_EQ(ops.calls, std::vector<std::string>{"create_link(s|t)"});
}

TEST(ProcessRequest, DecodingRefusalsAndTheWholeRoad) {
  struct Case {
    std::string req_data;
    Status status;
    std::string site;
    std::string message;
    std::string sent;
    std::vector<std::string> calls;
  } cases[] = {
      {"method=keepAlive&x", Status::refused, "src\\mysocket:63:83", "param error", "", {}},
      {"", Status::refused, "src\\mysocket:63:83", "param error", "", {}},
      {"method=mslnk&source=s&target=%C3", Status::refused, "src\\mysocket:59:74", "message error",
       "", {}},
      {"method%3DkeepAlive", Status::answered, "", "", "reqId=\n", {}},
      {"reqId=a%20b&method=mslnk&source=s&target=t", Status::answered, "", "", "reqId=a b\n",
       {"create_link(s|t)"}},
      {"reqId=7&method=mslnk&source=C%3A%5Capp%5Ca.exe&target=C%3A%5Ctmp%5Ca.lnk",
       Status::answered, "", "", "reqId=7\n", {"create_link(C:\\app\\a.exe|C:\\tmp\\a.lnk)"}},
  };
  for (const auto& c : cases) {
    FakeConnection conn;
    FakeOperations ops(&conn);
    RecordingOutput out;
    const auto r = vx::process_request(conn, c.req_data, ops, out);
    EXPECT_EQ(r.status, c.status) << c.req_data;
    EXPECT_EQ(conn.sent, c.sent) << c.req_data;
    EXPECT_EQ(ops.calls, c.calls) << c.req_data;
    if (c.status == Status::refused) {
      EXPECT_EQ(r.refusal->site, c.site) << c.req_data;
      EXPECT_EQ(r.refusal->message, c.message) << c.req_data;
    }
  }
}

}  // namespace
