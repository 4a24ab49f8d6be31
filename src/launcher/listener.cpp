#include "launcher/listener.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/channel/client_id.hpp"
#include "core/channel/serve.hpp"
#include "core/channel/texts.hpp"
#include "core/channel/watchdog.hpp"
#include "core/hex.hpp"
#include "launcher/create_link.hpp"
#include "launcher/notice_texts.hpp"
#include "win32/diag.hpp"
#include "win32/process.hpp"
#include "win32/thread.hpp"

namespace vx::launcher {
namespace {

namespace texts = channel::texts;
using channel::ServeOutcome;

constexpr std::uint16_t LISTEN_PORT_FIRST = 16384;
constexpr std::uint16_t LISTEN_PORT_LAST = 65534;  // 65535 is never tried
constexpr int LISTEN_BACKLOG = 128;

class LinkOperation final : public channel::CreateLink {
 public:
  channel::LinkReport operator()(std::string_view source, std::string_view target) override {
    return launcher::create_link(source, target);
  }
};

class DiagOutput final : public channel::Output {
 public:
  void trace(std::string_view prefix, std::string_view rendered) override { win32::diag::trace(prefix, rendered); }
  void error_line(std::string_view line) override { win32::diag::notice(win32::diag::Stream::err, line); }
  void notice(std::string_view line) override { win32::diag::notice(win32::diag::Stream::out, line); }
};

class TimerSleep final : public channel::WatchdogSleep {
 public:
  void sleep_interval() override {
    win32::sleep_precise(channel::WATCHDOG_INTERVAL);
  }
};

// The Java process, when desktop notices are on: the watchdog then ends the
// launcher as soon as the runtime has ended without its application.
class ProcessWatch final : public channel::RuntimeWatch {
 public:
  explicit ProcessWatch(HANDLE process) : process_(process) {}
  std::optional<std::uint32_t> exit_code() override { return win32::exit_code_if_ended(process_); }

 private:
  HANDLE process_;
};

// What the watchdog thread is given: static, as the thread is never
// joined, and with nothing to destroy. The runtime's handle, when there is
// one, stays open until the process ends.
struct Watch {
  channel::NoticeChannel notice;
  HANDLE runtime = nullptr;
};

// FORM_BOX_RUNTIME_ENDED, the code, FORM_BOX_RUNTIME_ENDED_END, written
// into `buffer`, which holds it: small codes in decimal ("exit code 1"),
// the system's status codes in hexadecimal as they are known ("exit code
// 0xC0000135").
std::string_view runtime_ended_sentence(std::uint32_t code, char (&buffer)[160]) {
  char* end = std::copy(notice_texts::FORM_BOX_RUNTIME_ENDED.begin(), notice_texts::FORM_BOX_RUNTIME_ENDED.end(), buffer);
  const unsigned base = code < 0x10000 ? 10 : 16;
  if (base == 16) end = std::copy_n("0x", 2, end);
  char digits[10];
  char* first = std::end(digits);
  do {
    *--first = hex::upper(code % base);
    code /= base;
  } while (code != 0);
  end = std::copy(first, std::end(digits), end);
  end = std::copy(notice_texts::FORM_BOX_RUNTIME_ENDED_END.begin(), notice_texts::FORM_BOX_RUNTIME_ENDED_END.end(), end);
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

void run_watchdog_thread(void* arg) {
  Watch& watch = *static_cast<Watch*>(arg);
  TimerSleep sleep;
  ProcessWatch runtime(watch.runtime);
  const channel::WatchdogEnd end =
      channel::run_watchdog(watch.notice, sleep, watch.runtime != nullptr ? &runtime : nullptr);
  switch (end.kind) {
    case channel::WatchdogEnd::Kind::connected:
      return;
    case channel::WatchdogEnd::Kind::expired:
      win32::diag::notice_and_exit(texts::NOTICE_NO_CLIENT, notice_texts::BOX_NO_CLIENT);
    case channel::WatchdogEnd::Kind::runtime_ended: {
      char sentence[160];
      win32::diag::notice_and_exit(texts::NOTICE_NO_CLIENT, runtime_ended_sentence(end.exit_code, sentence));
    }
  }
}

}  // namespace

Listener start_listener() {
  // No socket works without the library.
  if (const auto started = win32::start_socket_library(); !started) {
    win32::diag::fatal(texts::SITE_SOCKET_LIBRARY, texts::socket_library_message(started.error()));
  }
  for (std::uint32_t port = LISTEN_PORT_FIRST; port <= LISTEN_PORT_LAST; ++port) {
    auto s = win32::listen_loopback(static_cast<std::uint16_t>(port), LISTEN_BACKLOG);
    // A port in use, reserved or refused for any other reason is skipped
    // without a word.
    if (s) return {std::move(s).value(), static_cast<std::uint16_t>(port)};
  }
  win32::diag::fatal(texts::SITE_LISTENER, texts::MSG_LISTENER);
}

void serve_client(Listener listener, std::string token, win32::UniqueKernel runtime) {
  // The watchdog is never joined and may poll after this function has
  // returned on the wrong-token path: what it watches must outlive the
  // frame.
  static Watch watch;
  channel::NoticeChannel& notice = watch.notice;
  watch.runtime = runtime.release();
  if (auto started = win32::spawn_detached(&run_watchdog_thread, &watch); !started) {
    win32::diag::fatal_with(texts::SITE_SPAWN_THREAD, texts::MSG_SPAWN_THREAD, started.error());
  }

  auto accepted = win32::accept_connection(listener.socket);
  if (!accepted) win32::diag::fatal_with(texts::SITE_ACCEPT, texts::MSG_ACCEPT, accepted.error());
  win32::UniqueSocket connection = std::move(accepted).value();
  notice.send();

  // The first client id of the process, kept for every later request.
  channel::ClientIdCache client_id_cache;
  win32::SocketConnection stream(connection.get());
  LinkOperation create_link;
  DiagOutput out;
  channel::Session session{stream, out, client_id_cache, create_link};
  const ServeOutcome end = channel::serve(session, token);
  switch (end.end) {
    case ServeOutcome::End::token_refused:
      win32::diag::notice(win32::diag::Stream::err, texts::NOTICE_INCORRECT_TOKEN);
      connection.reset();
      token.clear();
      listener.socket.reset();
      return;
    case ServeOutcome::End::closed:
      win32::diag::notice_and_exit(texts::NOTICE_CLOSED);
    case ServeOutcome::End::token_receive_failed:
      win32::diag::fatal_with(texts::SITE_READ_TOKEN, texts::MSG_READ_TOKEN, *end.error);
    case ServeOutcome::End::response_send_failed:
      win32::diag::fatal_with(texts::SITE_WRITE, texts::MSG_WRITE, *end.error);
  }
}

}  // namespace vx::launcher
