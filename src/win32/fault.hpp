// The fault seam of the platform layer. Every system call of the layer that
// can fail is made through its wrapper in vx::win32::sys below, never
// directly (those that cannot, such as GetCurrentThreadId or ExitProcess,
// are made as they are). In the test library
// (veltrix_win32_faults, built with VELTRIX_FAULT_INJECTION) each wrapper
// first asks the seam what to do with this call of its operation: go through,
// fail the way the system fails it (the error code set where the caller reads
// it, the failure value returned) without calling the system, or hand the
// system fewer bytes than the caller asked to be sent, received or written.
// In every other build fault::next() is a constant "go through" and each
// wrapper is the system call itself: the program holds no trace of the seam.
//
// Include this header only from the platform layer's .cpp files (and, through
// fault_plan.hpp, from the tests of its fault build): a header of the layer
// that included it would give code built against the two builds of the layer
// two different inline functions under one name.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>

#include <cstddef>
#include <cstdint>

// RtlGenRandom's exported name; <ntsecapi.h> only declares it behind a macro.
extern "C" __declspec(dllimport) BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace vx::win32::fault {

// The operations the seam can make fail, one per wrapped system call (or,
// for CreateFileW, per use: opening what exists, and making a file), in
// the order of their names in VELTRIX_FAULT.
#define VX_FAULT_OPS(X)                                                              \
  X(create_file)        /* CreateFileW making a file (the shortcut's temporary) */ \
  X(open_file)          /* CreateFileW of an existing file (OPEN_EXISTING) */      \
  X(read_file)          /* ReadFile */                                             \
  X(write_file)         /* WriteFile (every write_all: files and streams) */       \
  X(flush_file)         /* FlushFileBuffers */                                     \
  X(move_file)          /* MoveFileExW */                                          \
  X(delete_file)        /* DeleteFileW */                                          \
  X(close_handle)       /* CloseHandle */                                          \
  X(file_information)   /* GetFileInformationByHandle */                          \
  X(file_attribute_tag) /* GetFileInformationByHandleEx */                        \
  X(final_path)         /* GetFinalPathNameByHandleW */                            \
  X(file_type)          /* GetFileType */                                          \
  X(find_first_file)    /* FindFirstFileW */                                       \
  X(find_next_file)     /* FindNextFileW */                                        \
  X(find_close)         /* FindClose */                                            \
  X(open_process)       /* OpenProcess */                                          \
  X(full_path)          /* GetFullPathNameW */                                     \
  X(current_directory)  /* GetCurrentDirectoryW */                                 \
  X(module_file_name)   /* GetModuleFileNameW */                                   \
  X(module_handle)      /* GetModuleHandleW */                                     \
  X(format_message)     /* FormatMessageW */                                       \
  X(std_handle)         /* GetStdHandle */                                         \
  X(console_mode)       /* GetConsoleMode */                                       \
  X(write_console)      /* WriteConsoleW */                                        \
  X(duplicate_handle)   /* DuplicateHandle */                                      \
  X(create_process)     /* CreateProcessW */                                       \
  X(gen_random)         /* BCryptGenRandom */                                      \
  X(rtl_gen_random)     /* RtlGenRandom (SystemFunction036) */                     \
  X(create_thread)      /* CreateThread */                                         \
  X(create_timer)       /* CreateWaitableTimerExW */                               \
  X(set_timer)          /* SetWaitableTimer */                                     \
  X(wait_timer)         /* WaitForSingleObject on the sleep timer */               \
  X(sleep)              /* Sleep (never fails: counted, so a wait can be seen) */  \
  X(wsa_startup)        /* WSAStartup */                                           \
  X(wsa_cleanup)        /* WSACleanup */                                           \
  X(wsa_socket)         /* WSASocketW */                                           \
  X(handle_information) /* SetHandleInformation */                                 \
  X(bind)               /* bind */                                                 \
  X(listen)             /* listen */                                               \
  X(accept)             /* accept */                                               \
  X(close_socket)       /* closesocket */                                          \
  X(send)               /* send on the control connection */                       \
  X(recv)               /* recv on the control connection */                       \
  X(wait_process)       /* WaitForSingleObject on a process */                     \
  X(exit_code)          /* GetExitCodeProcess */                                   \
  X(load_library)       /* LoadLibraryExW (user32.dll for a desktop notice) */     \
  X(message_box)        /* MessageBoxW */

enum class Op : unsigned char {
#define VX_FAULT_OP_ENUM(name) name,
  VX_FAULT_OPS(VX_FAULT_OP_ENUM)
#undef VX_FAULT_OP_ENUM
};
#define VX_FAULT_OP_COUNT(name) +1
inline constexpr std::size_t OP_COUNT = 0 VX_FAULT_OPS(VX_FAULT_OP_COUNT);
#undef VX_FAULT_OP_COUNT

// What happens to one call.
struct Effect {
  std::uint32_t error = 0;           // not 0: the call fails with this code
  std::uint32_t limit = UINT32_MAX;  // the most bytes the system is given

  friend constexpr bool operator==(const Effect&, const Effect&) = default;
};

#ifdef VELTRIX_FAULT_INJECTION
// Counts a call of `op` and gives its effect under the plan armed for `op`.
Effect next(Op op);
#else
constexpr Effect next(Op) { return {}; }
#endif

// The failure of a call that reports it through the thread's last error:
// the code set there, `value` returned.
template <class T>
T failed(const Effect& f, T value) {
  SetLastError(f.error);
  return value;
}

// The same for Windows Sockets, which reports through WSAGetLastError.
template <class T>
T socket_failed(const Effect& f, T value) {
  WSASetLastError(static_cast<int>(f.error));
  return value;
}

// At most `limit` of `size` bytes.
template <class Size>
Size limited(const Effect& f, Size size) {
  return static_cast<std::uint64_t>(size) < f.limit ? size : static_cast<Size>(f.limit);
}

}  // namespace vx::win32::fault

