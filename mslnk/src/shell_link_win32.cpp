// ShellLink on the file system, through the platform layer: what a target
// is, and writing the shortcut file so that it is never left half-written.

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mslnk/paths.hpp"
#include "mslnk/shell_link.hpp"
#include "mslnk/texts.hpp"
#include "win32/fs.hpp"
#include "win32/wide.hpp"

namespace mslnk {
namespace {

// Nothing when what `target` names now may be replaced by a shortcut:
// nothing at all, an empty file, or a shell link. The bytes looked at are
// those of the file a symbolic link points to; the move then replaces the
// link itself and that file keeps its bytes.
Result<void> check_replaceable(std::string_view target) {
  vx::Result<vx::win32::UniqueFile> file = vx::win32::open_for_reading(target);
  if (!file) {
    const std::optional<std::uint32_t> code = file.error().os_code();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return MSLinkError::from(file.error());
  }
  char head[SHELL_LINK_START_SIZE];
  std::size_t got = 0;
  while (got < sizeof head) {
    vx::Result<std::size_t> n = vx::win32::read_some(file.value().get(), std::span(head + got, sizeof head - got));
    if (!n) return MSLinkError::from(n.error());
    if (n.value() == 0) break;
    got += n.value();
  }
  if (got == 0 || is_shell_link_start(std::string_view(head, got))) return {};
  return MSLinkError::io(std::string(texts::MSG_TARGET_NOT_A_SHORTCUT));
}

}  // namespace

Result<ShellLink> ShellLink::from_target(std::string_view source) {
  // On the text alone, before anything touches the file system: a UNC
  // source must never be opened.
  Result<vx::winpath::DrivePath> accepted = paths::accept_source(source);
  if (!accepted) return std::move(accepted).error();
  vx::Result<vx::win32::FileFacts> facts = vx::win32::inspect(source);
  if (!facts) return MSLinkError::from(facts.error());
  const TargetMetadata metadata{facts.value().is_directory, facts.value().size};
  return from_metadata(accepted.value(), metadata, vx::win32::as_u16(facts.value().final_path));
}

Result<void> ShellLink::write_file(std::string_view target) const {
  // Everything that can be refused is refused before a file exists.
  if (Result<void> accepted = paths::accept_target(target); !accepted) return accepted;
  Result<std::vector<std::uint8_t>> bytes = to_bytes();
  if (!bytes) return std::move(bytes).error();
  if (Result<void> replaceable = check_replaceable(target); !replaceable) return replaceable;
  const std::vector<std::uint8_t>& b = bytes.value();
  vx::Result<void> written =
      vx::win32::replace_file(target, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  if (!written) return MSLinkError::from(written.error());
  return {};
}

}  // namespace mslnk
