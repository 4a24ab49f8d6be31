// The parts of winpath.hpp that only the shortcut writer calls.
#include "core/winpath.hpp"

namespace vx::winpath {

std::vector<std::string_view> names(std::string_view path, std::size_t from) {
  std::vector<std::string_view> out;
  while (from <= path.size()) {
    std::size_t end = from;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view name = path.substr(from, end - from);
    if (!name.empty() && name != ".") out.push_back(name);
    from = end + 1;
  }
  return out;
}

std::optional<DrivePath> parse_drive_path(std::string_view path) {
  if (!starts_with_drive_root(path)) return std::nullopt;
  return DrivePath{path, path[0], parent(path), names(path, 3)};
}

std::string_view directory_prefix(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1])) --end;
  if (end > 0) return path.substr(0, end);
  if (path.size() >= 2 && is_drive_letter(static_cast<unsigned char>(path[0])) && path[1] == ':') return path.substr(0, 2);
  return {};
}

}  // namespace vx::winpath
