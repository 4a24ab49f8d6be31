// Windows Sockets: the socket owner, the loopback listener and the accepted
// connection (the library's start-up: socket_library.hpp).
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "core/channel/connection.hpp"
#include "core/result.hpp"
#include "win32/handle.hpp"
#include "win32/socket_library.hpp"

namespace vx::win32 {

// closesocket, through the platform layer, keeping the thread's last error
// (which WSAGetLastError reads too) as win32/handle.hpp's close functions do.
int close_socket(SOCKET s);

// A socket is closed with closesocket, never CloseHandle; WSASocketW and
// accept return INVALID_SOCKET on failure.
using UniqueSocket = UniqueResource<SOCKET, &close_socket, INVALID_SOCKET>;

// An IPv4 stream socket listening on 127.0.0.1:`port` with a backlog of
// `backlog`, not inheritable by child processes, with no socket options
// set. The socket library must have been started. The error is the first
// failed step's (creation, clearing inheritance, bind, listen); no socket is
// left open by a failure.
Result<UniqueSocket> listen_loopback(std::uint16_t port, int backlog);

// Waits for and accepts one connection on `listener`.
Result<UniqueSocket> accept_connection(const UniqueSocket& listener);

// The accepted connection as the control channel serves it: blocking
// receives and sends, flags 0. Does not own the socket.
class SocketConnection final : public channel::Connection {
 public:
  explicit SocketConnection(SOCKET s) : s_(s) {}
  Result<std::size_t> receive(std::span<char> buffer) override;
  Result<std::size_t> send(std::string_view bytes) override;

 private:
  SOCKET s_;
};

}  // namespace vx::win32
