#include "win32/socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <climits>

#include "win32/fault.hpp"
#include "win32/syserr.hpp"

namespace vx::win32 {
namespace {

// Whether WSAStartup succeeded, so that the orderly exit calls WSACleanup.
// Lock-free (one instruction per access, no memory of its own): the exit
// reads it from whichever thread ends the process.
std::atomic<bool> g_started{false};
static_assert(std::atomic<bool>::is_always_lock_free);

IoError last_socket_error() { return os_error(static_cast<std::uint32_t>(WSAGetLastError())); }

// A blocking socket call takes at most INT_MAX bytes at a time.
int clamp(std::size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

Result<UniqueSocket> new_stream_socket() {
  UniqueSocket s(
      sys::WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (s) return s;
  const int code = WSAGetLastError();
  // Systems that predate WSA_FLAG_NO_HANDLE_INHERIT refuse the flag: make
  // the socket without it and clear inheritance on its handle instead.
  if (code != WSAEINVAL && code != WSAEPROTOTYPE) return os_error(static_cast<std::uint32_t>(code));
  s.reset(sys::WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED));
  if (!s) return last_socket_error();
  if (!sys::SetHandleInformation(reinterpret_cast<HANDLE>(s.get()), HANDLE_FLAG_INHERIT, 0)) {
    return last_os_error();  // read before the socket closes on the way out
  }
  return s;
}

}  // namespace

int close_socket(SOCKET s) {
  const int error = WSAGetLastError();
  const int closed = sys::closesocket(s);
  WSASetLastError(error);
  return closed;
}

Result<void, int> start_socket_library() {
  if (g_started.load()) return {};
  WSADATA data;
  if (const int result = sys::WSAStartup(MAKEWORD(2, 2), &data); result != 0) return result;
  g_started.store(true);
  return {};
}

void stop_socket_library() {
  if (g_started.load()) sys::WSACleanup();
}

Result<UniqueSocket> listen_loopback(std::uint16_t port, int backlog) {
  auto s = new_stream_socket();
  if (!s) return s;
  sockaddr_in addr{};
  static_assert(sizeof addr == 16);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sys::bind(s.value().get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == SOCKET_ERROR) {
    return last_socket_error();
  }
  if (sys::listen(s.value().get(), backlog) == SOCKET_ERROR) return last_socket_error();
  return s;
}

Result<UniqueSocket> accept_connection(const UniqueSocket& listener) {
  UniqueSocket s(sys::accept(listener.get(), nullptr, nullptr));
  if (!s) return last_socket_error();
  return s;
}

Result<std::size_t> SocketConnection::receive(std::span<char> buffer) {
  const int n = sys::recv(s_, buffer.data(), clamp(buffer.size()), 0);
  if (n == SOCKET_ERROR) return last_socket_error();
  return static_cast<std::size_t>(n);
}

Result<std::size_t> SocketConnection::send(std::string_view bytes) {
  const int n = sys::send(s_, bytes.data(), clamp(bytes.size()), 0);
  if (n == SOCKET_ERROR) return last_socket_error();
  return static_cast<std::size_t>(n);
}

}  // namespace vx::win32
