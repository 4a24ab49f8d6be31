#include "core/channel/serve.hpp"

#include <array>
#include <memory>
#include <span>
#include <string>

#include "core/channel/codec.hpp"
#include "core/channel/framing.hpp"
#include "core/channel/texts.hpp"
#include "core/render.hpp"

namespace vx::channel {
namespace {

// What read_message gives: a message, an over-limit text or a skipped
// message as the framer gives them, or the end of the stream, or a failed
// receive.
struct Read {
  enum class Status {
    framed,         // `next` is what the framer gave (never need_more)
    end_of_stream,  // a receive of 0 bytes
    failed,         // a receive failed, not interrupted: `error`
  };
  Status status;
  Framer::Next next;
  std::optional<IoError> error;
};

// The next message: from the bytes the framer holds, receiving more while
// they run out. An interrupted receive is made again, the message collected
// so far kept in the framer. Receives ask for READ_CHUNK_SIZE bytes, and
// for SKIP_CHUNK_SIZE into `skip_buffer` (made on first use) while the
// framer skips a message over the limit; the framer keeps whatever follows
// that message's terminator, so the larger receives change no message.
Read read_message(Connection& connection, Framer& framer, std::size_t limit, Framer::OverLimit over,
                  std::unique_ptr<char[]>& skip_buffer) {
  std::array<char, READ_CHUNK_SIZE> buffer;
  for (;;) {
    Framer::Next next = framer.next(limit, over);
    if (next.status != Framer::Status::need_more) return {Read::Status::framed, std::move(next), std::nullopt};
    std::span<char> into(buffer);
    if (framer.skipping()) {
      if (!skip_buffer) skip_buffer = std::make_unique_for_overwrite<char[]>(SKIP_CHUNK_SIZE);
      into = std::span<char>(skip_buffer.get(), SKIP_CHUNK_SIZE);
    }
    auto received = connection.receive(into);
    if (!received) {
      if (is_interrupted(received.error())) continue;
      return {Read::Status::failed, {}, std::move(received).error()};
    }
    if (received.value() == 0) return {Read::Status::end_of_stream, {}, std::nullopt};
    framer.feed(std::string_view(into.data(), received.value()));
  }
}

// One request, from its message to its answer: the traces in their order,
// the refusal line or the answer. The error is the send's.
Result<void> answer_request(Session& session, std::string_view req_data) {
  Output& out = session.out;
  out.trace(texts::TRACE_REQ_DATA, render::quote(req_data));
  ParsedRequest request = parse_request(req_data);
  if (request.decoded) out.trace(texts::TRACE_DECODED, render::quote(*request.decoded));
  if (!request.req_map) {
    out.error_line(request_error_line(request.req_map.error()));
    return {};
  }
  const ParamMap& req_map = request.req_map.value();
  out.trace(texts::TRACE_REQ_MAP, pretty(req_map));

  const Dispatched d = dispatch(req_map, session.cache, session.create_link);
  if (d.link) {
    if (d.link->prefix.empty()) {
      out.notice(texts::NOTICE_LINK_CREATED);
    } else {
      out.trace(d.link->prefix, d.link->rendered);
    }
  }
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
  return send_all(session.connection, resp_data);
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

ServeOutcome serve(Session& session, std::string_view access_token, std::size_t max_request) {
  using End = ServeOutcome::End;
  Connection& connection = session.connection;
  Framer framer;
  std::unique_ptr<char[]> skip_buffer;  // none until a request goes over the limit

  Read token = read_message(connection, framer, access_token.size(), Framer::OverLimit::hand_out, skip_buffer);
  switch (token.status) {
    case Read::Status::end_of_stream:
      return {End::closed, std::nullopt};
    case Read::Status::failed:
      // A peer that resets before its token is complete has left, like one
      // that closes: not a fault of the launcher's.
      if (is_broken_connection(*token.error)) return {End::closed, std::move(token.error)};
      return {End::token_receive_failed, std::move(token.error)};
    case Read::Status::framed:
      break;
  }
  session.out.trace(texts::TRACE_ACTUAL_TOKEN, render::quote(token.next.text));
  if (token.next.status != Framer::Status::message || !token_matches(token.next.text, access_token))
    return {End::token_refused, std::nullopt};

  for (;;) {
    Read read = read_message(connection, framer, max_request, Framer::OverLimit::skip, skip_buffer);
    // A reset, aborted or shut-down connection never recovers: reading
    // again would spin at full speed for the rest of the process's life.
    if (read.status == Read::Status::failed) return {End::closed, std::move(read.error)};
    if (read.status == Read::Status::end_of_stream) return {End::closed, std::nullopt};
    if (read.next.status == Framer::Status::too_long) {
      session.out.error_line(request_error_line(request_too_long(read.next.length)));
      continue;
    }
    // The LF of a CR LF pair, or any terminator right after another.
    if (read.next.text.empty()) continue;
    if (auto sent = answer_request(session, read.next.text); !sent) {
      // An application that leaves with answers still on their way (it
      // exits with a request in flight) breaks the connection: it is gone,
      // as if it had closed, and the launcher ends as for a close.
      if (is_broken_connection(sent.error())) return {End::closed, std::move(sent).error()};
      return {End::response_send_failed, std::move(sent).error()};
    }
  }
}

}  // namespace vx::channel
