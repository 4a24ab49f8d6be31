// The listener's socket on systems that refuse WSA_FLAG_NO_HANDLE_INHERIT:
// WSASocketW fails with WSAEINVAL (10022) or WSAEPROTOTYPE (10041), and the
// socket is made without the flag, its inheritance then cleared on its
// handle. Any other failure is the listener's error, with no second try.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <optional>

#include "win32/fault_plan.hpp"
#include "win32/socket.hpp"

namespace {

namespace fault = vx::win32::fault;
using fault::Op;

TEST(ListenerSocket, FallsBackWithoutTheFlagForItsRefusalAlone) {
  ASSERT_TRUE(vx::win32::start_socket_library());
  const struct {
    std::uint32_t code;          // of the first WSASocketW
    std::uint32_t inherit_code;  // of SetHandleInformation; 0: it works
    std::optional<std::uint32_t> error;  // none: listening
    std::uint32_t sockets, inherit_calls;
  } cases[] = {
      {WSAEINVAL, 0, std::nullopt, 2, 1},
      {WSAEPROTOTYPE, 0, std::nullopt, 2, 1},
      {WSAEINVAL, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 2, 1},
      {WSAEMFILE, 0, WSAEMFILE, 1, 0},
      {WSAENOBUFS, 0, WSAENOBUFS, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "WSASocketW fails with " << c.code);
    fault::disarm();
    ASSERT_TRUE(fault::arm({.op = Op::wsa_socket, .first = 1, .last = 1, .effect = {.error = c.code}}));
    if (c.inherit_code != 0) {
      ASSERT_TRUE(
          fault::arm({.op = Op::handle_information, .first = 1, .last = 0, .effect = {.error = c.inherit_code}}));
    }
    const auto listener = vx::win32::listen_loopback(0, 1);
    EXPECT_EQ(fault::calls(Op::wsa_socket), c.sockets);
    EXPECT_EQ(fault::calls(Op::handle_information), c.inherit_calls);
    if (c.error) {
      ASSERT_FALSE(listener);
      EXPECT_EQ(listener.error().os_code(), c.error);
      EXPECT_EQ(fault::calls(Op::close_socket), c.sockets - 1) << "the socket made was not closed";
    } else {
      EXPECT_TRUE(listener) << vx::text(listener.error());
      EXPECT_EQ(fault::calls(Op::bind), 1u);
      EXPECT_EQ(fault::calls(Op::listen), 1u);
    }
    fault::disarm();
  }
}

}  // namespace
