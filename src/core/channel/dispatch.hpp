// Request dispatch: the method of a decoded request picks the operation,
// the operation's parameters are looked up in a fixed order, the operation
// runs, and the answer is what dispatch returns. Nothing is sent or traced
// here; the serving loop writes the answer (serve.hpp).
//
//   keepAlive  answered "reqId=" LF; its own reqId is not looked at.
//   clientId   deviceId, deviceName, deviceVersion, osName, in this order;
//              then the id is derived (or taken from the cache); then
//              reqId is looked up; answered "reqId=" id "&clientId=" client
//              id LF.
//   mslnk      source, then target; then the shortcut is written; then reqId
//              is looked up; answered "reqId=" id LF whatever became of the
//              shortcut.
//   anything else (also "KeepAlive", "ping", "")  no answer.
//
// A missing key refuses the request at the key's own site with "param
// error". reqId is looked up only after the operation has run, so a
// clientId without reqId still fixes the process's client id and an mslnk
// without it still writes its shortcut. The request id is echoed as decoded,
// without encoding; one that holds a line feed or a carriage return would
// not be one line, and is refused like a missing one (after the operation
// too).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/channel/client_id.hpp"
#include "core/channel/codec.hpp"
#include "core/channel/param_map.hpp"

namespace vx::channel {

// What became of a shortcut, for the serving loop to write in its place
// among the request's lines: written (the notice "windows file link
// created\n" on standard output), or stopped by an error (one trace line:
// the fixed prefix of the place that stopped it, and the error's pretty
// rendering).
struct LinkReport {
  std::string_view prefix;  // empty: written
  std::string rendered;     // the error, when `prefix` is not empty
};

// The create-link operation: writes the shortcut `target` pointing at
// `source` and returns what became of it. It writes no diagnostics itself.
// The launcher's writes the file; tests record the call.
class CreateLink {
 public:
  virtual LinkReport operator()(std::string_view source, std::string_view target) = 0;

 protected:
  ~CreateLink() = default;
};

// What to do about one request.
struct Dispatched {
  enum class Kind {
    answer,     // send response_line(req_id, resp_map)
    no_answer,  // an unknown method: nothing is sent
    malformed,  // refused: report `error`; nothing is sent
  };
  Kind kind;
  std::string_view req_id;  // answer: a view into the request's map
  ParamMap resp_map;        // answer
  RequestError error;       // malformed
  std::optional<LinkReport> link;  // mslnk: what the shortcut operation
                                   // reported, answered or malformed alike
};

// Dispatches one decoded request (req_map). The client id comes from
// `cache` (derived on its first use); an mslnk request calls `create_link`
// before it returns and hands on its report. The returned req_id is valid as long as `req_map`.
Dispatched dispatch(const ParamMap& req_map, ClientIdCache& cache, CreateLink& create_link);

}  // namespace vx::channel
