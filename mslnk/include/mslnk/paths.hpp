// The path rules of shortcut construction and writing, on texts alone.
#pragma once

#include <string_view>

#include "core/winpath.hpp"
#include "mslnk/error.hpp"

namespace mslnk::paths {

// Every refusal is an MSLinkError of kind "io" carrying one of the texts
// in mslnk/texts.hpp.

// The source taken apart, when it is an absolute path with a drive letter
// that has a parent (C:\a\b.txt, c:/x); otherwise the refusal for a text
// the link cannot name. Looks at the text only: a UNC source must be turned
// away before any file-system call, since merely opening it sends the
// user's credentials to that host, and a relative source would be resolved
// against the launcher's current directory, which is not the application's.
// Construction and the ID list use the parts returned and never walk the
// text again.
Result<vx::winpath::DrivePath> accept_source(std::string_view source);

}  // namespace mslnk::paths
