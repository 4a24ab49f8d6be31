// Process entry: no console, no window, no command-line arguments read.
#include <windows.h>

#include "core/channel/texts.hpp"
#include "launcher/build_config.hpp"
#include "launcher/launch.hpp"
#include "launcher/notice_texts.hpp"
#include "launcher/texts.hpp"
#include "win32/diag.hpp"

namespace {

// The desktop notice's sentence for a fatal error: the archive or the
// runtime that cannot be read or started has its own.
std::string_view fatal_sentence(std::string_view site) {
  namespace texts = vx::launcher::texts;
  for (std::string_view cannot_read : {texts::SITE_OPEN_ARCHIVE, texts::SITE_READ_ARCHIVE, texts::SITE_RUN_JVM}) {
    if (site == cannot_read) return vx::launcher::notice_texts::BOX_CANNOT_READ;
  }
  return vx::launcher::notice_texts::BOX_FATAL;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (vx::launcher::desktop_notices_on()) vx::win32::diag::enable_desktop_notices(&fatal_sentence);
  vx::win32::diag::set_main_thread();
  vx::launcher::main_body();
  // Returning from the main body is the orderly exit with status 0. It
  // returns only when the token was wrong: the desktop notice of that end
  // goes with it, the notice's line without its line feed.
  constexpr std::string_view refused = vx::channel::texts::NOTICE_INCORRECT_TOKEN;
  vx::win32::diag::exit_process(0, vx::launcher::notice_texts::BOX_INCORRECT_TOKEN,
                                refused.substr(0, refused.size() - 1));
}
