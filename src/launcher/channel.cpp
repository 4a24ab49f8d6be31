/*
 * Opens a loopback listener on the first free port in a fixed range, then serves one client over
 * it. serve_client starts a detached watchdog before the blocking accept, and the watchdog ends
 * the process unless the notice is sent after a connection arrives. The accepted socket is handed
 * to channel::serve together with a shortcut operation and a diagnostic output. The outcome of
 * serve either ends the process or, for a refused token, drops the connection, the token and the
 * listener before returning.
 */
#include "launcher/channel.hpp"

#include <utility>

#include "core/channel/client_id.hpp"
#include "core/channel/serve.hpp"
#include "core/channel/texts.hpp"
#include "core/channel/watchdog.hpp"
#include "launcher/create_link.hpp"
#include "win32/diag.hpp"
#include "win32/thread.hpp"

namespace vx::launcher {
namespace {

namespace texts = channel::texts;
using channel::ServeOutcome;

constexpr std::uint16_t LISTEN_PORT_FIRST = 16384;
// The loop counter below is 32-bit, so incrementing past the last port cannot wrap back to zero.
constexpr std::uint16_t LISTEN_PORT_LAST = 65534;  // 65535 is never tried
constexpr int LISTEN_BACKLOG = 128;

// Adapts launcher::create_link to the channel's CreateLink interface that is handed to serve.
class LinkOperation final : public channel::CreateLink {
 public:
  void operator()(std::string_view source, std::string_view target) override { launcher::create_link(source, target); }
};

class DiagOutput final : public channel::Output {
 public:
  void trace(std::string_view prefix, std::string_view rendered) override { win32::diag::trace(prefix, rendered); }
  // Error lines go to the standard error stream through the notice path, while traces go through
  // the trace path.
  void error_line(std::string_view line) override { win32::diag::notice(win32::diag::Stream::err, line); }
};

class TimerSleep final : public channel::WatchdogSleep {
 public:
  void sleep_interval() override {
    // One interval per watchdog poll.
    win32::sleep_precise(channel::WATCHDOG_INTERVAL);
  }
};

// The void pointer is the address of the NoticeChannel in serve_client; when run_watchdog returns
// false, the process ends with the no-client notice.
void run_watchdog_thread(void* notice) {
  TimerSleep sleep;
  if (!channel::run_watchdog(*static_cast<const channel::NoticeChannel*>(notice), sleep)) {
    win32::diag::notice_and_exit(texts::NOTICE_NO_CLIENT);
  }
}

}  // namespace

Listener start_listener() {
  // No socket works without the library.
  if (const auto started = win32::start_socket_library(); !started) {
    // fatal does not return, so the port loop below runs only with the library started.
    win32::diag::fatal(texts::SITE_SOCKET_LIBRARY, texts::socket_library_message(started.error()));
  }
  for (std::uint32_t port = LISTEN_PORT_FIRST; port <= LISTEN_PORT_LAST; ++port) {
    auto s = win32::listen_loopback(static_cast<std::uint16_t>(port), LISTEN_BACKLOG);
    // A port in use, reserved or refused for any other reason is skipped
    // without a word.
    if (s) return {std::move(s).value(), static_cast<std::uint16_t>(port)};
  }
  // Reached only when every port from 16384 to 65534 failed.
  win32::diag::fatal(texts::SITE_LISTENER, texts::MSG_LISTENER);
}

void serve_client(Listener listener, std::string token) {
  // The watchdog is never joined and may poll after this function has
  // returned on the wrong-token path: its channel must outlive the frame.
  static channel::NoticeChannel notice;
  // Spawned before the blocking accept, so a client that never connects still lets the watchdog
  // end the process.
  if (auto started = win32::spawn_detached(&run_watchdog_thread, &notice); !started) {
    win32::diag::fatal_with(texts::SITE_SPAWN_THREAD, texts::MSG_SPAWN_THREAD, started.error());
  }

  auto accepted = win32::accept_connection(listener.socket);
  if (!accepted) win32::diag::fatal_with(texts::SITE_ACCEPT, texts::MSG_ACCEPT, accepted.error());
  win32::UniqueSocket connection = std::move(accepted).value();
  // Sent only after a connection is accepted; this is the notice the watchdog polls for.
  notice.send();

  // The first client id of the process, kept for every later request.
  channel::ClientIdCache client_id_cache;
  win32::SocketConnection stream(connection.get());
  LinkOperation create_link;
  DiagOutput out;
  const ServeOutcome end = channel::serve(stream, token, client_id_cache, create_link, out);
  switch (end.end) {
    case ServeOutcome::End::token_refused:
      win32::diag::notice(win32::diag::Stream::err, texts::NOTICE_INCORRECT_TOKEN);
      // The connection, the token text and the listening socket are all released before returning,
      // so no second client can be accepted on this listener.
      connection.reset();
      token.clear();
      listener.socket.reset();
      return;
    case ServeOutcome::End::closed:
      // A closed connection ends the process with a notice rather than as a fatal error.
      win32::diag::notice_and_exit(texts::NOTICE_CLOSED);
    case ServeOutcome::End::token_receive_failed:
      // The two failure outcomes carry an error, which the fatal message includes.
      win32::diag::fatal_with(texts::SITE_READ_TOKEN, texts::MSG_READ_TOKEN, *end.error);
    case ServeOutcome::End::response_send_failed:
      win32::diag::fatal_with(texts::SITE_WRITE, texts::MSG_WRITE, *end.error);
  }
}

}  // namespace vx::launcher
