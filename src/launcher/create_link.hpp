// The create-shortcut operation behind the `mslnk` request.
#pragma once

#include <string_view>

#include "core/channel/dispatch.hpp"

namespace vx::launcher {

// Writes a shortcut at `target` (UTF-8, used as given) to the file or
// directory `source` (UTF-8), and returns what became of it for the
// serving loop to report; it writes nothing to the standard streams. The
// report holds the trace of the MSLinkError when the source cannot be
// described (nothing written, `target` unused), when `target` is refused
// before anything is written (a path the current directory would complete,
// a device, a pipe, an existing file that is not a shortcut:
// mslnk/shell_link.hpp) or when the file cannot be written (the earlier
// file at `target`, if any, stays as it was); an empty prefix on success
// (the trace prefixes are in launcher/texts.hpp). Never ends the process.
channel::LinkReport create_link(std::string_view source, std::string_view target);

}  // namespace vx::launcher
