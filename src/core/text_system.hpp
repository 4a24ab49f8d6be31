// Text as the system is handed it: UTF-16 without a NUL inside. The rest of
// the text module (core/text.hpp) converts any text; this part refuses what
// the system would misread, and so reports through IoError.
#pragma once

#include <string>
#include <string_view>

#include "core/io_error.hpp"
#include "core/result.hpp"

namespace vx {

// The refusals of a U+0000 (errors of kind InvalidInput): in data such as a
// command line, and in a path, as the file functions word it.
inline constexpr std::string_view NUL_IN_DATA = "nul byte found in provided data";
inline constexpr std::string_view NUL_IN_PATH = "strings passed to WinAPI cannot contain NULs";

// UTF-8 to UTF-16 for a system call. A U+0000 anywhere is an error of kind
// InvalidInput with `nul_message`, never a terminator: the system would
// silently cut the text there. The terminating NUL is the string's own
// (c_str()).
Result<std::u16string> to_system_text(std::string_view utf8, std::string_view nul_message = NUL_IN_DATA);

}  // namespace vx