namespace vx::win32::sys {

inline HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags, HANDLE templ) {
  const auto op = disposition == OPEN_EXISTING ? fault::Op::open_file : fault::Op::create_file;
  if (const auto f = fault::next(op); f.error) return fault::failed(f, INVALID_HANDLE_VALUE);
  return ::CreateFileW(name, access, share, security, disposition, flags, templ);
}

inline BOOL ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* read, OVERLAPPED* overlapped) {
  const auto f = fault::next(fault::Op::read_file);
  if (f.error) return fault::failed(f, FALSE);
  return ::ReadFile(file, buffer, fault::limited(f, size), read, overlapped);
}

inline BOOL WriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* overlapped) {
  const auto f = fault::next(fault::Op::write_file);
  if (f.error) return fault::failed(f, FALSE);
  return ::WriteFile(file, bytes, fault::limited(f, size), written, overlapped);
}

inline BOOL FlushFileBuffers(HANDLE file) {
  if (const auto f = fault::next(fault::Op::flush_file); f.error) return fault::failed(f, FALSE);
  return ::FlushFileBuffers(file);
}

inline BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (const auto f = fault::next(fault::Op::move_file); f.error) return fault::failed(f, FALSE);
  return ::MoveFileExW(from, to, flags);
}

inline BOOL DeleteFileW(const wchar_t* name) {
  if (const auto f = fault::next(fault::Op::delete_file); f.error) return fault::failed(f, FALSE);
  return ::DeleteFileW(name);
}

// A close that fails has closed all the same: the system reports at close
// what went wrong before (a write-behind error on a network file), and the
// handle is gone either way. So does the seam's.
inline BOOL CloseHandle(HANDLE h) {
  const auto f = fault::next(fault::Op::close_handle);
  const BOOL closed = ::CloseHandle(h);
  return f.error ? fault::failed(f, FALSE) : closed;
}

inline BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
  if (const auto f = fault::next(fault::Op::file_information); f.error) return fault::failed(f, FALSE);
  return ::GetFileInformationByHandle(file, info);
}

inline BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* info, DWORD size) {
  if (const auto f = fault::next(fault::Op::file_attribute_tag); f.error) return fault::failed(f, FALSE);
  return ::GetFileInformationByHandleEx(file, kind, info, size);
}

inline DWORD GetFinalPathNameByHandleW(HANDLE file, wchar_t* buffer, DWORD size, DWORD flags) {
  if (const auto f = fault::next(fault::Op::final_path); f.error) return fault::failed(f, DWORD{0});
  return ::GetFinalPathNameByHandleW(file, buffer, size, flags);
}

inline DWORD GetFileType(HANDLE file) {
  if (const auto f = fault::next(fault::Op::file_type); f.error) return fault::failed(f, DWORD{FILE_TYPE_UNKNOWN});
  return ::GetFileType(file);
}

inline HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* found) {
  if (const auto f = fault::next(fault::Op::find_first_file); f.error) return fault::failed(f, INVALID_HANDLE_VALUE);
  return ::FindFirstFileW(pattern, found);
}

inline BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) {
  if (const auto f = fault::next(fault::Op::find_next_file); f.error) return fault::failed(f, FALSE);
  return ::FindNextFileW(search, found);
}

