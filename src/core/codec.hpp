// The request and response codec of the control channel.
//
// A request message (req_data) is traced, percent-decoded, traced again,
// cut into a ParamMap (req_map) and traced a third time. A response is a
// request id and a ParamMap (resp_map) made into one line, traced twice and
// sent completely.
//
// A malformed request does not end the process: it becomes a RequestError,
// which the serving loop reports as one line on standard error before it
// reads the next message; the request gets no response.
#pragma once

#include <string>
#include <string_view>

#include "core/channel_output.hpp"
#include "core/connection.hpp"
#include "core/param_map.hpp"
#include "core/result.hpp"

namespace vx {

// Why a request was refused: the site and message the error is reported
// with, and its detail (empty when the error has none).
struct RequestError {
  std::string_view site;     // e.g. "src\mysocket:63:83"
  std::string_view message;  // "param error" or "message error"
  std::string detail;        // e.g. the FromUtf8Error rendering; may be empty
};

// "[" site "] " message, then ": " detail when there is a detail, then a
// line feed: "[src\mysocket:63:83] param error\n".
std::string request_error_line(const RequestError& e);

// A piece of the request without "=".
struct ParamError {};

// Cuts `decoded` at every "&"; each piece is key "=" value, the value
// ending at a second "=" (what follows it is dropped). A later piece
// replaces the value of an earlier one with the same key. Empty keys and
// values are fine, but every piece needs its "=", so the empty text, a
// leading, trailing or doubled "&" and a piece without "=" are a ParamError.
Result<ParamMap, ParamError> parse_params(std::string_view decoded);

// The first half of handling one request:
//   trace "[src\mysocket:57:21] &req_data = " + pretty(req_data)
//   percent_decode; invalid UTF-8 -> "message error" at src\mysocket:59:74
//     with the FromUtf8Error detail
//   trace "[src\mysocket:60:21] &decoded = " + pretty(decoded)
//   parse_params; a piece without "=" -> "param error" at src\mysocket:63:83
//   trace "[src\mysocket:65:21] &req_map = " + pretty(req_map)
// A refused request stops at its error: the later traces are not written.
Result<ParamMap, RequestError> decode_request(std::string_view req_data, ChannelOutput& out);

// "reqId=" + req_id + per entry of resp_map in its order: "&" + key + "="
// + percent_encode(value); then a line feed. The request id and the keys
// are written as they are.
std::string response_line(std::string_view req_id, const ParamMap& resp_map);

// Sends every byte of `bytes`: after a partial send the rest is sent, a
// send that fails interrupted (is_interrupted) is repeated, and a send that takes
// no bytes is the error WriteZero "failed to write whole buffer". Any other
// send error is returned as it is.
Result<void> send_all(Connection& connection, std::string_view bytes);

// Traces "[src\mysocket:102:5] resp_map = " + pretty(resp_map), builds the
// response line, traces "[src\mysocket:112:5] &resp_data = " + pretty(line)
// and sends it with send_all. The error of the send is returned; the
// launcher makes it the fatal "cannot run: write message error" at
// src\mysocket:113:44.
Result<void> write_response(Connection& connection, std::string_view req_id,
                            const ParamMap& resp_map, ChannelOutput& out);

}  // namespace vx
