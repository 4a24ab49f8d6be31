// Diagnostics and termination: trace lines, notices, the orderly exit and
// the one fatal path. None of these returns a failure: writing to a missing
// or broken standard stream drops the text and the program goes on.
#pragma once

#include <cstddef>
#include <string_view>

// Declared only: the program's runtime hooks include this header and must
// not see the standard library's own declarations of what they replace.
namespace vx {
class IoError;
}

namespace vx::win32::diag {

enum class Stream { out, err };

// Writes prefix + rendered + "\n" to standard error under its lock. The
// prefix is the complete fixed text, such as "[src\lib:20:5] &curr_dir = ";
// `rendered` is the pretty rendering of the value.
void trace(std::string_view prefix, std::string_view rendered);

// Writes the fixed text (ending in a line feed) unchanged to the stream,
// under its lock. The program goes on.
void notice(Stream stream, std::string_view text);

// A notice on standard error, then the orderly exit with status 0; with a
// `sentence`, the desktop notice of this end (below), the box going on with
// the notice's line.
[[noreturn]] void notice_and_exit(std::string_view text, std::string_view sentence = {});

// Flushes standard output once and makes it unbuffered, shuts the socket
// library down if it was started (win32/socket_library.hpp), then ends the
// process with `status`; with the desktop notice `sentence` and `line` for this
// end, when `sentence` is not empty, shown after the clean-up.
[[noreturn]] void exit_process(unsigned status, std::string_view sentence, std::string_view line);
[[noreturn]] inline void exit_process(unsigned status) { exit_process(status, {}, {}); }

// Writes "thread '<name>' panicked at <site>:\n<message>\n" (and, the first
// time, one note line) to standard error without taking its lock, then ends
// the process by fast-fail (code 7). Nothing else runs but, with desktop
// notices on, the box of this end: the sentence for its site, then the
// report's two lines.
[[noreturn]] void fatal(std::string_view site, std::string_view message);

// The fatal error of a failed operation: message + ": " + the compact
// rendering of the error (its detail).
[[noreturn]] void fatal_with(std::string_view site, std::string_view message, const IoError& e);

// Writes "memory allocation of <requested> bytes failed\n" to standard
// error without its lock, then ends the process by fast-fail (with desktop
// notices on, after a fatal error's box; its site is empty).
[[noreturn]] void out_of_memory(std::size_t requested);

// The desktop notices' sentence for a fatal error at `site`. Called on the
// fatal path: it must not allocate or take a lock, and what it returns must
// outlive the process (a constant).
using FatalSentence = std::string_view (*)(std::string_view site);

// Desktop notices, off unless this is called (before any other thread is
// started). Then, when the process has no standard error (the very test
// that drops a line: no handle, or an invalid one), each end that names a
// sentence for people, and every fatal error, shows one message box
// (win32/notice_box.hpp) and ends the process once it is closed, exactly as
// it would have without it: same text where there are streams, same status.
// One box per process: the first end to claim it is the process's end, and
// an end raised on another thread meanwhile waits for good, without a box,
// for that one to end the process.
void enable_desktop_notices(FatalSentence fatal_sentence);

// Names the calling thread "main" in fatal-error texts; every other thread
// is "<unnamed>".
void set_main_thread();

}  // namespace vx::win32::diag
