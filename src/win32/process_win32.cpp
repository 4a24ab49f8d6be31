#include "win32/process.hpp"

#include <windows.h>

#include "core/cmdline.hpp"
#include "win32/fault.hpp"
#include "win32/fs.hpp"
#include "win32/sync.hpp"
#include "win32/syserr.hpp"
#include "win32/wide.hpp"

namespace vx::win32 {
namespace {

// Only one thread at a time may hold inheritable duplicates of the standard
// handles: another CreateProcessW with inheritance on would leak them into
// its child.
CriticalSection g_creation_lock;

const wchar_t* wide_ptr(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

}  // namespace

Result<Child> spawn_child(std::string_view program, const std::vector<std::string>& args,
                          std::string_view working_dir) {
  if (auto checked = check_program(program); !checked) return std::move(checked).error();

  // Application name: the program itself, or its extended-length form.
  Result<std::u16string> app_name = application_name(program, [](const std::u16string& p) -> Result<std::u16string> {
    Result<std::wstring> full = full_path(as_wide(p));
    if (!full) return std::move(full).error();
    return as_u16(full.value());
  });
  if (!app_name) return std::move(app_name).error();

  Result<std::u16string> command_line = compose_command_line(program, args);
  if (!command_line) return std::move(command_line).error();

  Result<std::u16string> dir = to_system_text(working_dir);
  if (!dir) return std::move(dir).error();

  ScopedLock lock(g_creation_lock);

  // Inheritable duplicates of whatever standard handles the launcher has;
  // an absent one stays NULL, which is not an error.
  UniqueKernel dup[3];
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    const HANDLE h = sys::GetStdHandle(which[i]);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) continue;
    HANDLE copy = nullptr;
    if (!sys::DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                              DUPLICATE_SAME_ACCESS)) {
      return last_os_error();  // the duplicates made so far close on the way out
    }
    dup[i].reset(copy);
    any = true;
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  static_assert(sizeof(STARTUPINFOW) == 104);
  if (any) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = dup[0].get();
    si.hStdOutput = dup[1].get();
    si.hStdError = dup[2].get();
  }

  PROCESS_INFORMATION pi{};
  const BOOL ok = sys::CreateProcessW(wide_ptr(app_name.value()),
                                      reinterpret_cast<wchar_t*>(command_line.value().data()), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, nullptr, wide_ptr(dir.value()), &si, &pi);
  const DWORD code = ok ? 0 : GetLastError();
  // Error, then output, then input.
  dup[2].reset();
  dup[1].reset();
  dup[0].reset();
  if (!ok) return os_error(code);
  return Child{UniqueKernel(pi.hProcess), UniqueKernel(pi.hThread)};
}

std::optional<std::uint32_t> exit_code_if_ended(HANDLE process) {
  // The wait, not the code, tells whether it has ended: a process may end
  // with STILL_ACTIVE (259) as its code.
  if (sys::WaitForSingleObject(process, 0, fault::Op::wait_process) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!sys::GetExitCodeProcess(process, &code)) return std::nullopt;
  return code;
}

}  // namespace vx::win32
