#include "core/channel/serve.hpp"

#include <array>
#include <string>

#include "core/channel/codec.hpp"
#include "core/channel/framing.hpp"
#include "core/channel/texts.hpp"
#include "core/render.hpp"

namespace vx::channel {
namespace {

// What read_message gives.
struct Read {
  enum class Status {
    message,        // `text` is a complete message (possibly empty)
    over_limit,     // `text` is what was collected up to the byte that made
                    // it longer than the limit
    end_of_stream,  // a receive of 0 bytes
    failed,         // a receive failed: `error`
  };
  Status status;
  std::string text;
  std::optional<IoError> error;
};

// The next message: from the bytes the framer holds, receiving more while
// they run out. The message collected so far stays in the framer when the
// receive fails, for a caller that reads again.
Read read_message(Connection& connection, Framer& framer, std::size_t limit) {
  std::array<char, READ_CHUNK_SIZE> buffer;
  for (;;) {
    Framer::Next next = framer.next(limit);
    if (next.status == Framer::Status::message) return {Read::Status::message, std::move(next.text), std::nullopt};
    if (next.status == Framer::Status::over_limit)
      return {Read::Status::over_limit, std::move(next.text), std::nullopt};
    auto received = connection.receive(buffer);
    if (!received) return {Read::Status::failed, {}, std::move(received).error()};
    if (received.value() == 0) return {Read::Status::end_of_stream, {}, std::nullopt};
    framer.feed(std::string_view(buffer.data(), received.value()));
  }
}

// One request, from its message to its answer: the traces in their order,
// the refusal line or the answer. The error is the send's.
Result<void> answer_request(Connection& connection, std::string_view req_data, ClientIdCache& cache,
                            CreateLink& create_link, Output& out) {
  out.trace(texts::TRACE_REQ_DATA, render::quote(req_data));
  ParsedRequest request = parse_request(req_data);
  if (request.decoded) out.trace(texts::TRACE_DECODED, render::quote(*request.decoded));
  if (!request.req_map) {
    out.error_line(request_error_line(request.req_map.error()));
    return {};
  }
  const ParamMap& req_map = request.req_map.value();
  out.trace(texts::TRACE_REQ_MAP, pretty(req_map));

  const Dispatched d = dispatch(req_map, cache, create_link);
  switch (d.kind) {
    case Dispatched::Kind::no_answer:
      return {};
    case Dispatched::Kind::malformed:
      out.error_line(request_error_line(d.error));
      return {};
    case Dispatched::Kind::answer:
      break;
  }
  out.trace(texts::TRACE_RESP_MAP, pretty(d.resp_map));
  const std::string resp_data = response_line(d.req_id, d.resp_map);
  out.trace(texts::TRACE_RESP_DATA, render::quote(resp_data));
  return send_all(connection, resp_data);
}

}  // namespace

bool token_matches(std::string_view actual, std::string_view expected) {
  // The length is no secret (every token has 32 characters); the bytes
  // are. Fold every difference into one value instead of stopping at the
  // first.
  if (actual.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < actual.size(); ++i)
    diff |= static_cast<unsigned char>(actual[i] ^ expected[i]);
  return diff == 0;
}

Result<void> send_all(Connection& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    auto sent = connection.send(bytes);
    if (!sent) {
      if (is_interrupted(sent.error())) continue;
      return std::move(sent).error();
    }
    if (sent.value() == 0)
      return IoError::with_message(ErrorKind::WriteZero, std::string(texts::MSG_WRITE_ZERO));
    // A connection that claims more than it was given is not trusted with
    // the bounds of the rest.
    bytes.remove_prefix(sent.value() < bytes.size() ? sent.value() : bytes.size());
  }
  return {};
}

ServeOutcome serve(Connection& connection, std::string_view access_token, ClientIdCache& cache,
                   CreateLink& create_link, Output& out) {
  Framer framer;

  Read token = read_message(connection, framer, access_token.size());
  if (token.status == Read::Status::end_of_stream) return {ServeOutcome::End::closed, std::nullopt};
  if (token.status == Read::Status::failed) return {ServeOutcome::End::token_receive_failed, std::move(token.error)};
  out.trace(texts::TRACE_ACTUAL_TOKEN, render::quote(token.text));
  if (token.status != Read::Status::message || !token_matches(token.text, access_token))
    return {ServeOutcome::End::token_refused, std::nullopt};

  for (;;) {
    Read read = read_message(connection, framer, Framer::NO_LIMIT);
    if (read.status == Read::Status::failed) {
      if (is_interrupted(*read.error)) continue;
      // A reset, aborted or shut-down connection never recovers: retrying
      // would spin at full speed for the rest of the process's life.
      return {ServeOutcome::End::closed, std::move(read.error)};
    }
    if (read.status == Read::Status::end_of_stream) return {ServeOutcome::End::closed, std::nullopt};
    // The LF of a CR LF pair, or any terminator right after another.
    if (read.text.empty()) continue;
    if (auto sent = answer_request(connection, read.text, cache, create_link, out); !sent)
      return {ServeOutcome::End::response_send_failed, std::move(sent).error()};
  }
}

}  // namespace vx::channel
