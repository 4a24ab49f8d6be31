// The desktop notice: one message box that tells the person who started the
// launcher from the desktop why it ended. Shown only through the ends of
// win32/diag.hpp, which decide whether a box is due at all.
#pragma once

#include <span>
#include <string_view>

namespace vx::win32::notice_box {

// The box's title.
inline constexpr wchar_t TITLE[] = L"veltrix";

// Shows a message box titled TITLE, with the error icon and one OK button,
// brought to the foreground: `sentence`, an empty line, then the pieces of
// `line` one after the other (the line standard error would have carried;
// Ctrl+C in the box copies it). Returns once the person has pressed OK, or
// at once when user32.dll cannot be loaded or the box cannot be shown.
//
// user32.dll is loaded from the system directory for this call alone: the
// program does not import it, so nothing of it is loaded at start-up. Takes
// no lock of the program's and allocates nothing of its own: the text is
// converted into a buffer on the caller's stack (cut short if it does not
// fit), so the fatal and out-of-memory paths may call it.
void show(std::string_view sentence, std::span<const std::string_view> line);

}  // namespace vx::win32::notice_box
