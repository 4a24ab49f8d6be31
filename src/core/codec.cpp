/*
 * Carries control-channel messages between their wire form and a ParamMap. decode_request
 * percent-decodes a request and splits it with parse_params, tracing each stage to the
 * ChannelOutput. It returns a RequestError at the first failing stage. write_response renders a
 * ParamMap with response_line, traces it, and hands it to send_all, which loops until the
 * connection has taken every byte.
 */
#include "core/codec.hpp"

#include "core/channel_texts.hpp"
#include "core/percent.hpp"
#include "core/render.hpp"

namespace vx {

namespace ct = channel_texts;

// The detail is optional, so a refusal without one ends right after the message.
std::string request_error_line(const RequestError& e) {
  std::string line = "[";
  line += e.site;
  line += "] ";
  line += e.message;
  if (!e.detail.empty()) {
    line += ": ";
    line += e.detail;
  }
  line += '\n';
  return line;
}

Result<ParamMap, ParamError> parse_params(std::string_view decoded) {
  ParamMap map;
  // The empty text is one empty piece, which has no "=": the loop runs at
  // least once.
  std::size_t start = 0;
  for (;;) {
    const std::size_t amp = decoded.find('&', start);
    // A piece runs from start up to the next '&', or to the end of the text when there is none.
    const std::string_view piece =
        decoded.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const std::size_t eq = piece.find('=');
    // One bad piece refuses the whole request; pieces already inserted are discarded with the map.
    if (eq == std::string_view::npos) return ParamError{};
    const std::string_view rest = piece.substr(eq + 1);
    // The value ends at a second '=': "a=b=c" gives key "a" with value "b".
    map.insert(piece.substr(0, eq), rest.substr(0, rest.find('=')));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return map;
}

Result<ParamMap, RequestError> decode_request(std::string_view req_data, ChannelOutput& out) {
  out.trace(ct::TRACE_REQ_DATA, render::quote(req_data));
  // Decoding happens before splitting, so a "%26" in a value becomes a real '&' and cuts a new
  // piece.
  auto decoded = percent_decode(req_data);
  if (!decoded)
    return RequestError{ct::SITE_MESSAGE_ERROR, ct::MSG_MESSAGE_ERROR, detail(decoded.error())};
  out.trace(ct::TRACE_DECODED, render::quote(decoded.value()));
  auto req_map = parse_params(decoded.value());
  // ParamError carries nothing, so this refusal always has an empty detail.
  if (!req_map) return RequestError{ct::SITE_PARAM_PIECE, ct::MSG_PARAM_ERROR, {}};
  out.trace(ct::TRACE_REQ_MAP, pretty(req_map.value()));
  return std::move(req_map).value();
}

std::string response_line(std::string_view req_id, const ParamMap& resp_map) {
  std::string line(ct::RESPONSE_START);
  line += req_id;
  // Entries are written in the map's iteration order. Only values are percent-encoded, so a key
  // containing '&' or '=' goes out as it is.
  for (const auto& [key, value] : resp_map) {
    line += '&';
    line += key;
    line += '=';
    line += percent_encode(value);
  }
  line += '\n';
  return line;
}

Result<void> send_all(Connection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = connection.send(bytes);
    if (!sent) {
      // An interrupted send consumed nothing, so the same bytes are retried.
      if (is_interrupted(sent.error())) continue;
      return std::move(sent).error();
    }
    // A send that takes zero bytes would otherwise make this loop spin forever.
    if (sent.value() == 0)
      return IoError::with_message(ErrorKind::WriteZero, std::string(ct::MSG_WRITE_ZERO));
    // A connection that claims more than it was given is not trusted with
    // the bounds of the rest.
    bytes.remove_prefix(sent.value() < bytes.size() ? sent.value() : bytes.size());
  }
  return {};
}

Result<void> write_response(Connection& connection, std::string_view req_id,
                            const ParamMap& resp_map, ChannelOutput& out) {
  // The map is traced before the line is built, and the line before it is sent, so a failed send
  // still leaves both traces.
  out.trace(ct::TRACE_RESP_MAP, pretty(resp_map));
  const std::string resp_data = response_line(req_id, resp_map);
  out.trace(ct::TRACE_RESP_DATA, render::quote(resp_data));
  return send_all(connection, resp_data);
}

}  // namespace vx
