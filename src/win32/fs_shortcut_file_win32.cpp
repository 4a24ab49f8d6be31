// read_start and replace_file (win32/fs.hpp): how the shortcut writer looks at
// what is in its file's place, and puts its file there.
#include "win32/fs.hpp"

#include <windows.h>

#include <iterator>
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

// A file just written is often held for a moment by a virus scanner or the
// search indexer, and the move over the target then fails with a sharing
// violation or access denied: the move is tried again after each of these
// pauses, about a second in all, before its failure counts.
constexpr DWORD MOVE_RETRY_PAUSES_MS[] = {10, 20, 40, 80, 150, 300, 400};

}  // namespace

Result<std::size_t> read_start(std::string_view path, std::span<char> buffer) {
  Result<UniqueFile> file = open_for_reading(path);
  if (!file) {
    const std::optional<std::uint32_t> code = file.error().os_code();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::size_t{0};
    return std::move(file).error();
  }
  return read_some(file.value().get(), buffer);
}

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
    sys::DeleteFileW(temp.c_str());
    return os_error(code);
  };
  if (auto written = write_all(file.get(), bytes); !written) return fail(written.error());
  // On the disk before the move makes it the target.
  if (!sys::FlushFileBuffers(file.get())) return fail(GetLastError());
  if (!sys::CloseHandle(file.release())) return fail(GetLastError());
  for (std::size_t retry = 0;; ++retry) {
    if (sys::MoveFileExW(temp.c_str(), target_path.value().c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return {};
    const DWORD code = GetLastError();
    const bool busy = code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
    if (!busy || retry == std::size(MOVE_RETRY_PAUSES_MS)) return fail(code);
    sys::Sleep(MOVE_RETRY_PAUSES_MS[retry]);
  }
}

}  // namespace vx::win32
