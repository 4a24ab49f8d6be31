#include "mslnk/paths.hpp"

#include <array>

#include "core/text.hpp"
#include "core/winpath.hpp"
#include "mslnk/texts.hpp"

namespace mslnk::paths {
namespace {

using vx::winpath::is_drive_letter;
using vx::winpath::is_separator;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The console and port names Windows maps to devices in any directory:
// "C:\x\nul.txt" opens the null device, "C:\x\com1" a serial port. The name
// counts up to its first dot or colon, trailing spaces dropped, any case.
// The port number is a digit 1 to 9 or one of the superscripts the system
// takes for one: COM¹ (U+00B9), COM² and COM³ (U+00B2, U+00B3).
bool is_reserved_device_name(std::string_view name) {
  std::size_t end = 0;
  while (end < name.size() && name[end] != '.' && name[end] != ':') ++end;
  while (end > 0 && name[end - 1] == ' ') --end;
  const std::string_view base = name.substr(0, end);
  static constexpr std::array<std::string_view, 6> FIXED = {"CON", "PRN", "AUX", "NUL", "CONIN$",
                                                            "CONOUT$"};
  for (const std::string_view d : FIXED)
    if (equals_ignoring_case(base, d)) return true;
  if (base.size() < 4 || !(equals_ignoring_case(base.substr(0, 3), "COM") ||
                            equals_ignoring_case(base.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // In UTF-8: C2 B9, C2 B2, C2 B3.
  return number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

}  // namespace

Result<vx::winpath::DrivePath> accept_source(std::string_view s) {
  const auto refuse = [](std::string_view why) { return MSLinkError::io(std::string(why)); };
  // Two leading separators, of either kind, make a UNC path (\\host\share,
  // //host/share) or a device or verbatim one (\\.\x, \\?\x).
  if (s.size() >= 2 && is_separator(s[0]) && is_separator(s[1])) {
    const bool device = s.size() >= 3 && (s[2] == '.' || s[2] == '?') &&
                        (s.size() == 3 || is_separator(s[3]));
    return refuse(device ? texts::MSG_DEVICE_PATH : texts::MSG_UNC_PATH);
  }
  if (!s.empty() && is_separator(s[0])) {
    // \??\C:\x is the object-manager form of a path; \x is relative to the
    // current drive.
    if (s.size() >= 4 && s[1] == '?' && s[2] == '?' && is_separator(s[3]))
      return refuse(texts::MSG_DEVICE_PATH);
    return refuse(vx::winpath::parent(s) ? texts::MSG_ROOTED_WITHOUT_DRIVE : texts::MSG_NO_PARENT);
  }
  if (s.size() >= 2 && is_drive_letter(s[0]) && s[1] == ':') {
    if (s.size() == 2) return refuse(texts::MSG_NO_PARENT);  // a bare drive
    if (!is_separator(s[2])) return refuse(texts::MSG_DRIVE_RELATIVE_PATH);
  } else {
    return refuse(texts::MSG_RELATIVE_PATH);
  }
  std::optional<vx::winpath::DrivePath> path = vx::winpath::parse_drive_path(s);
  if (!path->parent || path->names.empty()) return refuse(texts::MSG_NO_PARENT);
  if (is_reserved_device_name(path->names.back())) return refuse(texts::MSG_RESERVED_NAME);
  return std::move(*path);
}

std::optional<std::string> final_name(std::u16string_view final_path) {
  std::size_t end = final_path.size();
  while (end > 0 && final_path[end - 1] == u'\\') --end;
  std::size_t start = end;
  while (start > 0 && final_path[start - 1] != u'\\') --start;
  const std::u16string_view name = final_path.substr(start, end - start);
  if (name.empty()) return std::nullopt;
  if (vx::has_unpaired_surrogate(name)) return std::nullopt;
  return vx::utf16_to_utf8(name);
}

}  // namespace mslnk::paths
