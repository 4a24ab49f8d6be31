// The byte stream the control channel serves, as the portable code sees it.
// The platform layer implements it over the accepted socket; tests implement
// it over scripted bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace vx::channel {

class Connection {
 public:
  virtual ~Connection() = default;

  // One receive of at most buffer.size() bytes: the count received, 0 at
  // end of stream (the peer closed or shut down its side), or the error of
  // the receive (is_interrupted() for a call the system interrupted).
  virtual Result<std::size_t> receive(std::span<char> buffer) = 0;

  // One send: the count of bytes the system took, which may be fewer than
  // asked and may be 0, or the error of the send (is_interrupted() for a
  // call the system interrupted). Callers loop; see send_all.
  virtual Result<std::size_t> send(std::string_view bytes) = 0;
};

}  // namespace vx::channel
