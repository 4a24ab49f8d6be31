/*
 * Percent-decodes a request, splits it into key/value pairs, and formats error and response lines.
 * Parsing happens only when decoding succeeded, and the decoded text is kept even when parsing
 * fails.
 */
#include "core/channel/codec.hpp"

#include "core/channel/percent.hpp"
#include "core/channel/texts.hpp"

namespace vx::channel {

std::string request_error_line(const RequestError& e) {
  std::string line = "[";
  line += e.site;
  line += "] ";
  line += e.message;
  if (!e.detail.empty()) {
    line += ": ";
    line += e.detail;
  }
  // The closing line feed keeps each refusal on one line of standard error.
  line += '\n';
  return line;
}

RequestError request_too_long(std::size_t length) {
  return {texts::SITE_REQ_DATA, texts::MSG_REQUEST_TOO_LONG, std::to_string(length) + " bytes"};
}

Result<ParamMap, ParamError> parse_params(std::string_view decoded) {
  ParamMap map;
  // The empty text is one empty piece, which has no "=": the loop runs at
  // least once.
  std::size_t start = 0;
  // For "a=1&b", "a=1" is inserted first; then "b" has no "=", so the whole request becomes a
  // ParamError.
  for (;;) {
    const std::size_t amp = decoded.find('&', start);
    const std::string_view piece =
        decoded.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return ParamError{};
    const std::string_view rest = piece.substr(eq + 1);
    // For "k=v=w", rest is "v=w" and only "v" is stored. With no second "=", find returns npos and
    // the whole of rest is kept.
    map.insert(piece.substr(0, eq), rest.substr(0, rest.find('=')));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return map;
}

ParsedRequest parse_request(std::string_view req_data) {
  auto decoded = percent_decode(req_data);
  if (!decoded)
    return {std::nullopt, RequestError{texts::SITE_MESSAGE_ERROR, texts::MSG_MESSAGE_ERROR, detail(decoded.error())}};
  auto req_map = parse_params(decoded.value());
  // The decoded text is returned with the param error.
  if (!req_map) return {std::move(decoded).value(), RequestError{texts::SITE_PARAM_PIECE, texts::MSG_PARAM_ERROR, {}}};
  return {std::move(decoded).value(), std::move(req_map).value()};
}

std::string response_line(std::string_view req_id, const ParamMap& resp_map) {
  std::string line(texts::RESPONSE_START);
  line += req_id;
  for (const auto& [key, value] : resp_map) {
    line += '&';
    line += key;
    line += '=';
    // Only the values are percent-encoded. The request id and the keys go out exactly as they are.
    line += percent_encode(value);
  }
  line += '\n';
  return line;
}

}  // namespace vx::channel
