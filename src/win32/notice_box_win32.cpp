#include "win32/notice_box.hpp"

#include <windows.h>

#include "win32/fault.hpp"

namespace vx::win32::notice_box {
namespace {

using MessageBoxWFn = int(WINAPI*)(HWND, const wchar_t*, const wchar_t*, UINT);

// Room for the sentence and a fatal error's report with a long path in it;
// the end of a longer text is cut off.
constexpr int TEXT_UNITS = 2048;

// The box's text, on the stack of the thread that shows it.
struct Text {
  wchar_t units[TEXT_UNITS];
  int used = 0;

  // Appends UTF-8 as UTF-16. A piece longer than the room left is cut to
  // it: a byte gives at most one unit, so the cut piece always fits (a
  // character cut in two becomes U+FFFD).
  void append(std::string_view utf8) {
    const std::size_t room = static_cast<std::size_t>(TEXT_UNITS - 1 - used);
    const std::size_t bytes = utf8.size() < room ? utf8.size() : room;
    if (bytes == 0) return;
    used += MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(bytes), units + used, static_cast<int>(room));
  }
};

}  // namespace

void show(std::string_view sentence, std::span<const std::string_view> line) {
  const HMODULE user32 = sys::LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (user32 == nullptr) return;
  const auto message_box = reinterpret_cast<MessageBoxWFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
  if (message_box == nullptr) return;

  Text text;
  text.append(sentence);
  text.append("\n\n");
  for (std::string_view piece : line) text.append(piece);
  text.units[text.used] = L'\0';
  (void)sys::MessageBoxW(message_box, nullptr, text.units, TITLE, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace vx::win32::notice_box
