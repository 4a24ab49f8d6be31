// Serving one accepted connection: the token handshake, then the request
// loop. This is where the channel's I/O happens: receiving into the framer
// (read_message), the trace lines, reporting refused requests and sending
// the answers. Decoding (codec.hpp) and dispatch (dispatch.hpp) only return
// values.
//
// Portable: receiving and sending go through a Connection, diagnostics
// through an Output, and nothing here ends the process. serve returns how
// it ended; the launcher turns that into its notices, exits and fatal
// errors:
//
//   token_refused         notice "incorrect token\n" on standard error, close
//                         the connection and the listener, return (exit 0)
//   closed                notice-and-exit "connection is closed\n" (exit 0):
//                         end of stream, or a connection that broke
//   token_receive_failed  fatal "cannot run: read client message error" +
//                         ": " + detail(error), at src\mysocket:52:54
//   response_send_failed  fatal "cannot run: write message error" + ": " +
//                         detail(error), at src\mysocket:113:44
//
// The texts and sites are in texts.hpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/channel/client_id.hpp"
#include "core/channel/connection.hpp"
#include "core/channel/dispatch.hpp"
#include "core/channel/output.hpp"
#include "core/io_error.hpp"
#include "core/result.hpp"

namespace vx::channel {

// Whether `actual` is exactly `expected`: same length, same bytes, case
// and all. When the lengths agree every byte is compared, so the time taken
// does not tell where the first difference is.
bool token_matches(std::string_view actual, std::string_view expected);

// Sends every byte of `bytes`: after a partial send the rest is sent, a
// send that fails interrupted (is_interrupted) is repeated, and a send that
// takes no bytes is the error WriteZero "failed to write whole buffer". Any
// other send error is returned as it is.
Result<void> send_all(Connection& connection, std::string_view bytes);

// The longest request text kept, after the byte mapping: 1 MiB, far above
// the longest real request (two paths of 32,767 units, percent-encoded, stay
// under 600 KB). A longer one is skipped, not stored.
inline constexpr std::size_t MAX_REQUEST_LENGTH = std::size_t{1} << 20;

// What serving one connection works with, handed to the loop together:
// the connection, where its diagnostics go, the process's client-id cache
// and the shortcut operation. The loop borrows them all.
struct Session {
  Connection& connection;
  Output& out;
  ClientIdCache& cache;
  CreateLink& create_link;
};

// How serving a connection ended.
struct ServeOutcome {
  enum class End {
    token_refused,
    closed,                // end of stream, or a broken connection: `error`
                           // then holds the receive's or the send's error
                           // (for information)
    token_receive_failed,  // `error`: the receive error
    response_send_failed,  // `error`: the send error (or WriteZero)
  };
  End end;
  std::optional<IoError> error;
};

// The whole life of an accepted connection. Every receive asks for
// READ_CHUNK_SIZE bytes, but those that take the rest of a request over
// `max_request`, which ask for SKIP_CHUNK_SIZE; the framer keeps what
// follows a message for the next one, so a client may pipeline its token
// and requests. A receive that fails interrupted (is_interrupted) is made
// again, the message collected so far kept, while the token is read as in
// the request loop.
//
// The handshake: the first message is traced ("[src\mysocket:53:9]
// &actual_token = " + pretty) and compared with `access_token`. There is no
// time limit, but the input is bounded: once the message collected is
// longer than the token, reading stops and the token is refused; the trace
// shows the text collected up to that byte. End of stream before the
// token's terminator, or a receive that finds the connection broken
// (is_broken_connection), is closed; any other failed receive is
// token_receive_failed. Neither writes a trace.
//
// Then the request loop, for each message:
//   - an empty message is skipped: no trace, no answer;
//   - a message longer than `max_request` (MAX_REQUEST_LENGTH but in tests)
//     is skipped to its terminator, counted but not stored: one error_line
//     (request_too_long), no trace, no answer;
//   - trace req_data; parse_request; trace decoded; trace req_map;
//     dispatch; what the create-link operation reported (its error's
//     trace, or the notice on standard output that the shortcut was
//     written); trace resp_map; trace resp_data; send_all. A refused request stops at its
//     error: one error_line ("[site] message[: detail]\n"), the later
//     traces not written, no answer; an unknown method gets no answer;
//   - end of stream, or any receive error, ends it as closed;
//   - an answer whose send finds the connection broken ends it as closed,
//     the answers before it sent; any other send error, or a send that
//     takes nothing, ends it as response_send_failed.
ServeOutcome serve(Session& session, std::string_view access_token,
                   std::size_t max_request = MAX_REQUEST_LENGTH);

}  // namespace vx::channel
