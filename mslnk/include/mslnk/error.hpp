// The one error of the shell-link module, and the result type its fallible
// operations return. Nothing in the module throws.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/io_error.hpp"
#include "core/render.hpp"
#include "core/result.hpp"

namespace mslnk {

// `kind` is always "io". `message` is the text of the failed I/O operation:
// for a system error the system's description followed by " (os error N)",
// for a refusal by the module itself a fixed sentence saying why.
struct MSLinkError {
  std::string kind;
  std::string message;

  // Out of line, as the one below: the module makes errors at many places.
  static MSLinkError io(std::string message);
  // A refusal by the module itself, with one of its fixed texts.
  static MSLinkError refusal(std::string_view why);
  // The error of a failed I/O operation: its plain text as the message.
  static MSLinkError from(const vx::IoError& e) { return io(vx::text(e)); }
  friend bool operator==(const MSLinkError&, const MSLinkError&) = default;
};

// For trace lines: the record "MSLinkError" with `kind`, then `message`,
// each a quoted text. Its pretty rendering takes four lines.
vx::render::Value to_value(const MSLinkError& e);

// A value of T or an MSLinkError: the one result type, with the module's
// error.
template <class T>
using Result = vx::Result<T, MSLinkError>;

}  // namespace mslnk
