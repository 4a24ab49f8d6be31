// Every trace prefix, notice, fatal message, site and protocol word of the
// control channel, in one place: the serving loop, the codec, dispatch and
// the launcher around them all take their texts from here.
//
// Sites are written without brackets ("src\mysocket:47:25"); the fatal path
// and the refused-request line add them. Notices end in a line feed and are
// written unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::channel::texts {

// ---- start_listener (launcher) ----
inline constexpr std::string_view SITE_LISTENER = "src\\mysocket:22:5";
inline constexpr std::string_view MSG_LISTENER = "cannot run: unable to start the listener server";

// ---- the socket library's start-up (launcher: start_listener) ----
// Its failure reads as a failed check of the start-up result against 0;
// the site names the platform's start-up routine, not a line of ours.
inline constexpr std::string_view SITE_SOCKET_LIBRARY = "src\\net";
// (Written from the magnitude and a sign: std::to_string of an unsigned
// 64-bit value is the one veltrix.exe holds a copy of.)
inline std::string socket_library_message(int result) {
  std::string text = "assertion `left == right` failed\n  left: ";
  if (result < 0) text += '-';
  const auto magnitude = static_cast<std::uint64_t>(result);
  text += std::to_string(result < 0 ? 0 - magnitude : magnitude);
  return text += "\n right: 0";
}

// ---- watchdog (launcher: thread creation and the notice-and-exit) ----
// The site names the platform's thread-creation routine.
inline constexpr std::string_view SITE_SPAWN_THREAD = "src\\thread";
inline constexpr std::string_view MSG_SPAWN_THREAD = "failed to spawn thread";
inline constexpr std::string_view NOTICE_NO_CLIENT = "cannot run: no client connection\n";

// ---- serve_client: accept, token, end of stream ----
inline constexpr std::string_view SITE_ACCEPT = "src\\mysocket:47:25";
inline constexpr std::string_view MSG_ACCEPT = "cannot run: client connection failed";
inline constexpr std::string_view SITE_READ_TOKEN = "src\\mysocket:52:54";
inline constexpr std::string_view MSG_READ_TOKEN = "cannot run: read client message error";
inline constexpr std::string_view TRACE_ACTUAL_TOKEN = "[src\\mysocket:53:9] &actual_token = ";
inline constexpr std::string_view NOTICE_INCORRECT_TOKEN = "incorrect token\n";
inline constexpr std::string_view NOTICE_CLOSED = "connection is closed\n";

// ---- one request: decoding ----
inline constexpr std::string_view TRACE_REQ_DATA = "[src\\mysocket:57:21] &req_data = ";
// A request longer than the limit is reported at the site of its req_data
// trace, which it never gets: "[src\mysocket:57:21] request too long:
// 268435456 bytes".
inline constexpr std::string_view SITE_REQ_DATA = "src\\mysocket:57:21";
inline constexpr std::string_view MSG_REQUEST_TOO_LONG = "request too long";
inline constexpr std::string_view SITE_MESSAGE_ERROR = "src\\mysocket:59:74";
inline constexpr std::string_view MSG_MESSAGE_ERROR = "message error";
inline constexpr std::string_view TRACE_DECODED = "[src\\mysocket:60:21] &decoded = ";
inline constexpr std::string_view SITE_PARAM_PIECE = "src\\mysocket:63:83";  // a piece without "="
inline constexpr std::string_view MSG_PARAM_ERROR = "param error";
inline constexpr std::string_view TRACE_REQ_MAP = "[src\\mysocket:65:21] &req_map = ";

// ---- one request: dispatch. Each missing key has its own site; so has
// each lookup of reqId, where a request id holding a line break is refused
// too. ----
inline constexpr std::string_view SITE_MISSING_METHOD = "src\\mysocket:67:49";
inline constexpr std::string_view SITE_MISSING_DEVICE_ID = "src\\mysocket:70:57";
inline constexpr std::string_view SITE_MISSING_DEVICE_NAME = "src\\mysocket:71:59";
inline constexpr std::string_view SITE_MISSING_DEVICE_VERSION = "src\\mysocket:72:62";
inline constexpr std::string_view SITE_MISSING_OS_NAME = "src\\mysocket:73:55";
inline constexpr std::string_view SITE_CLIENT_ID_REQ_ID = "src\\mysocket:76:77";
inline constexpr std::string_view SITE_MISSING_SOURCE = "src\\mysocket:81:55";
inline constexpr std::string_view SITE_MISSING_TARGET = "src\\mysocket:82:55";
inline constexpr std::string_view SITE_MSLNK_REQ_ID = "src\\mysocket:84:77";

// ---- one request: the shortcut written by mslnk (standard output) ----
inline constexpr std::string_view NOTICE_LINK_CREATED = "windows file link created\n";

// ---- one request: the response ----
inline constexpr std::string_view TRACE_RESP_MAP = "[src\\mysocket:102:5] resp_map = ";
inline constexpr std::string_view TRACE_RESP_DATA = "[src\\mysocket:112:5] &resp_data = ";
inline constexpr std::string_view SITE_WRITE = "src\\mysocket:113:44";
inline constexpr std::string_view MSG_WRITE = "cannot run: write message error";
// The message of the WriteZero error a send that takes no bytes gives.
inline constexpr std::string_view MSG_WRITE_ZERO = "failed to write whole buffer";

// ---- protocol words, matched byte for byte ----
inline constexpr std::string_view METHOD_KEEP_ALIVE = "keepAlive";
inline constexpr std::string_view METHOD_CLIENT_ID = "clientId";
inline constexpr std::string_view METHOD_MSLNK = "mslnk";

inline constexpr std::string_view KEY_METHOD = "method";
inline constexpr std::string_view KEY_REQ_ID = "reqId";
inline constexpr std::string_view KEY_DEVICE_ID = "deviceId";
inline constexpr std::string_view KEY_DEVICE_NAME = "deviceName";
inline constexpr std::string_view KEY_DEVICE_VERSION = "deviceVersion";
inline constexpr std::string_view KEY_OS_NAME = "osName";
inline constexpr std::string_view KEY_SOURCE = "source";
inline constexpr std::string_view KEY_TARGET = "target";
inline constexpr std::string_view KEY_CLIENT_ID = "clientId";  // the one response key

// The start of every response line.
inline constexpr std::string_view RESPONSE_START = "reqId=";

}  // namespace vx::channel::texts
