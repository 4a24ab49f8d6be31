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
//   closed                notice-and-exit "connection is closed\n" (exit 0)
//   token_receive_failed  fatal "cannot run: read client message error" +
//                         ": " + detail(error), at src\mysocket:52:54
//   response_send_failed  fatal "cannot run: write message error" + ": " +
//                         detail(error), at src\mysocket:113:44
//
// The texts and sites are in texts.hpp.
#pragma once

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

// How serving a connection ended.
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

// The whole life of an accepted connection. Every receive asks for
// READ_CHUNK_SIZE bytes; the framer keeps what follows a message for the
// next one, so a client may pipeline its token and requests.
//
// The handshake: the first message is traced ("[src\mysocket:53:9]
// &actual_token = " + pretty) and compared with `access_token`. There is no
// time limit, but the input is bounded: once the message collected is
// longer than the token, reading stops and the token is refused; the trace
// shows the text collected up to that byte. End of stream before the
// token's terminator is closed, a failed receive token_receive_failed (any
// kind, interrupted too); neither writes a trace.
//
// Then the request loop, for each message:
//   - an empty message is skipped: no trace, no answer;
//   - trace req_data; parse_request; trace decoded; trace req_map;
//     dispatch (the create-link operation traces what it traces); trace
//     resp_map; trace resp_data; send_all. A refused request stops at its
//     error: one error_line ("[site] message[: detail]\n"), the later
//     traces not written, no answer; an unknown method gets no answer;
//   - an interrupted receive (is_interrupted) is followed by another
//     receive, the partial message kept;
//   - end of stream, or any other receive error, ends it as closed;
//   - an answer that cannot be sent ends it as response_send_failed.
ServeOutcome serve(Connection& connection, std::string_view access_token, ClientIdCache& cache,
                   CreateLink& create_link, Output& out);

}  // namespace vx::channel
