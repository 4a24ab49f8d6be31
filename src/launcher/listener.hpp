// The launcher's side of the control channel: the loopback listener, the
// accept of the one client with the watchdog thread beside it, and what
// each way of serving it ends in (notices, exits, fatal errors). Serving
// itself is the channel's (core/channel/serve.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "win32/handle.hpp"
#include "win32/socket.hpp"

namespace vx::launcher {

struct Listener {
  win32::UniqueSocket socket;
  std::uint16_t port;
};

// Starts the socket library, then listens on 127.0.0.1 on the first port
// from 16384 to 65534 that can be bound, trying them in order and dropping
// each failure silently. Ends the process with a fatal error when the
// library cannot be started or no port can be bound.
Listener start_listener();

// Starts the watchdog, accepts the one connection, checks that its first
// message is `token` and then serves its requests for the rest of the
// process's life. Returns only when the token is wrong, after closing the
// connection and the listener; every other ending ends the process.
// `runtime`, when not empty, is the Java process: the watchdog then also
// ends the launcher when it has ended before its application connected.
void serve_client(Listener listener, std::string token, win32::UniqueKernel runtime);

}  // namespace vx::launcher
