// replace_file (win32/fs.hpp): how the shortcut writer puts its file in place.
#include "win32/fs.hpp"

#include <windows.h>

#include <string>

#include "core/hex.hpp"
#include "core/winpath.hpp"
#include "win32/fault.hpp"

namespace vx::win32 {
namespace {

// A name for a temporary file in the directory of `target`. Created with
// CREATE_NEW, so a name already taken is never reused.
std::string temporary_name(std::string_view target, unsigned attempt) {
  std::string name(winpath::directory_prefix(target));
  name += "~veltrix-";
  for (DWORD v = GetCurrentProcessId(), i = 0; i < 8; ++i) name += hex::lower(v >> (28 - 4 * i));
  name += '-';
  name += std::to_string(GetTickCount64() % 1000000 + attempt);
  name += ".tmp";
  return name;
}

}  // namespace

Result<void> replace_file(std::string_view target, std::string_view bytes) {
  Result<std::wstring> target_path = system_path(target);
  if (!target_path) return std::move(target_path).error();

  std::wstring temp;
  UniqueFile file;
  for (unsigned attempt = 0; !file; ++attempt) {
    Result<std::wstring> name = system_path(temporary_name(target, attempt));
    if (!name) return std::move(name).error();
    temp = std::move(name).value();
    file.reset(sys::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD code = GetLastError();
      if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt == 15) return os_error(code);
    }
  }

  const auto fail = [&](DWORD code) {
    file.reset();
    DeleteFileW(temp.c_str());
    return os_error(code);
  };
  if (auto written = write_all(file.get(), bytes); !written) return fail(written.error());
  // On the disk before the move makes it the target.
  if (!sys::FlushFileBuffers(file.get())) return fail(GetLastError());
  if (!CloseHandle(file.release())) return fail(GetLastError());
  if (!sys::MoveFileExW(temp.c_str(), target_path.value().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail(GetLastError());
  return {};
}

}  // namespace vx::win32
