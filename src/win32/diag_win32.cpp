// Standard streams, the orderly exit and the fatal path.
//
// The stream handle is asked for at every write: the launcher normally has
// no standard streams at all (GUI subsystem), and a parent may hand it a
// file, a pipe or a console. Diagnostics are best effort: a write that
// fails for any reason drops its text, exactly as if the stream were absent.
// A launcher whose stderr reader went away must not die at its next trace.
#include "win32/diag.hpp"

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <string>

#include "core/fatal_text.hpp"
#include "core/stream_buffer.hpp"
#include "win32/fault.hpp"
#include "win32/fs.hpp"
#include "win32/notice_box.hpp"
#include "win32/socket_library.hpp"
#include "win32/sync.hpp"
#include "win32/wide.hpp"

namespace vx::win32::diag {
namespace {

// A re-entrant, process-wide lock per stream, ready before any code of the
// program runs.
struct StreamState {
  win32::CriticalSection lock;
  ConsolePieces console;  // UTF-8 carried between console writes
  // Whether the handle last written to is a console, so that every line
  // does not ask again (GetConsoleMode is a call into the system, a server
  // round trip under Wine). Guarded by the lock: the unlocked fatal path
  // asks afresh and leaves these alone.
  HANDLE seen = nullptr;
  bool seen_is_console = false;
};

StreamState g_out;
StreamState g_err;
LineBuffer g_out_buffer;  // guarded by g_out.lock

// The flags below are read and set by any thread, the fatal path among
// them, which must neither wait for a lock nor allocate. Each is a
// std::atomic of a bool or a DWORD, always lock-free on this target (the
// static_assert): every access is one instruction on the flag itself (on
// x86-64 a load is a mov, a store or an exchange an xchg), sequentially
// consistent, with no lock, no call into a runtime and no memory beyond
// the flag. Their constructors are constexpr, so the flags are constant
// initialised, ready before any code of the program runs.
std::atomic<bool> g_out_used{false};
std::atomic<bool> g_exit_cleanup_done{false};
std::atomic<bool> g_first_fatal{true};
std::atomic<DWORD> g_main_thread_id{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<DWORD>::is_always_lock_free);

// The thread that is writing a fatal error, so a second one raised while
// writing it is recognised (kept without thread_local storage, which would
// drag a threads runtime into the program).
std::atomic<DWORD> g_fatal_thread{0};

// The thread that runs the orderly exit. Its clean-up shuts the socket
// library down, which cancels a blocking call another thread is making (the
// main thread waiting in accept while the watchdog gives up): that thread
// must not turn the failure of its cancelled call into a fatal error and
// race the exit with a fast-fail.
std::atomic<DWORD> g_exit_thread{0};

// Desktop notices (enable_desktop_notices). Written before any other thread
// exists, read-only afterwards.
FatalSentence g_fatal_sentence = nullptr;  // not null: notices on

// The thread that claimed the process's one desktop notice; 0 while none
// has. Claimed by a compare-and-swap: no lock, so an end on any thread
// (the fatal path included) can claim it without waiting for another.
std::atomic<DWORD> g_notice_thread{0};

// The standard handle `which`, or nullptr when the process has none: no
// handle at all (a desktop start), or an invalid one. Every write to a
// missing stream is dropped, and a desktop notice is shown only when
// standard error is missing.
HANDLE std_handle(DWORD which) {
  const HANDLE h = sys::GetStdHandle(which);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

[[noreturn]] void wait_for_good() {
  for (;;) sys::Sleep(INFINITE);
}

// Where an end (notice-and-exit, orderly exit, fatal error) meets the
// desktop notices. Returns whether this end shows the box, which it then
// owns. With notices on, an end of another thread that has claimed the box
// is the end of the process: this thread waits for good. Whatever it holds
// then, the box needs none of it: the box takes no lock of the program's
// and allocates nothing. Not inlined: three ends call it, and it is code
// of the notices alone.
[[gnu::noinline]] bool claim_notice(bool wants_box) {
  if (g_fatal_sentence == nullptr) return false;
  const DWORD me = GetCurrentThreadId();
  DWORD owner = 0;
  if (wants_box && std_handle(STD_ERROR_HANDLE) == nullptr) {
    if (g_notice_thread.compare_exchange_strong(owner, me)) return true;
  } else {
    owner = g_notice_thread.load();
  }
  if (owner != 0 && owner != me) wait_for_good();
  return false;
}

// Console: UTF-16 through WriteConsoleW, in whole-character pieces.
void write_console(HANDLE h, ConsolePieces& console, std::string_view bytes) {
  bool failed = false;
  console.write(bytes, [&](std::string_view piece) {
    if (failed) return;
    const std::wstring wide = win32::to_wide(piece);
    const wchar_t* p = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD done = 0;
      if (!sys::WriteConsoleW(h, p, left, &done, nullptr) || done == 0) {
        failed = true;  // dropped
        return;
      }
      p += done;
      left -= done;
    }
  });
}

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return sys::GetConsoleMode(h, &mode) != FALSE;
}

// Passes bytes to the system: discarded without a handle, converted for a
// console, written unchanged (partial writes continued) to anything else.
// The handle is asked for at every write: a parent may hand the launcher a
// new one at any time. `locked`: the caller holds the stream's lock.
void write_raw(DWORD which, StreamState& stream, std::string_view bytes, bool locked) {
  if (bytes.empty()) return;
  const HANDLE h = std_handle(which);
  if (h == nullptr) return;
  bool console;
  if (!locked) {
    console = is_console(h);
  } else if (h == stream.seen) {
    console = stream.seen_is_console;
  } else {
    console = is_console(h);
    stream.seen = h;
    stream.seen_is_console = console;
  }
  if (console) {
    write_console(h, stream.console, bytes);
    return;
  }
  (void)win32::write_all(h, bytes);  // a failed write is dropped
}

// Without the lock: the fatal and out-of-memory paths.
void write_err(std::string_view bytes) { write_raw(STD_ERROR_HANDLE, g_err, bytes, false); }
void write_err_locked(std::string_view bytes) { write_raw(STD_ERROR_HANDLE, g_err, bytes, true); }

void write_out_buffered(std::string_view text) {
  g_out_used.store(true);
  g_out_buffer.write(text, [](std::string_view block) { write_raw(STD_OUTPUT_HANDLE, g_out, block, true); });
}

[[noreturn]] void fast_fail() {
  // __fastfail(FAST_FAIL_FATAL_APP_EXIT): ends the process at once, no
  // handlers, no clean-up.
  __asm__ volatile("int $0x29" ::"c"(7) : "memory");
  __builtin_unreachable();
}

}  // namespace

