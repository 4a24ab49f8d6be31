// The request and response codec of the control channel: values in, values
// out. A request message (req_data) becomes its decoded text and its
// ParamMap (req_map); a request id and a ParamMap (resp_map) become one
// response line; a refused request becomes one line for standard error.
// Tracing, sending and reporting are the serving loop's (serve.hpp).
//
// A malformed request does not end the process: it becomes a RequestError,
// which the serving loop reports as one line on standard error before it
// reads the next message; the request gets no response.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/channel/param_map.hpp"
#include "core/result.hpp"

namespace vx::channel {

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

// The refusal of a request whose text grew longer than the limit: "request
// too long" at the site of the req_data trace, its length as the detail:
// "[src\mysocket:57:21] request too long: 268435456 bytes".
RequestError request_too_long(std::size_t length);

// A piece of the request without "=".
struct ParamError {};

// Cuts `decoded` at every "&"; each piece is key "=" value, the value
// ending at a second "=" (what follows it is dropped). A later piece
// replaces the value of an earlier one with the same key. Empty keys and
// values are fine, but every piece needs its "=", so the empty text, a
// leading, trailing or doubled "&" and a piece without "=" are a ParamError.
Result<ParamMap, ParamError> parse_params(std::string_view decoded);

// One request message taken apart, as far as it goes.
struct ParsedRequest {
  // The percent-decoded text; absent when it is not UTF-8 (then req_map
  // holds the "message error").
  std::optional<std::string> decoded;
  Result<ParamMap, RequestError> req_map;
};

// percent_decode(req_data): decoded bytes that are not UTF-8 are refused
// with "message error" at src\mysocket:59:74 and the FromUtf8Error detail;
// then parse_params(decoded): a piece without "=" is refused with "param
// error" at src\mysocket:63:83.
ParsedRequest parse_request(std::string_view req_data);

// "reqId=" + req_id + per entry of resp_map in its order: "&" + key + "="
// + percent_encode(value); then a line feed. The request id and the keys
// are written as they are.
std::string response_line(std::string_view req_id, const ParamMap& resp_map);

}  // namespace vx::channel
