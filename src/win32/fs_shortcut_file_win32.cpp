// read_start and replace_file (win32/fs.hpp): how the shortcut writer looks at
// what is in its file's place, and puts its file there.
#include "win32/fs.hpp"

#include <windows.h>

#include <iterator>
#include <optional>
#include <string>

#include "core/hex.hpp"
#include "core/winpath.hpp"
#include "win32/fault.hpp"
#include "win32/process.hpp"

namespace vx::win32 {
namespace {

// Temporary files are named TEMPORARY_PREFIX, the process id in 8 lowercase
// hexadecimal digits, '-', a decimal number, TEMPORARY_SUFFIX.
constexpr std::string_view TEMPORARY_PREFIX = "~veltrix-";
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
constexpr wchar_t TEMPORARY_PATTERN[] = L"~veltrix-*.tmp";

// A name for a temporary file in the directory of `target`. Created with
// CREATE_NEW, so a name already taken is never reused.
std::string temporary_name(std::string_view target, unsigned attempt) {
  std::string name(winpath::directory_prefix(target));
  name += TEMPORARY_PREFIX;
  for (DWORD v = GetCurrentProcessId(), i = 0; i < 8; ++i) name += hex::lower(v >> (28 - 4 * i));
  name += '-';
  name += std::to_string(GetTickCount64() % 1000000 + attempt);
  name += TEMPORARY_SUFFIX;
  return name;
}

// The process id in a name that temporary_name made; nothing for any other
// name. (Each comparison stops at the name's NUL, which matches no byte
// looked for.)
std::optional<DWORD> temporary_owner(const wchar_t* name) {
  for (const char c : TEMPORARY_PREFIX)
    if (*name++ != static_cast<wchar_t>(c)) return std::nullopt;
  DWORD pid = 0;
  for (int i = 0; i < 8; ++i, ++name) {
    const int v = *name < 0x80 ? hex::value(static_cast<char>(*name)) : -1;
    if (v < 0 || static_cast<wchar_t>(hex::lower(static_cast<unsigned>(v))) != *name) return std::nullopt;
    pid = pid << 4 | static_cast<DWORD>(v);
  }
  if (*name++ != L'-' || *name < L'0' || *name > L'9') return std::nullopt;
  while (*name >= L'0' && *name <= L'9') ++name;
  for (const char c : TEMPORARY_SUFFIX)
    if (*name++ != static_cast<wchar_t>(c)) return std::nullopt;
  if (*name != L'\0') return std::nullopt;
  return pid;
}

// Whether the process `pid` may still run. Only an id that names no
// process, or a process that has ended, is taken for one that does not: a
// process we may not look at (another user's) runs as far as we know. An
// id the system has given to another process since is taken for running,
// which leaves that temporary file, never removes one in use.
bool may_be_running(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  const UniqueKernel process(sys::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
  return !exit_code_if_ended(process.get());
}

// Removes the temporary files that ended launchers left beside `target` (a
// system path): a launcher killed between creating its file and moving it
// leaves it behind, and on a Desktop the user sees it. A file whose process
// may still run is not touched; and while its launcher writes it, the file
// is open without FILE_SHARE_DELETE, so that even a removal that got this
// wrong would fail. Nothing here stops the write: a directory that cannot
// be searched, or a file that cannot be removed, stays as it is.
void remove_stale_temporaries(const std::wstring& target) {
  std::size_t directory = target.size();  // the length up to its last separator
  while (directory > 0 && !winpath::is_separator(target[directory - 1])) --directory;
  // The directory, then a name of at most MAX_PATH units with its NUL: the
  // pattern, then each name found.
  std::wstring path(directory + MAX_PATH, L'\0');
  wchar_t* const name = std::char_traits<wchar_t>::copy(path.data(), target.data(), directory) + directory;
  std::char_traits<wchar_t>::copy(name, TEMPORARY_PATTERN, std::size(TEMPORARY_PATTERN));
  WIN32_FIND_DATAW found;
  const HANDLE search = sys::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::optional<DWORD> owner = temporary_owner(found.cFileName);
    if (!owner || may_be_running(*owner)) continue;
    std::char_traits<wchar_t>::copy(name, found.cFileName, std::size(found.cFileName));
    sys::DeleteFileW(path.c_str());
  } while (sys::FindNextFileW(search, &found));
  sys::FindClose(search);
}

// A file just written is often held for a moment by a virus scanner or the
// search indexer, and the move over the target then fails with a sharing
// violation or access denied: the move is tried again after each of these
// pauses, about a second in all, before its failure counts.
constexpr DWORD MOVE_RETRY_PAUSES_MS[] = {10, 20, 40, 80, 150, 300, 400};

}  // namespace

Result<FileStart> read_start(std::string_view path, std::span<char> buffer) {
  Result<UniqueFile> file = open_for_reading(path);
  if (!file) {
    const std::optional<std::uint32_t> code = file.error().os_code();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileStart{};
    return std::move(file).error();
  }
  // GetFileType tells a failure from a type it does not know by the last
  // error, NO_ERROR when the call worked: cleared first, since a call that
  // works need not clear it.
  SetLastError(NO_ERROR);
  const DWORD type = sys::GetFileType(file.value().get());
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return last_os_error();
    return FileStart{.size = 0, .not_a_file = true};
  }
  Result<std::size_t> got = read_some(file.value().get(), buffer);
  if (!got) return std::move(got).error();
  return FileStart{.size = got.value()};
}

Result<void> replace_file(std::string_view target, std::string_view bytes, ReplaceCheck may_replace) {
  Result<std::wstring> target_path = system_path(target);
  if (!target_path) return std::move(target_path).error();
  if (Result<void> check = may_replace(target); !check) return check;
  remove_stale_temporaries(target_path.value());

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
    // During the pauses another program may have put a file of its own at
    // the target, which must not be replaced either.
    if (retry > 0) {
      if (Result<void> check = may_replace(target); !check) {
        sys::DeleteFileW(temp.c_str());
        return check;
      }
    }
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
