/*
 * Builds MSLinkErrors, each of kind "io", and turns an error into a trace record of its two
 * fields.
 */
#include "mslnk/error.hpp"

namespace mslnk {

MSLinkError MSLinkError::io(std::string message) { return {"io", std::move(message)}; }

// A refusal is an io error whose message is a copy of `why`.
MSLinkError MSLinkError::refusal(std::string_view why) { return io(std::string(why)); }

vx::render::Value to_value(const MSLinkError& e) {
  return vx::render::Value::record("MSLinkError")
      .field("kind", vx::render::Value::text(e.kind))
      .field("message", vx::render::Value::text(e.message));
}

}  // namespace mslnk
