// inspect (win32/fs.hpp): what the shortcut writer learns of its source.
#include "win32/fs.hpp"

#include <windows.h>

#include "win32/fault.hpp"

namespace vx::win32 {
namespace {

// A directory, links followed. The handle is of the final target, so a
// reparse point left on it is not a link (those were followed) unless it is
// one the system could not follow; only symbolic links and junctions count
// as links here.
Result<bool> is_directory(HANDLE h, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!sys::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return last_os_error();
  return tag.ReparseTag != IO_REPARSE_TAG_SYMLINK && tag.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

Result<FileFacts> inspect(std::string_view path) {
  // No access rights are needed for the metadata and the final name;
  // backup semantics let a directory open; links are followed.
  Result<UniqueFile> file = open_existing(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (!file) return std::move(file).error();
  const HANDLE h = file.value().get();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!sys::GetFileInformationByHandle(h, &info)) return last_os_error();
  Result<bool> directory = is_directory(h, info.dwFileAttributes);
  if (!directory) return std::move(directory).error();
  Result<std::wstring> final = read_path([h](wchar_t* buf, DWORD size) {
    return sys::GetFinalPathNameByHandleW(h, buf, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (!final) return std::move(final).error();
  return FileFacts{directory.value(), (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                   std::move(final).value()};
}

}  // namespace vx::win32
