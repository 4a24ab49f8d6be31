/*
 * Serves one connection in two phases that share a single Framer. read_token collects the first
 * message, bounded by the token's length, traces it and compares it. serve_connection then hands
 * the same framer, still holding any bytes received after the token, to serve_requests. Both loops
 * ask the framer for a message before each receive, so messages already buffered are handled
 * without waiting for more input. Each function reports how it ended as an outcome value and
 * leaves any action to its caller.
 */
#include "core/serve.hpp"

#include <array>

#include "core/channel_texts.hpp"
#include "core/render.hpp"

namespace vx {

namespace ct = channel_texts;

// OR-ing the XOR of each byte pair leaves diff zero only if every pair is equal.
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

TokenOutcome read_token(Connection& connection, Framer& framer, std::string_view access_token,
                        ChannelOutput& out) {
  std::array<char, READ_CHUNK_SIZE> buffer;
  for (;;) {
    // The token's length is the limit: any status other than need_more ends the handshake, and
    // only a complete message can be accepted.
    Framer::Next next = framer.next(access_token.size());
    if (next.status != Framer::Status::need_more) {
      // Traced for accepted and refused alike; e.g. 33 bytes without a terminator against a
      // 32-character token are traced, then refused.
      out.trace(ct::TRACE_ACTUAL_TOKEN, render::quote(next.text));
      const bool match =
          next.status == Framer::Status::message && token_matches(next.text, access_token);
      return {match ? TokenOutcome::Status::accepted : TokenOutcome::Status::refused, std::nullopt};
    }
    auto received = connection.receive(buffer);
    if (!received) return {TokenOutcome::Status::receive_failed, std::move(received).error()};
    // Zero bytes received means the peer ended the stream.
    if (received.value() == 0) return {TokenOutcome::Status::closed, std::nullopt};
    framer.feed(std::string_view(buffer.data(), received.value()));
  }
}

ServeOutcome serve_requests(Connection& connection, Framer& framer, Operations& ops,
                            ChannelOutput& out) {
  std::array<char, READ_CHUNK_SIZE> buffer;
  for (;;) {
    // No limit here: a request may be any length.
    Framer::Next next = framer.next();
    if (next.status == Framer::Status::message) {
      // The LF of a CR LF pair, or any terminator right after another.
      if (next.text.empty()) continue;
      RequestOutcome done = process_request(connection, next.text, ops, out);
      switch (done.status) {
        case RequestOutcome::Status::answered:
        case RequestOutcome::Status::ignored:
          break;
        case RequestOutcome::Status::refused:
          // refusal is read only in this case, where process_request set it.
          out.error_line(request_error_line(*done.refusal));
          break;
        case RequestOutcome::Status::send_failed:
          return {ServeOutcome::End::response_send_failed, std::move(done.send_error)};
      }
      continue;
    }
    auto received = connection.receive(buffer);
    if (!received) {
      // An interrupted receive lost no data, so the loop simply receives again.
      if (is_interrupted(received.error())) continue;
      // A reset, aborted or shut-down connection never recovers: retrying
      // would spin at full speed for the rest of the process's life.
      return {ServeOutcome::End::closed, std::move(received).error()};
    }
    if (received.value() == 0) return {ServeOutcome::End::closed, std::nullopt};
    framer.feed(std::string_view(buffer.data(), received.value()));
  }
}

ServeOutcome serve_connection(Connection& connection, std::string_view access_token,
                              Operations& ops, ChannelOutput& out) {
  // Created here so that bytes left after the token carry over to the request loop.
  Framer framer;
  TokenOutcome token = read_token(connection, framer, access_token, out);
  switch (token.status) {
    case TokenOutcome::Status::accepted:
      return serve_requests(connection, framer, ops, out);
    case TokenOutcome::Status::refused:
      return {ServeOutcome::End::token_refused, std::nullopt};
    case TokenOutcome::Status::closed:
      return {ServeOutcome::End::closed, std::nullopt};
    case TokenOutcome::Status::receive_failed:
      // Falls out of the switch so that token.error, set only in this case, is moved into the
      // result.
      break;
  }
  return {ServeOutcome::End::token_receive_failed, std::move(token.error)};
}

}  // namespace vx
