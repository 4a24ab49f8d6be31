/*
 * Gives the end-to-end tests a loopback TCP peer and port checks. TcpClient connects to a port,
 * sends whole buffers, and gathers received bytes in pending_, from which read_line hands out one
 * line at a time while wait_closed watches for the peer's end of stream. PortHolder keeps a port
 * bound by holding a listener, and port_is_free binds and releases one at once. Failing socket
 * calls throw std::system_error built from errno.
 */
#include "client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vx::e2e {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// errno is read at the throw, so nothing that can set errno may run between the failing call and
// fail; the constructor saves and restores it around close for this reason.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Bound the way a Windows program under Wine binds: a port whose only use
// is a closed connection still in TIME_WAIT counts as free (Windows does not
// hold such ports back; Wine asks the host for the same with SO_REUSEADDR).
int bound_listener(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in a = loopback(port);
  // A failed bind or listen returns -1 instead of throwing, so callers treat the port as taken.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TcpClient::TcpClient(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) fail("socket");
  const sockaddr_in a = loopback(port);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    const int e = errno;
    ::close(fd_);
    errno = e;
    fail("connect");
  }
}

TcpClient::~TcpClient() { close(); }

int TcpClient::try_connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  const sockaddr_in a = loopback(port);
  // Returns 0 on success or the connect errno, such as ECONNREFUSED when nothing listens; the
  // socket is closed in both cases.
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

void TcpClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, which is thrown, instead of
    // raising SIGPIPE; a partial send loops until every byte is out.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("send");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool TcpClient::receive_some(std::chrono::milliseconds limit) {
  if (fd_ < 0 || closed_by_peer_) return false;
  pollfd p{fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
  // A poll timeout or interruption returns true (more may still arrive); any other poll error
  // returns false.
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buf[4096];
  const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  // recv of 0 (orderly close) and any error other than EINTR, such as a reset, both set
  // closed_by_peer_, so later calls return false at once.
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    closed_by_peer_ = true;
    return false;
  }
  pending_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> TcpClient::read_line(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    const std::size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf + 1);
      pending_.erase(0, lf + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // The returned line keeps its line feed. On the deadline or a closed connection a partial line
    // stays in pending_ and nullopt is returned.
    if (left.count() <= 0 || !receive_some(left)) return std::nullopt;
  }
}

bool TcpClient::wait_closed(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!closed_by_peer_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    receive_some(left);
  }
  return true;
}

void TcpClient::reset() {
  if (fd_ < 0) return;
  // Linger on with a zero timeout makes close send a reset instead of an orderly close.
  linger l{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close();
}

void TcpClient::close() {
  // Setting fd_ to -1 makes a second close, such as the destructor's after reset, do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

PortHolder::PortHolder(std::uint16_t port) : fd_(bound_listener(port)) {}

PortHolder::~PortHolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool port_is_free(std::uint16_t port) {
  const int fd = bound_listener(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace vx::e2e
