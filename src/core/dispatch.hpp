// Request dispatch: the method of a decoded request picks the operation,
// the operation's parameters are looked up in a fixed order, the operation
// runs, and one response line answers it.
//
//   keepAlive  answered "reqId=" LF; its own reqId is not looked at.
//   clientId   deviceId, deviceName, deviceVersion, osName, in this order;
//              then the id is derived; then reqId is looked up; answered
//              "reqId=" id "&clientId=" client id LF.
//   mslnk      source, then target; then the shortcut is written; then reqId
//              is looked up; answered "reqId=" id LF whatever became of the
//              shortcut.
//   anything else (also "KeepAlive", "ping", "")  ignored: no response.
//
// A missing key refuses the request at the key's own site with "param
// error". reqId is looked up only after the operation has run, so a
// clientId without reqId still fixes the process's client id and an mslnk
// without it still writes its shortcut. The request id is echoed as decoded,
// without encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/codec.hpp"
#include "core/connection.hpp"
#include "core/io_error.hpp"
#include "core/param_map.hpp"

namespace vx {

// What the requests can ask of the launcher.
class Operations {
 public:
  virtual ~Operations() = default;

  // generate_client_id over the process's one ClientIdCache: the 16
  // characters of the client id.
  virtual std::string client_id(std::string_view device_id, std::string_view device_name,
                                std::string_view device_version, std::string_view os_name) = 0;

  // create_link: writes the shortcut `target` pointing at `source`. Reports
  // its own failures (traces) and returns nothing.
  virtual void create_link(std::string_view source, std::string_view target) = 0;
};

// What became of one request.
struct RequestOutcome {
  enum class Status {
    answered,     // the response line was sent completely
    ignored,      // unknown method: nothing sent
    refused,      // malformed: `refusal` says where and why; nothing sent
    send_failed,  // the response could not be sent: `send_error`
  };
  Status status;
  std::optional<RequestError> refusal;  // set when refused
  std::optional<IoError> send_error;    // set when send_failed
};

// Dispatches one decoded request (req_map) and writes its response with
// write_response (and its two traces). Writes nothing else: reporting a
// refusal is the caller's.
RequestOutcome handle_request(Connection& connection, const ParamMap& req_map, Operations& ops,
                              ChannelOutput& out);

// One request from its message to its response: decode_request, then
// handle_request. A decoding refusal ("message error", "param error" at
// src\mysocket:63:83) comes back as refused, after the traces written so far.
RequestOutcome process_request(Connection& connection, std::string_view req_data, Operations& ops,
                               ChannelOutput& out);

}  // namespace vx
