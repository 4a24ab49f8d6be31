// The create-shortcut operation behind the `mslnk` request.
#pragma once

#include <string_view>

namespace vx::launcher {

// Writes a shortcut at `target` (UTF-8, used as given) to the file or
// directory `source` (UTF-8). Reports the outcome only through
// diagnostics: a trace line of the MSLinkError when the source cannot be
// described (nothing written, `target` unused), when `target` is refused
// before anything is written (a path the current directory would complete,
// a device, an existing file that is not a shortcut: mslnk/shell_link.hpp)
// or when the file cannot be written (the earlier file at `target`, if any,
// stays as it was); the notice "windows file link created\n" on standard
// output on success (the texts are in launcher/texts.hpp). Never ends the
// process and returns nothing.
void create_link(std::string_view source, std::string_view target);

}  // namespace vx::launcher
