// The one start-up of Windows Sockets and its shut-down at exit, apart from
// the sockets themselves: the orderly exit needs only the shut-down.
#pragma once

#include "core/result.hpp"

namespace vx::win32 {

// Starts Windows Sockets 2.2 the first time it succeeds; later calls do
// nothing. The error is WSAStartup's result (what to make of it is the
// caller's: no socket works without the library). Call from the main
// thread, before any other thread uses sockets.
Result<void, int> start_socket_library();

// Shuts the library down if it was started: the orderly exit's clean-up.
void stop_socket_library();

}  // namespace vx::win32
