/*
 * Builds a shell link from the source and writes it to the target, returning the failing step's
 * trace prefix with the rendered error, or an empty report on success.
 */
#include "launcher/create_link.hpp"

#include "core/render.hpp"
#include "launcher/texts.hpp"
#include "mslnk/shell_link.hpp"

namespace vx::launcher {

channel::LinkReport create_link(std::string_view source, std::string_view target) {
  auto link = mslnk::ShellLink::from_target(source);
  if (!link) return {texts::TRACE_FROM_TARGET, render::pretty(mslnk::to_value(link.error()))};
  if (const auto written = link.value().write_file(target); !written) {
    return {texts::TRACE_WRITE_FILE, render::pretty(mslnk::to_value(written.error()))};
  }
  return {};
}

}  // namespace vx::launcher