// Closed all the same when it fails, as CloseHandle below.
inline BOOL FindClose(HANDLE search) {
  const auto f = fault::next(fault::Op::find_close);
  const BOOL closed = ::FindClose(search);
  return f.error ? fault::failed(f, FALSE) : closed;
}

inline HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid) {
  if (const auto f = fault::next(fault::Op::open_process); f.error) return fault::failed(f, HANDLE{nullptr});
  return ::OpenProcess(access, inherit, pid);
}

inline DWORD GetFullPathNameW(const wchar_t* name, DWORD size, wchar_t* buffer, wchar_t** file_part) {
  if (const auto f = fault::next(fault::Op::full_path); f.error) return fault::failed(f, DWORD{0});
  return ::GetFullPathNameW(name, size, buffer, file_part);
}

inline DWORD GetCurrentDirectoryW(DWORD size, wchar_t* buffer) {
  if (const auto f = fault::next(fault::Op::current_directory); f.error) return fault::failed(f, DWORD{0});
  return ::GetCurrentDirectoryW(size, buffer);
}

inline DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size) {
  if (const auto f = fault::next(fault::Op::module_file_name); f.error) return fault::failed(f, DWORD{0});
  return ::GetModuleFileNameW(module, buffer, size);
}

inline HMODULE GetModuleHandleW(const wchar_t* name) {
  if (const auto f = fault::next(fault::Op::module_handle); f.error) return fault::failed(f, HMODULE{nullptr});
  return ::GetModuleHandleW(name);
}

inline DWORD FormatMessageW(DWORD flags, const void* source, DWORD id, DWORD language, wchar_t* buffer, DWORD size,
                            va_list* args) {
  if (const auto f = fault::next(fault::Op::format_message); f.error) return fault::failed(f, DWORD{0});
  return ::FormatMessageW(flags, source, id, language, buffer, size, args);
}

inline HANDLE GetStdHandle(DWORD which) {
  if (const auto f = fault::next(fault::Op::std_handle); f.error) return fault::failed(f, INVALID_HANDLE_VALUE);
  return ::GetStdHandle(which);
}

inline BOOL GetConsoleMode(HANDLE console, DWORD* mode) {
  if (const auto f = fault::next(fault::Op::console_mode); f.error) return fault::failed(f, FALSE);
  return ::GetConsoleMode(console, mode);
}

inline BOOL WriteConsoleW(HANDLE console, const wchar_t* text, DWORD units, DWORD* written, void* reserved) {
  if (const auto f = fault::next(fault::Op::write_console); f.error) return fault::failed(f, FALSE);
  return ::WriteConsoleW(console, text, units, written, reserved);
}

inline BOOL DuplicateHandle(HANDLE from_process, HANDLE h, HANDLE to_process, HANDLE* copy, DWORD access,
                            BOOL inherit, DWORD options) {
  if (const auto f = fault::next(fault::Op::duplicate_handle); f.error) return fault::failed(f, FALSE);
  return ::DuplicateHandle(from_process, h, to_process, copy, access, inherit, options);
}

inline BOOL CreateProcessW(const wchar_t* application, wchar_t* command_line, SECURITY_ATTRIBUTES* process_security,
                           SECURITY_ATTRIBUTES* thread_security, BOOL inherit, DWORD flags, void* environment,
                           const wchar_t* directory, STARTUPINFOW* startup, PROCESS_INFORMATION* info) {
  if (const auto f = fault::next(fault::Op::create_process); f.error) return fault::failed(f, FALSE);
  return ::CreateProcessW(application, command_line, process_security, thread_security, inherit, flags, environment,
                          directory, startup, info);
}

// The seam's error is the NTSTATUS returned.
inline NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, UCHAR* buffer, ULONG size, ULONG flags) {
  if (const auto f = fault::next(fault::Op::gen_random); f.error) return static_cast<NTSTATUS>(f.error);
  return ::BCryptGenRandom(algorithm, buffer, size, flags);
}

// RtlGenRandom tells only whether it worked.
inline BOOLEAN RtlGenRandom(void* buffer, ULONG size) {
  if (const auto f = fault::next(fault::Op::rtl_gen_random); f.error) return FALSE;
  return ::SystemFunction036(buffer, size);
}

inline HANDLE CreateThread(SECURITY_ATTRIBUTES* security, SIZE_T stack, LPTHREAD_START_ROUTINE start, void* arg,
                           DWORD flags, DWORD* id) {
  if (const auto f = fault::next(fault::Op::create_thread); f.error) return fault::failed(f, HANDLE{nullptr});
  return ::CreateThread(security, stack, start, arg, flags, id);
}

