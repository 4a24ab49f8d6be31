/*
 * Refuses a U+0000 before converting, so a system call never receives text cut short there.
 */
#include "core/text_system.hpp"

#include "core/text.hpp"

namespace vx {

Result<std::u16string> to_system_text(std::string_view utf8, std::string_view nul_message) {
  if (utf8.find('\0') != std::string_view::npos)
    return IoError::with_message(ErrorKind::InvalidInput, std::string(nul_message));
  return utf8_to_utf16(utf8);
}

}  // namespace vx
