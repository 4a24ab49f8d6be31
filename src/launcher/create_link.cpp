#include "launcher/create_link.hpp"

#include "core/render.hpp"
#include "launcher/texts.hpp"
#include "mslnk/shell_link.hpp"
#include "win32/diag.hpp"

namespace vx::launcher {

void create_link(std::string_view source, std::string_view target) {
  auto link = mslnk::ShellLink::from_target(source);
  if (!link) {
    win32::diag::trace(texts::TRACE_FROM_TARGET, render::pretty(mslnk::to_value(link.error())));
    return;
  }
  if (const auto written = link.value().write_file(target); !written) {
    win32::diag::trace(texts::TRACE_WRITE_FILE, render::pretty(mslnk::to_value(written.error())));
    return;
  }
  win32::diag::notice(win32::diag::Stream::out, texts::NOTICE_CREATED);
}

}  // namespace vx::launcher
