// The fault seam of the platform layer. The system calls whose failures the
// launcher must survive (or report) are made through the wrappers in
// vx::win32::sys below, never directly. In the test library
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

#include <cstddef>
#include <cstdint>

namespace vx::win32::fault {

// The operations the seam can make fail, one per wrapped system call.
enum class Op : unsigned char {
  create_file,    // CreateFileW of the shortcut writer's temporary file
  write_file,     // WriteFile (every write_all: files and standard streams)
  flush_file,     // FlushFileBuffers
  move_file,      // MoveFileExW
  send,           // send on the control connection
  recv,           // recv on the control connection
  create_thread,  // CreateThread
  create_timer,   // CreateWaitableTimerExW
  set_timer,      // SetWaitableTimer
  wait_timer,     // WaitForSingleObject on the sleep timer
  sleep,          // Sleep (never fails: counted, so a fallback can be seen)
  wsa_startup,    // WSAStartup
};
inline constexpr std::size_t OP_COUNT = static_cast<std::size_t>(Op::wsa_startup) + 1;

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

}  // namespace vx::win32::fault

namespace vx::win32::sys {

inline HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags, HANDLE templ) {
  if (const auto f = fault::next(fault::Op::create_file); f.error) {
    SetLastError(f.error);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(name, access, share, security, disposition, flags, templ);
}

inline BOOL WriteFile(HANDLE file, const void* bytes, DWORD size, DWORD* written, OVERLAPPED* overlapped) {
  const auto f = fault::next(fault::Op::write_file);
  if (f.error) {
    SetLastError(f.error);
    return FALSE;
  }
  return ::WriteFile(file, bytes, size < f.limit ? size : f.limit, written, overlapped);
}

inline BOOL FlushFileBuffers(HANDLE file) {
  if (const auto f = fault::next(fault::Op::flush_file); f.error) {
    SetLastError(f.error);
    return FALSE;
  }
  return ::FlushFileBuffers(file);
}

inline BOOL MoveFileExW(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (const auto f = fault::next(fault::Op::move_file); f.error) {
    SetLastError(f.error);
    return FALSE;
  }
  return ::MoveFileExW(from, to, flags);
}

inline int send(SOCKET s, const char* bytes, int size, int flags) {
  const auto f = fault::next(fault::Op::send);
  if (f.error) {
    WSASetLastError(static_cast<int>(f.error));
    return SOCKET_ERROR;
  }
  return ::send(s, bytes, static_cast<std::uint32_t>(size) < f.limit ? size : static_cast<int>(f.limit), flags);
}

// A limit of 0 makes the receive report the end of the stream.
inline int recv(SOCKET s, char* buffer, int size, int flags) {
  const auto f = fault::next(fault::Op::recv);
  if (f.error) {
    WSASetLastError(static_cast<int>(f.error));
    return SOCKET_ERROR;
  }
  return ::recv(s, buffer, static_cast<std::uint32_t>(size) < f.limit ? size : static_cast<int>(f.limit), flags);
}

inline HANDLE CreateThread(SECURITY_ATTRIBUTES* security, SIZE_T stack, LPTHREAD_START_ROUTINE start, void* arg,
                           DWORD flags, DWORD* id) {
  if (const auto f = fault::next(fault::Op::create_thread); f.error) {
    SetLastError(f.error);
    return nullptr;
  }
  return ::CreateThread(security, stack, start, arg, flags, id);
}

inline HANDLE CreateWaitableTimerExW(SECURITY_ATTRIBUTES* security, const wchar_t* name, DWORD flags, DWORD access) {
  if (const auto f = fault::next(fault::Op::create_timer); f.error) {
    SetLastError(f.error);
    return nullptr;
  }
  return ::CreateWaitableTimerExW(security, name, flags, access);
}

inline BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE completion,
                             void* arg, BOOL resume) {
  if (const auto f = fault::next(fault::Op::set_timer); f.error) {
    SetLastError(f.error);
    return FALSE;
  }
  return ::SetWaitableTimer(timer, due, period, completion, arg, resume);
}

inline DWORD WaitForSingleObject(HANDLE object, DWORD ms) {
  if (const auto f = fault::next(fault::Op::wait_timer); f.error) {
    SetLastError(f.error);
    return WAIT_FAILED;
  }
  return ::WaitForSingleObject(object, ms);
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

}  // namespace vx::win32::sys
