/*
 * Closes a handle for the owners, keeping the thread's last error.
 */
#include "win32/handle.hpp"

#include "win32/fault.hpp"

namespace vx::win32 {

BOOL close_handle(HANDLE h) {
  const DWORD error = GetLastError();
  const BOOL closed = sys::CloseHandle(h);
  SetLastError(error);
  return closed;
}

}  // namespace vx::win32