inline HANDLE CreateWaitableTimerExW(SECURITY_ATTRIBUTES* security, const wchar_t* name, DWORD flags, DWORD access) {
  if (const auto f = fault::next(fault::Op::create_timer); f.error) return fault::failed(f, HANDLE{nullptr});
  return ::CreateWaitableTimerExW(security, name, flags, access);
}

inline BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE completion,
                             void* arg, BOOL resume) {
  if (const auto f = fault::next(fault::Op::set_timer); f.error) return fault::failed(f, FALSE);
  return ::SetWaitableTimer(timer, due, period, completion, arg, resume);
}

// Two uses, told apart by the caller: the sleep timer and the runtime's
// process.
inline DWORD WaitForSingleObject(HANDLE object, DWORD ms, fault::Op op = fault::Op::wait_timer) {
  if (const auto f = fault::next(op); f.error) return fault::failed(f, DWORD{WAIT_FAILED});
  return ::WaitForSingleObject(object, ms);
}

inline BOOL GetExitCodeProcess(HANDLE process, DWORD* code) {
  if (const auto f = fault::next(fault::Op::exit_code); f.error) return fault::failed(f, FALSE);
  return ::GetExitCodeProcess(process, code);
}

inline HMODULE LoadLibraryExW(const wchar_t* name, HANDLE reserved, DWORD flags) {
  if (const auto f = fault::next(fault::Op::load_library); f.error) return fault::failed(f, HMODULE{nullptr});
  return ::LoadLibraryExW(name, reserved, flags);
}

// MessageBoxW is not imported (win32/notice_box.hpp): the caller passes the
// function it found in user32.dll.
template <class MessageBoxFn>
int MessageBoxW(MessageBoxFn message_box, HWND owner, const wchar_t* text, const wchar_t* title, UINT type) {
  if (const auto f = fault::next(fault::Op::message_box); f.error) return fault::failed(f, 0);
  return message_box(owner, text, title, type);
}

inline void Sleep(DWORD ms) {
  (void)fault::next(fault::Op::sleep);
  ::Sleep(ms);
}

// WSAStartup returns its error instead of setting it.
inline int WSAStartup(WORD version, WSADATA* data) {
  if (const auto f = fault::next(fault::Op::wsa_startup); f.error) return static_cast<int>(f.error);
  return ::WSAStartup(version, data);
}

inline int WSACleanup() {
  if (const auto f = fault::next(fault::Op::wsa_cleanup); f.error) return fault::socket_failed(f, SOCKET_ERROR);
  return ::WSACleanup();
}

inline SOCKET WSASocketW(int family, int type, int protocol, WSAPROTOCOL_INFOW* info, GROUP group, DWORD flags) {
  if (const auto f = fault::next(fault::Op::wsa_socket); f.error) return fault::socket_failed(f, INVALID_SOCKET);
  return ::WSASocketW(family, type, protocol, info, group, flags);
}

inline BOOL SetHandleInformation(HANDLE h, DWORD mask, DWORD flags) {
  if (const auto f = fault::next(fault::Op::handle_information); f.error) return fault::failed(f, FALSE);
  return ::SetHandleInformation(h, mask, flags);
}

inline int bind(SOCKET s, const sockaddr* address, int size) {
  if (const auto f = fault::next(fault::Op::bind); f.error) return fault::socket_failed(f, SOCKET_ERROR);
  return ::bind(s, address, size);
}

inline int listen(SOCKET s, int backlog) {
  if (const auto f = fault::next(fault::Op::listen); f.error) return fault::socket_failed(f, SOCKET_ERROR);
  return ::listen(s, backlog);
}

inline SOCKET accept(SOCKET s, sockaddr* address, int* size) {
  if (const auto f = fault::next(fault::Op::accept); f.error) return fault::socket_failed(f, INVALID_SOCKET);
  return ::accept(s, address, size);
}

// Closed all the same when it fails, as CloseHandle above.
inline int closesocket(SOCKET s) {
  const auto f = fault::next(fault::Op::close_socket);
  const int closed = ::closesocket(s);
  return f.error ? fault::socket_failed(f, SOCKET_ERROR) : closed;
}

inline int send(SOCKET s, const char* bytes, int size, int flags) {
  const auto f = fault::next(fault::Op::send);
  if (f.error) return fault::socket_failed(f, SOCKET_ERROR);
  return ::send(s, bytes, fault::limited(f, size), flags);
}

// A limit of 0 makes the receive report the end of the stream.
inline int recv(SOCKET s, char* buffer, int size, int flags) {
  const auto f = fault::next(fault::Op::recv);
  if (f.error) return fault::socket_failed(f, SOCKET_ERROR);
  return ::recv(s, buffer, fault::limited(f, size), flags);
}

}  // namespace vx::win32::sys
