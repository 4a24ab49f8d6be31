// Serving one accepted connection: the token handshake, then the request
// loop. Portable: receiving and sending go through a Connection, diagnostics
// through a ChannelOutput, and nothing here ends the process. Each function
// returns how it ended; the launcher turns that into its notices, exits and
// fatal errors:
//
//   token_refused         notice "incorrect token\n" on standard error, close
//                         the connection and the listener, return (exit 0)
//   closed                notice-and-exit "connection is closed\n" (exit 0)
//   token_receive_failed  fatal "cannot run: read client message error" +
//                         ": " + detail(error), at src\mysocket:52:54
//   response_send_failed  fatal "cannot run: write message error" + ": " +
//                         detail(error), at src\mysocket:113:44
//
// The texts and sites are in channel_texts.hpp.
#pragma once

#include <optional>
#include <string_view>

#include "core/channel_output.hpp"
#include "core/connection.hpp"
#include "core/dispatch.hpp"
#include "core/framing.hpp"
#include "core/io_error.hpp"

namespace vx {

// Whether `actual` is exactly `expected`: same length, same bytes, case
// and all. When the lengths agree every byte is compared, so the time taken
// does not tell where the first difference is.
bool token_matches(std::string_view actual, std::string_view expected);

struct TokenOutcome {
  enum class Status {
    accepted,        // the first message is the token; serve the requests
    refused,         // another message, an empty one, or one grown longer
                     // than the token before its terminator
    closed,          // end of stream before the token's terminator
    receive_failed,  // a receive failed (any kind): `error`
  };
  Status status;
  std::optional<IoError> error;  // set when receive_failed
};

// Reads the first message with receives of READ_CHUNK_SIZE bytes, traces it
// ("[src\mysocket:53:9] &actual_token = " + pretty) and compares it with
// `access_token`. There is no time limit, but the input is bounded: once
// the message collected is longer than the token, reading stops and the
// token is refused; the trace shows the text collected up to that byte.
// Bytes after the token's terminator stay in `framer` for serve_requests.
// Closed and receive_failed write no trace.
TokenOutcome read_token(Connection& connection, Framer& framer, std::string_view access_token,
                        ChannelOutput& out);

struct ServeOutcome {
  enum class End {
    token_refused,
    closed,                // end of stream, or a broken connection: `error`
                           // then holds the receive error (for information)
    token_receive_failed,  // `error`: the receive error
    response_send_failed,  // `error`: the send error
  };
  End end;
  std::optional<IoError> error;
};

// The request loop, after the token: takes each message from `framer`,
// receiving more (READ_CHUNK_SIZE bytes at a time) when it runs dry.
//   - an empty message is skipped: no trace, no answer;
//   - every other message goes through process_request; a refused request
//     gives one error_line ("[site] message[: detail]\n") and no answer;
//   - an interrupted receive (is_interrupted) is followed by another receive;
//   - end of stream, or any other receive error, ends it as closed;
//   - a response that cannot be sent ends it as response_send_failed.
// Never returns token_refused or token_receive_failed.
ServeOutcome serve_requests(Connection& connection, Framer& framer, Operations& ops,
                            ChannelOutput& out);

// read_token, then, when the token is accepted, serve_requests over the same
// framer: the whole life of an accepted connection.
ServeOutcome serve_connection(Connection& connection, std::string_view access_token,
                              Operations& ops, ChannelOutput& out);

}  // namespace vx
