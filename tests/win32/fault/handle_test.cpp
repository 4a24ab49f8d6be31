// An owner's reset keeps the thread's last error, whether the close works
// or fails: an owner released on a failure path must not replace the code
// its caller reads next. The same for a socket's error.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include "win32/fault_plan.hpp"
#include "win32/handle.hpp"
#include "win32/socket.hpp"

namespace {

namespace fault = vx::win32::fault;
using fault::Op;

TEST(OwnerReset, KeepsTheLastError) {
  for (const bool close_fails : {false, true}) {
    SCOPED_TRACE(close_fails ? "the close fails" : "the close works");
    fault::disarm();
    if (close_fails) {
      ASSERT_TRUE(fault::arm({.op = Op::close_handle, .first = 1, .last = 0, .effect = {.error = 6}}));
    }
    vx::win32::UniqueKernel event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    SetLastError(ERROR_FILE_NOT_FOUND);
    event.reset();
    EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(fault::calls(Op::close_handle), 1u);
    fault::disarm();
  }
}

TEST(OwnerReset, KeepsTheSocketError) {
  ASSERT_TRUE(vx::win32::start_socket_library());
  for (const bool close_fails : {false, true}) {
    SCOPED_TRACE(close_fails ? "the close fails" : "the close works");
    fault::disarm();
    if (close_fails) {
      ASSERT_TRUE(fault::arm({.op = Op::close_socket, .first = 1, .last = 0, .effect = {.error = WSAENOTSOCK}}));
    }
    auto listener = vx::win32::listen_loopback(0, 1);
    ASSERT_TRUE(listener);
    WSASetLastError(WSAECONNREFUSED);
    listener.value().reset();
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_EQ(fault::calls(Op::close_socket), 1u);
    fault::disarm();
  }
}

}  // namespace
