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

// A notice on standard error, then the orderly exit with status 0.
[[noreturn]] void notice_and_exit(std::string_view text);

// Flushes standard output once and makes it unbuffered, shuts the socket
// library down if it was started (win32/socket_library.hpp), then ends the
// process with `status`.
[[noreturn]] void exit_process(unsigned status);

// Writes "thread '<name>' panicked at <site>:\n<message>\n" (and, the first
// time, one note line) to standard error without taking its lock, then ends
// the process by fast-fail (code 7). Nothing else runs.
[[noreturn]] void fatal(std::string_view site, std::string_view message);

// The fatal error of a failed operation: message + ": " + the compact
// rendering of the error (its detail).
[[noreturn]] void fatal_with(std::string_view site, std::string_view message, const IoError& e);

// Writes "memory allocation of <requested> bytes failed\n" to standard
// error without its lock, then ends the process by fast-fail.
[[noreturn]] void out_of_memory(std::size_t requested);

// Names the calling thread "main" in fatal-error texts; every other thread
// is "<unnamed>".
void set_main_thread();

}  // namespace vx::win32::diag
