// Composing what CreateProcessW takes: the application name and the single
// command-line string, in UTF-16. The command line is built so that a child
// which splits it by the usual Windows rules (the C runtime's argv,
// CommandLineToArgvW) gets back exactly the argument texts it was given:
// double quotes group, and backslashes are special only in front of a double
// quote.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/io_error.hpp"
#include "core/result.hpp"
#include "core/text_system.hpp"

namespace vx {

// The invalid-input message of a program without a file name (the NUL
// refusals are the text module's, core/text_system.hpp).
inline constexpr std::string_view NO_FILE_NAME = "program path has no file name";

// Fails with NO_FILE_NAME when `program` is empty or ends in a path
// separator: a backslash or a slash, or for a program with the \\?\ prefix
// only a backslash (such paths take slashes literally).
Result<void> check_program(std::string_view program);

// Appends one argument as the child's parser will read it back: quoted when
// it is empty or holds a space or a tab (nothing else leads to quoting);
// a run of backslashes in front of a double quote is doubled and one more
// backslash escapes the quote; a run at the end of a quoted argument is
// doubled, so the closing quote stays a quote. Backslashes anywhere else are
// copied as they are. Fails with NUL_IN_DATA and then appends nothing.
Result<void> append_argument(std::u16string& command_line, std::u16string_view arg);

// The whole command line: a double quote, the program text unchanged (never
// escaped, whatever the application name becomes), a double quote, then one
// space and the encoded argument for each argument in order. Arguments are
// UTF-8; the first element of the child's argv comes from the program and is
// not among them. Fails with NUL_IN_DATA for the program or any argument.
Result<std::u16string> compose_command_line(std::string_view program, std::span<const std::string> args);

// GetFullPathNameW of a NUL-terminated path (the platform layer supplies
// it; it reads the error code at the failure site).
// A plain function rather than a std::function: the one caller passes a
// function without state, and the launcher is size-budgeted.
using FullPathFn = Result<std::u16string> (*)(const std::u16string& path);

// The application name for a program that is a path to an .exe (used as it
// is, no search). With n the length in UTF-16 units counting the NUL:
//   - n > 260: unchanged;
//   - \\?\X:\rest: X:\rest if its full path is exactly itself, otherwise
//     unchanged;
//   - \\?\UNC\rest: \\rest on the same condition;
//   - any other \\?\ or \??\ name: unchanged;
//   - n < 248 and a bare drive (X:), a drive path (X:\..., X:/...), a UNC
//     path or a device path (two separators first): unchanged;
//   - anything else: made absolute with `full_path`; when the absolute
//     path plus NUL reaches 248 units it gets the extended-length prefix
//     \\?\ by its form (drive path: prefix in front; \\.\rest: \\?\rest;
//     \\server\rest: \\?\UNC\server\rest; already prefixed or another
//     form: as it is).
// Fails with NUL_IN_DATA, or with the error of `full_path`.
Result<std::u16string> application_name(std::string_view program, FullPathFn full_path);

}  // namespace vx
