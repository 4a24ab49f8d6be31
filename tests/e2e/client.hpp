// A native TCP peer for the launcher's control channel: the tests play the
// application's side over loopback, from the host, while the launcher runs
// under Wine.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::e2e {

// One connection to 127.0.0.1. Throws std::system_error when it cannot be
// made; use try_connect to look at a refusal.
class TcpClient {
 public:
  explicit TcpClient(std::uint16_t port);
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // 0 when a connection to the port can be made (and is closed again),
  // otherwise the errno of connect (ECONNREFUSED when nothing listens).
  static int try_connect(std::uint16_t port);

  // Sends every byte (throws on failure).
  void send(std::string_view bytes);

  // The next line, with its line feed, waiting at most `limit`; nothing
  // when the time runs out or the peer closes first.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Waits until the peer closes the connection (end of stream or reset):
  // true when it did within `limit`. Bytes that arrive meanwhile are kept
  // in received().
  bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Everything received and not yet taken by read_line.
  const std::string& received() const { return pending_; }

  // Closes with a reset (SO_LINGER zero) instead of an orderly close.
  void reset();
  // Orderly close.
  void close();

 private:
  // Receives what arrives within `limit`; false at end of stream or error.
  bool receive_some(std::chrono::milliseconds limit);

  int fd_ = -1;
  std::string pending_;
  bool closed_by_peer_ = false;
};

// Holds 127.0.0.1:port bound and listening for its life, as another program
// using the port would. held() is false when the port was taken already.
class PortHolder {
 public:
  explicit PortHolder(std::uint16_t port);
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when 127.0.0.1:port can be bound and listened on right now.
bool port_is_free(std::uint16_t port);

}  // namespace vx::e2e