void set_main_thread() { g_main_thread_id = GetCurrentThreadId(); }

void enable_desktop_notices(FatalSentence fatal_sentence) { g_fatal_sentence = fatal_sentence; }

void trace(std::string_view prefix, std::string_view rendered) {
  std::string line;
  line.reserve(prefix.size() + rendered.size() + 1);
  line.append(prefix).append(rendered).push_back('\n');
  win32::ScopedLock lock(g_err.lock);
  write_err_locked(line);
}

void notice(Stream stream, std::string_view text) {
  if (stream == Stream::err) {
    win32::ScopedLock lock(g_err.lock);
    write_err_locked(text);
  } else {
    win32::ScopedLock lock(g_out.lock);
    write_out_buffered(text);
  }
}

void notice_and_exit(std::string_view text, std::string_view sentence) {
  notice(Stream::err, text);
  // The box shows the notice's line without its line feed (every notice
  // ends in one).
  exit_process(0, sentence, {text.data(), text.size() - 1});
}

void exit_process(unsigned status, std::string_view sentence, std::string_view line) {
  // Claimed before the clean-up, shown after it: while the person reads
  // the box, the listener is closed already and the main thread, its
  // accept cancelled, waits in fatal() below, so nothing is served behind
  // the box and the end stays the one it shows.
  const bool box = claim_notice(!sentence.empty());
  if (!g_exit_cleanup_done.exchange(true)) {
    g_exit_thread = GetCurrentThreadId();
    // Never wait for the stdout lock: another thread may be stuck holding it.
    if (g_out_used && g_out.lock.try_enter()) {
      g_out_buffer.flush([](std::string_view block) { write_raw(STD_OUTPUT_HANDLE, g_out, block, true); });
      g_out_buffer.make_unbuffered();
      g_out.lock.leave();
    }
    stop_socket_library();
  }
  if (box) notice_box::show(sentence, {&line, 1});
  ExitProcess(status);
}

void fatal(std::string_view site, std::string_view message) {
  // Another thread is ending the process in order: whatever failed here
  // failed because of that, and ExitProcess ends this thread in a moment.
  if (g_exit_cleanup_done && g_exit_thread != GetCurrentThreadId()) wait_for_good();
  // No lock on the way out: a fatal error never waits for another thread.
  if (g_fatal_thread == GetCurrentThreadId()) {
    write_err(fatal_text::MSG_FATAL_WHILE_FATAL);
    fast_fail();
  }
  g_fatal_thread.store(GetCurrentThreadId());
  const bool main = g_main_thread_id != 0 && GetCurrentThreadId() == g_main_thread_id;
  // The report's two lines, then their line feed; the box shows the lines.
  const std::string_view report[] = {fatal_text::FORM_THREAD,
                                     main ? fatal_text::THREAD_MAIN : fatal_text::THREAD_UNNAMED,
                                     fatal_text::FORM_AT,
                                     site,
                                     fatal_text::FORM_AFTER_SITE,
                                     message,
                                     "\n"};
  for (std::string_view piece : report) write_err(piece);
  if (g_first_fatal.exchange(false)) write_err(fatal_text::NOTE);
  if (claim_notice(true)) {
    notice_box::show(g_fatal_sentence(site), std::span(report).first(std::size(report) - 1));
  }
  fast_fail();
}

void fatal_with(std::string_view site, std::string_view message, const IoError& e) {
  fatal(site, fatal_text::with_detail(message, detail(e)));
}

void out_of_memory(std::size_t requested) {
  // Built without allocating: there is no memory left to build it with.
  char digits[24];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + requested % 10);
    requested /= 10;
  } while (requested != 0);
  // The line, then its line feed; the box shows the line.
  constexpr std::string_view end = fatal_text::FORM_OOM_END;
  const std::string_view text[] = {fatal_text::FORM_OOM,
                                   {p, static_cast<std::size_t>(digits + sizeof digits - p)},
                                   {end.data(), end.size() - 1},
                                   "\n"};
  for (std::string_view piece : text) write_err(piece);
  if (claim_notice(true)) notice_box::show(g_fatal_sentence({}), std::span(text).first(std::size(text) - 1));
  fast_fail();
}

}  // namespace vx::win32::diag
