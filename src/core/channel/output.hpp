// Where the control channel's diagnostics go. The launcher implements it
// with its standard-stream writers (trace lines and notices under the
// stream's lock); tests implement it by recording.
#pragma once

#include <string_view>

namespace vx::channel {

class Output {
 public:
  virtual ~Output() = default;

  // One trace line: prefix + rendered + line feed on standard error. The
  // prefix is the complete fixed text, such as "[src\mysocket:57:21]
  // &req_data = "; `rendered` is the pretty rendering of the value.
  virtual void trace(std::string_view prefix, std::string_view rendered) = 0;

  // The one line that reports a refused request, already complete with
  // its line feed (see request_error_line), written unchanged to standard
  // error. The channel goes on with the next message.
  virtual void error_line(std::string_view line) = 0;

  // A notice on standard output, complete with its line feed.
  virtual void notice(std::string_view line) = 0;
};

}  // namespace vx::channel
