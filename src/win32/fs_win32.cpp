/*
 * Turns program paths into wide system paths and does file I/O on them. open_existing converts
 * through system_path, which leaves short paths as they are and gives long ones their absolute,
 * extended-length form. open_for_reading is open_existing with read access. The path getters hand
 * a system call to read_path, which fills the buffer.
 */
#include "win32/fs.hpp"

#include <windows.h>

#include "core/text_system.hpp"
#include "core/winpath.hpp"
#include "win32/fault.hpp"
#include "win32/wide.hpp"

namespace vx::win32 {
namespace {

// Reads and writes larger than this are split: ReadFile and WriteFile count
// in 32 bits.
constexpr std::size_t MAX_IO = 1u << 30;

}  // namespace

Result<UniqueFile> open_existing(std::string_view path, DWORD access, DWORD flags) {
  Result<std::wstring> wide = system_path(path);
  if (!wide) return std::move(wide).error();
  // Sharing read, write and delete leaves other processes free to use, rename or delete the file
  // while it is open; OPEN_EXISTING never creates one.
  UniqueFile file(sys::CreateFileW(wide.value().c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   flags, nullptr));
  if (!file) return last_os_error();
  return file;
}

Result<std::wstring> system_path(std::string_view path) {
  Result<std::u16string> text = to_system_text(path, NUL_IN_PATH);
  if (!text) return std::move(text).error();
  std::wstring wide = as_wide(text.value());
  // Example: 300 units plus the terminating nul, at or above LONG_PATH_UNITS, is made absolute by
  // full_path before extended_length_form wraps it.
  if (winpath::is_verbatim(std::wstring_view(wide)) || wide.size() + 1 < winpath::LONG_PATH_UNITS) return wide;
  Result<std::wstring> full = full_path(wide);
  if (!full) return full;
  return as_wide(winpath::extended_length_form(as_u16(full.value())));
}

Result<std::wstring> full_path(const std::wstring& path) {
  return read_path([&](wchar_t* buf, DWORD size) { return sys::GetFullPathNameW(path.c_str(), size, buf, nullptr); });
}

Result<std::wstring> current_directory() {
  return read_path([](wchar_t* buf, DWORD size) { return sys::GetCurrentDirectoryW(size, buf); });
}

Result<std::wstring> own_executable_path() {
  return read_path([](wchar_t* buf, DWORD size) { return sys::GetModuleFileNameW(nullptr, buf, size); });
}

Result<UniqueFile> open_for_reading(std::string_view path) { return open_existing(path, GENERIC_READ, 0); }

Result<std::size_t> read_some(HANDLE file, std::span<char> buffer) {
  // A 3 GiB buffer is read at most 1 GiB per call, so the count returned can be short.
  const DWORD want = buffer.size() > MAX_IO ? static_cast<DWORD>(MAX_IO) : static_cast<DWORD>(buffer.size());
  DWORD got = 0;
  if (!sys::ReadFile(file, buffer.data(), want, &got, nullptr)) {
    const DWORD code = GetLastError();
    // End of file, and a pipe whose writer has closed, both give 0 bytes instead of an error.
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return std::size_t{0};
    return os_error(code);
  }
  return std::size_t{got};
}

Result<void, std::uint32_t> write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > MAX_IO ? static_cast<DWORD>(MAX_IO) : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    if (!sys::WriteFile(file, bytes.data(), chunk, &done, nullptr)) return std::uint32_t{GetLastError()};
    // A successful write of 0 bytes would loop forever; it ends as ERROR_WRITE_FAULT.
    if (done == 0) return std::uint32_t{ERROR_WRITE_FAULT};
    bytes.remove_prefix(done);
  }
  return {};
}

}  // namespace vx::win32
