// The loopback listener seen from outside: which port the launcher takes,
// and that its child does not hold it. These tests predict the first free
// port from 16384 up, so no other launcher may run beside them: their area
// runs alone (tests/e2e/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "client.hpp"
#include "harness.hpp"
#include "installation.hpp"

namespace vx::e2e {
namespace {

constexpr std::uint16_t FIRST_PORT = 16384;

// The first free port from `from` up, as the launcher would find it.
std::uint16_t first_free_port(std::uint16_t from) {
  while (!port_is_free(from)) ++from;
  return from;
}

TEST(Listener, SkipsPortsHeldByOthers) {
  // Seven ports from 16384 up are taken (by this test, or already by
  // someone else): the launcher takes the next free one.
  std::vector<std::unique_ptr<PortHolder>> held;
  for (std::uint16_t p = FIRST_PORT; p < FIRST_PORT + 7; ++p) held.push_back(std::make_unique<PortHolder>(p));
  const std::uint16_t expected = first_free_port(FIRST_PORT + 7);
  Session s;
  ASSERT_TRUE(s.start());
  EXPECT_EQ(s.port(), expected);
  TcpClient c(s.port());
  c.send(s.token() + "\n");
  c.close();
  const RunResult r = s.finish();
  EXPECT_EQ(r.exit_status, 0) << r;
  EXPECT_EQ(r.err.find("16384"), std::string::npos) << "a failed port was reported\n" << r;
}

TEST(Listener, SecondLauncherTakesTheNextFreePort) {
  Session first("first");
  ASSERT_TRUE(first.start());
  const std::uint16_t expected = first_free_port(first.port() + 1);
  Session second("second");
  ASSERT_TRUE(second.start());
  EXPECT_EQ(second.port(), expected);
  for (Session* s : {&first, &second}) {
    TcpClient c(s->port());
    c.send(s->token() + "\n");
    c.close();
    EXPECT_EQ(s->finish().exit_status, 0);
  }
}

// The listener is not inherited: once the launcher has ended, nothing
// accepts on its port, though the child it started still runs.
TEST(Listener, ChildDoesNotInheritIt) {
  Session s;
  RunOptions o = s.installation().options();
  o.env.emplace_back(std::string(standin::LINGER_ENV), "4000");
  ASSERT_TRUE(s.start(o));
  {
    TcpClient c(s.port());
    c.send(s.token() + "\n");
  }
  const RunResult r = s.finish();
  ASSERT_EQ(r.exit_status, 0) << r;
  const fs::path lingered = standin::lingered_path(s.installation().record.string());
  ASSERT_FALSE(fs::exists(lingered)) << "the child ended too early for this test";
  EXPECT_EQ(TcpClient::try_connect(s.port()), ECONNREFUSED);
}

}  // namespace
}  // namespace vx::e2e
