// What the launcher is expected to write and to pass on, written out here
// on purpose rather than taken from its sources: the end-to-end tests check
// the built programs against these copies, so a text changed by mistake in
// the launcher shows up as a failure instead of changing both sides. The
// command-line tests use the same JVM options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::expected {

// The fixed JVM options in front of the archive, the token and the port.
inline const std::vector<std::string> JVM_OPTIONS = {
    "-XX:+HeapDumpOnOutOfMemoryError", "-Xms256m", "-Xmx1g",
    "--add-opens", "java.base/java.io=ALL-UNNAMED",
    "--add-opens", "java.base/java.time=ALL-UNNAMED",
    "--add-opens", "java.base/java.util=ALL-UNNAMED",
    "-jar"};

// Trace prefixes.
inline constexpr std::string_view TRACE_CURR_DIR = "[src\\lib:20:5] &curr_dir = ";
inline constexpr std::string_view TRACE_EXE = "[src\\lib:84:5] &exe = ";
inline constexpr std::string_view TRACE_JVM_ARGS = "[src\\lib:85:5] &jvm_args = ";

// The control channel's traces, the prefix of every line of one request.
inline constexpr std::string_view TRACE_ACTUAL_TOKEN = "[src\\mysocket:53:9] &actual_token = ";
inline constexpr std::string_view TRACE_REQ_DATA = "[src\\mysocket:57:21] &req_data = ";
inline constexpr std::string_view TRACE_DECODED = "[src\\mysocket:60:21] &decoded = ";
inline constexpr std::string_view TRACE_REQ_MAP = "[src\\mysocket:65:21] &req_map = ";
inline constexpr std::string_view TRACE_RESP_MAP = "[src\\mysocket:102:5] resp_map = ";
inline constexpr std::string_view TRACE_RESP_DATA = "[src\\mysocket:112:5] &resp_data = ";
// A shortcut not written, and four of the reasons.
inline constexpr std::string_view TRACE_WRITE_FILE = "[src\\windows_native:10:29] e = ";
inline constexpr std::string_view MSG_TARGET_RELATIVE_PATH = "target is a relative path";
inline constexpr std::string_view MSG_TARGET_PIPE = "target is a named pipe or mailslot";
inline constexpr std::string_view MSG_TARGET_NOT_A_FILE = "target exists and is not a file on a disk";
inline constexpr std::string_view MSG_TARGET_NOT_A_SHORTCUT = "target exists and is not a shortcut";

// Notices, without their line feed.
inline constexpr std::string_view NOTICE_DAMAGED = "cannot run: detect file is damaged";
inline constexpr std::string_view NOTICE_NO_CLIENT = "cannot run: no client connection";
inline constexpr std::string_view NOTICE_CLOSED = "connection is closed";
inline constexpr std::string_view NOTICE_INCORRECT_TOKEN = "incorrect token";
inline constexpr std::string_view NOTICE_LINK_CREATED = "windows file link created";

// Sites and messages of fatal errors.
inline constexpr std::string_view SITE_OPEN_ARCHIVE = "src\\lib:55:23";
inline constexpr std::string_view MSG_OPEN_ARCHIVE = "open file error";
inline constexpr std::string_view SITE_READ_ARCHIVE = "src\\lib:55:78";
inline constexpr std::string_view MSG_READ_ARCHIVE = "cannot run: file not found";
inline constexpr std::string_view SITE_RUN_JVM = "src\\lib:89:21";

// A refused request: "[" site "] " message, and ": " detail where it has one.
inline constexpr std::string_view MSG_PARAM_ERROR = "param error";
inline constexpr std::string_view MSG_MESSAGE_ERROR = "message error";
// A request longer than 1 MiB: at the req_data trace's site, its length as
// the detail ("268435456 bytes").
inline constexpr std::string_view SITE_REQ_DATA = "src\\mysocket:57:21";
inline constexpr std::string_view MSG_REQUEST_TOO_LONG = "request too long";
inline std::string refused_request(std::string_view site, std::string_view message) {
  return "[" + std::string(site) + "] " + std::string(message);
}

// The forms of a fatal error and of a failed allocation.
inline std::string fatal_head(std::string_view thread, std::string_view site) {
  return "thread '" + std::string(thread) + "' panicked at " + std::string(site) + ":";
}
inline constexpr std::string_view FATAL_NOTE =
    "note: no stack backtrace is recorded; the site above names where the launcher stopped\n";
inline std::string out_of_memory(std::string_view bytes) {
  return "memory allocation of " + std::string(bytes) + " bytes failed\n";
}

// The sentences that start the desktop notices' boxes; the line standard
// error would have carried follows an empty line.
inline constexpr std::string_view BOX_DAMAGED =
    "The application cannot start: its files are damaged. Reinstall the application.";
inline constexpr std::string_view BOX_CANNOT_READ =
    "The application cannot start: a file it needs cannot be read or started. Reinstall the application.";
inline constexpr std::string_view BOX_NO_CLIENT =
    "The application did not start within a minute. Start it again, or reinstall the application.";
inline std::string box_runtime_ended(std::string_view code) {
  return "The application cannot start: its Java runtime ended at once (exit code " + std::string(code) +
         "). Reinstall the application.";
}
inline constexpr std::string_view BOX_INCORRECT_TOKEN =
    "Another program answered in the application's place. Start the application again.";
inline constexpr std::string_view BOX_FATAL =
    "The application stopped on an internal error. Start it again, or reinstall the application.";
inline std::string box(std::string_view sentence, std::string_view line) {
  return std::string(sentence) + "\n\n" + std::string(line);
}

}  // namespace vx::expected
