// The texts of the fatal path: the message forms of fatal errors, and the
// fixed pieces of the report that the one fatal function (win32/diag.hpp)
// and the out-of-memory path write around them. Names as in every module's
// texts: MSG_ a message, FORM_ a fixed piece completed at run time.
#pragma once

#include <string>
#include <string_view>

namespace vx::fatal_text {

// --- messages ------------------------------------------------------------

// A required value was absent.
inline constexpr std::string_view MSG_UNWRAP_NONE = "called `Option::unwrap()` on a `None` value";
inline constexpr std::string_view MSG_UNWRAP_ERR = "called `Result::unwrap()` on an `Err` value";

// message + ": " + detail (the compact rendering of the error).
inline std::string with_detail(std::string_view message, std::string_view detail) {
  std::string out(message);
  out += ": ";
  out += detail;
  return out;
}

// A failed result taken without a message of its own.
inline std::string unwrap_err(std::string_view detail) { return with_detail(MSG_UNWRAP_ERR, detail); }

// --- the report ----------------------------------------------------------
// FORM_THREAD + thread name + FORM_AT + site + FORM_AFTER_SITE + message +
// "\n", then, for the first fatal error of the process only, NOTE.

inline constexpr std::string_view FORM_THREAD = "thread '";
inline constexpr std::string_view THREAD_MAIN = "main";
inline constexpr std::string_view THREAD_UNNAMED = "<unnamed>";
inline constexpr std::string_view FORM_AT = "' panicked at ";
inline constexpr std::string_view FORM_AFTER_SITE = ":\n";
inline constexpr std::string_view NOTE =
    "note: no stack backtrace is recorded; the site above names where the launcher stopped\n";

// A fatal error raised while the same thread writes one: written alone.
inline constexpr std::string_view MSG_FATAL_WHILE_FATAL = "thread panicked while processing panic. aborting.\n";

// A failed allocation: FORM_OOM + requested bytes in decimal + FORM_OOM_END.
inline constexpr std::string_view FORM_OOM = "memory allocation of ";
inline constexpr std::string_view FORM_OOM_END = " bytes failed\n";

}  // namespace vx::fatal_text
