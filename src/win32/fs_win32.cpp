#include "win32/fs.hpp"

#include <windows.h>

#include "core/cmdline.hpp"
#include "win32/syserr.hpp"
#include "win32/wide.hpp"

namespace vx::win32 {
namespace {

bool starts_with(std::wstring_view s, std::wstring_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

Result<std::wstring> full_path(const std::wstring& path) {
  return read_path([&](wchar_t* buf, DWORD size) { return GetFullPathNameW(path.c_str(), size, buf, nullptr); });
}

Result<std::wstring> current_directory() {
  return read_path([](wchar_t* buf, DWORD size) { return GetCurrentDirectoryW(size, buf); });
}

Result<std::wstring> long_path_form(std::wstring path) {
  if (starts_with(path, L"\\\\?\\") || path.size() + 1 < LONG_PATH_UNITS) return path;
  Result<std::wstring> full = full_path(path);
  if (!full) return full;
  return as_wide(extended_length_form(as_u16(full.value())));
}

Result<std::wstring> own_executable_path() {
  // A full buffer means the name may have been cut: read_path grows it.
  return read_path([](wchar_t* buf, DWORD size) { return GetModuleFileNameW(nullptr, buf, size); });
}

}  // namespace vx::win32
