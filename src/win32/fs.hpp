// Files and paths: the one place where the launcher and the shell-link
// module touch the file system. Every function reads the error code at the
// failure site and returns it as an IoError.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/io_error.hpp"
#include "core/result.hpp"
#include "win32/handle.hpp"
#include "win32/syserr.hpp"

namespace vx::win32 {

// A path text (UTF-8) as the file functions take it: UTF-16, refused with
// NUL_IN_PATH (core/text_system.hpp) when it holds U+0000 (the system would cut the text there),
// and, from LONG_PATH_UNITS units counting the NUL, made absolute and given
// its extended-length form (core/winpath.hpp), since the classic path rules
// do not open such a path. A path with the \\?\ prefix is taken as it is.
Result<std::wstring> system_path(std::string_view path);

// Runs `call(buffer, size)` for the calls that write a path into a buffer
// and, when it is too small, return the size needed with its NUL
// (GetCurrentDirectoryW, GetFullPathNameW, GetFinalPathNameByHandleW), with
// a buffer grown until the path fits: any length is accepted. A result of 0
// is the failure of the call. GetModuleFileNameW instead fills the buffer
// and returns its size when the path does not fit: a result that is not
// larger than the buffer doubles it.
template <class Call>
Result<std::wstring> read_path(Call&& call) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = call(buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return last_os_error();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n > buf.size() ? n : 2 * buf.size());
  }
}

// GetFullPathNameW of a NUL-free path, any length.
Result<std::wstring> full_path(const std::wstring& path);

// GetCurrentDirectoryW, any length.
Result<std::wstring> current_directory();

// GetModuleFileNameW of the running executable, any length.
Result<std::wstring> own_executable_path();

// --- reading --------------------------------------------------------------

// Opens an existing file (or, with FILE_FLAG_BACKUP_SEMANTICS, directory)
// with `access` and `flags` as CreateFileW takes them, and full sharing:
// another program or a scanner holding the file open must not stop us.
Result<UniqueFile> open_existing(std::string_view path, DWORD access, DWORD flags);

// open_existing for reading, without flags.
Result<UniqueFile> open_for_reading(std::string_view path);

// One read of at most buffer.size() bytes: the count read, 0 at the end of
// the file (a pipe whose writer has gone ends the same way).
Result<std::size_t> read_some(HANDLE file, std::span<char> buffer);

// Reads the file to its end in pieces of `piece_size` bytes through one
// buffer, so memory does not grow with the file, calling
// consume(std::string_view) for each piece read. Stops at the first failed
// read and returns its error.
template <class Consume>
Result<void> read_in_pieces(HANDLE file, std::size_t piece_size, Consume&& consume) {
  std::string piece(piece_size, '\0');
  for (;;) {
    Result<std::size_t> got = read_some(file, piece);
    if (!got) return std::move(got).error();
    if (got.value() == 0) return {};
    consume(std::string_view(piece.data(), got.value()));
  }
}

// What is at `path` now (links followed), as far as a writer that may
// replace only some files needs to know.
struct FileStart {
  std::size_t size = 0;      // bytes read into the buffer: 0 for an empty
                             // file and for no file at all (nor its directory)
  bool not_a_file = false;   // something that is no file on a disk is there
                             // (a named pipe, a console, a port): nothing
                             // was read from it, since a read could wait
                             // for its other end for ever
};

// The first bytes of the existing file `path`, read once into `buffer`
// with full sharing, after GetFileType has found a disk file.
Result<FileStart> read_start(std::string_view path, std::span<char> buffer);

// What a path names, links followed.
struct FileFacts {
  bool is_directory;       // a directory (a reparse point the system could
                           // not follow is not a link here)
  std::uint64_t size;      // bytes
  std::wstring final_path; // the target's final path, \\?\C:\a\b.txt
};

// Opens `path` without access rights (so a directory opens too, and
// nothing is locked) and reports what it names.
Result<FileFacts> inspect(std::string_view path);

// --- writing --------------------------------------------------------------

// Writes all of `bytes`, continuing partial writes; a write that takes
// nothing fails with ERROR_WRITE_FAULT. Returns the system's error code of
// the failed write, so that callers on the fatal path (which must not
// allocate) can drop it without building an IoError.
Result<void, std::uint32_t> write_all(HANDLE file, std::string_view bytes);

// Whether the file now at a target may be replaced: nothing when it may,
// otherwise the error that stops the write (the look's own, or the
// caller's refusal).
using ReplaceCheck = Result<void> (*)(std::string_view target);

// Replaces the file `target` by `bytes` so that it is never seen half
// written: the bytes go to a new temporary file in the target's directory,
// are flushed to the disk, and the temporary file is then moved over the
// target in one step. A move refused with a sharing violation or access
// denied (another program holding the new file or the target for a moment)
// is tried again for about a second. Whatever fails, the target keeps
// either its old content or the whole new one, and the temporary file is
// removed (unless its removal fails too).
//
// `may_replace` is asked before anything is written, and again before each
// retried move, since another program may have put a file there meanwhile:
// its error stops the write there, the temporary file removed, and is
// returned as it is.
//
// The temporary file is named ~veltrix-<process id, 8 hex digits>-<n>.tmp
// and held open without FILE_SHARE_DELETE until it is complete. Before
// one is made, the temporaries in the directory whose process no longer
// runs (left by a launcher ended while it wrote) are removed; those of a
// running process, this one included, are never touched.
Result<void> replace_file(std::string_view target, std::string_view bytes, ReplaceCheck may_replace);

}  // namespace vx::win32
