// Creating the Java process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_error.hpp"
#include "core/result.hpp"
#include "win32/handle.hpp"

namespace vx::win32 {

// The handles of a started process, owned by the caller, who closes them.
struct Child {
  UniqueKernel process;
  UniqueKernel thread;
};

// Starts `program` (an absolute path ending in .exe, used without any
// search) with `args` quoted by the Windows rules, in `working_dir`, with
// the launcher's environment and inheritable duplicates of its standard
// handles. Fails with "program path has no file name" or "nul byte found in
// provided data" (InvalidInput) or the system's error; no error leaves a
// handle open (nothing was started).
Result<Child> spawn_child(std::string_view program, const std::vector<std::string>& args,
                        std::string_view working_dir);

// The exit code of the process once it has ended; nothing while it runs,
// and nothing when the system cannot tell (a failed wait or query). Never
// waits.
std::optional<std::uint32_t> exit_code_if_ended(HANDLE process);

}  // namespace vx::win32
