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

// Why a shortcut may not be written at `target`, as far as its text tells
// (one of the MSG_TARGET_ texts); empty when it may: an absolute path with
// a drive letter, a UNC path (a redirected Desktop lives on a share), or
// their \\?\ forms. Refused: a relative, drive-relative or rooted path (it
// would resolve against the launcher's current directory, the
// installation), a path in the device namespace (\\.\, \??\, any other
// \\?\ form), a named pipe or mailslot on any host (\\host\pipe\x,
// \\?\UNC\host\mailslot\x: a read of it waits for its server) and a
// last name that is a reserved device name.
std::string_view target_refusal(std::string_view target);

}  // namespace mslnk::paths
