// The parts of winpath.hpp that only the shortcut writer calls.
#include "core/winpath.hpp"

#include <array>

#include "core/text.hpp"

namespace vx::winpath {
namespace {

// ASCII only; bytes of a multi-byte UTF-8 character pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::vector<std::string_view> names(std::string_view path, std::size_t from) {
  std::vector<std::string_view> out;
  const bool verbatim = is_verbatim(path);
  while (from <= path.size()) {
    std::size_t end = from;
    while (end < path.size() && !is_separator(path[end], verbatim)) ++end;
    const std::string_view name = path.substr(from, end - from);
    if (!name.empty() && name != ".") out.push_back(name);
    from = end + 1;
  }
  return out;
}

std::optional<DrivePath> parse_drive_path(std::string_view path) {
  if (classify(path) != PathForm::drive_absolute) return std::nullopt;
  // The drive_absolute form guarantees at least three units, so path[0] is in range, and names
  // from 3 skips the drive, colon and root separator.
  return DrivePath{path, path[0], parent(path), names(path, 3)};
}

std::string_view directory_prefix(std::string_view path) {
  const bool verbatim = is_verbatim(path);
  std::size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1], verbatim)) --end;
  if (end > 0) return path.substr(0, end);
  // With no separator, only a drive-relative path keeps a prefix: C:x.lnk gives "C:", while x.lnk
  // gives empty.
  if (classify(path) == PathForm::drive_relative) return path.substr(0, 2);
  return {};
}

bool is_reserved_device_name(std::string_view name) {
  std::size_t end = 0;
  while (end < name.size() && name[end] != '.' && name[end] != ':') ++end;
  while (end > 0 && name[end - 1] == ' ') --end;
  // "nul .txt" and "con:x" both reduce to a bare base, here "nul" and "con".
  const std::string_view base = name.substr(0, end);
  static constexpr std::array<std::string_view, 6> FIXED = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view d : FIXED)
    if (equals_ignoring_case(base, d)) return true;
  // At least four bytes are needed, so a bare "COM" or "LPT" is not reserved.
  if (base.size() < 4 ||
      !(equals_ignoring_case(base.substr(0, 3), "COM") || equals_ignoring_case(base.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = base.substr(3);
  // A single byte must be 1 to 9, so COM0 is not reserved; a longer number such as LPT10 falls
  // through to the two-byte comparisons and is rejected.
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // In UTF-8: C2 B9, C2 B2, C2 B3.
  return number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

bool is_pipe_or_mailslot(std::string_view path) {
  const PathForm form = classify(path);
  if (form != PathForm::unc && form != PathForm::verbatim_unc) return false;
  // \\host\share or \\?\UNC\host\share: the share is the second name.
  const std::vector<std::string_view> n = names(path, form == PathForm::unc ? 2 : VERBATIM_UNC_PREFIX.size());
  if (n.size() < 2) return false;
  std::string_view share = n[1];
  while (!share.empty() && (share.back() == '.' || share.back() == ' ')) share.remove_suffix(1);
  return equals_ignoring_case(share, "pipe") || equals_ignoring_case(share, "mailslot");
}

std::optional<std::string> final_name(std::u16string_view final_path) {
  std::size_t end = final_path.size();
  while (end > 0 && final_path[end - 1] == u'\\') --end;
  std::size_t start = end;
  while (start > 0 && final_path[start - 1] != u'\\') --start;
  const std::u16string_view name = final_path.substr(start, end - start);
  if (name.empty() || has_unpaired_surrogate(name)) return std::nullopt;
  return utf16_to_utf8(name);
}

}  // namespace vx::winpath
