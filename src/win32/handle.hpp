// Move-only owners of system resources, one type per kind, WIL-style: each
// kind names the value its creating functions return on failure (the empty
// value, never closed) and the one function that closes it. CreateFileW
// returns INVALID_HANDLE_VALUE, processes, threads and timers come back
// NULL; a socket is closed by closesocket (win32/socket.hpp).
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

namespace vx::win32 {

// Owns one T, closed by Close(value) unless it is the empty value; Close
// leaves the thread's last error as it found it. Empty is either a constant
// of T or, where T's empty value is no constant expression
// (INVALID_HANDLE_VALUE is a cast), a function returning it. Another kind is
// one line: using UniqueSocket = UniqueResource<SOCKET, &close_socket, INVALID_SOCKET>;
template <class T, auto Close, auto Empty>
class UniqueResource {
 public:
  static T empty() {
    if constexpr (std::is_invocable_v<decltype(Empty)>)
      return Empty();
    else
      return static_cast<T>(Empty);
  }

  UniqueResource() = default;
  explicit UniqueResource(T value) : value_(value) {}
  UniqueResource(UniqueResource&& o) noexcept : value_(o.release()) {}
  UniqueResource& operator=(UniqueResource&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != empty(); }
  // Gives up ownership without closing.
  [[nodiscard]] T release() { return std::exchange(value_, empty()); }
  // Closes the value held, if any, and takes `value`. The thread's last
  // error is the same after as before, since Close keeps it (see the close
  // functions below): an owner released on a failure path must not replace
  // the code its caller is about to read.
  void reset(T value = empty()) {
    if (value_ != empty()) Close(value_);
    value_ = value;
  }

 private:
  T value_ = empty();
};

inline HANDLE invalid_handle_value() { return INVALID_HANDLE_VALUE; }

// The owners' close function: CloseHandle through the platform layer (its
// fault seam), the thread's last error saved before the call and restored
// after it, whatever the close did.
BOOL close_handle(HANDLE h);

// CreateFileW.
using UniqueFile = UniqueResource<HANDLE, &close_handle, &invalid_handle_value>;
// Processes, threads, timers, duplicated handles.
using UniqueKernel = UniqueResource<HANDLE, &close_handle, nullptr>;

}  // namespace vx::win32
