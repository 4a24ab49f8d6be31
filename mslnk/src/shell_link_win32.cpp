// ShellLink on the file system, through the platform layer: what a target
// is, and writing the shortcut file so that it is never left half-written.

#include <string>
#include <vector>

#include "mslnk/paths.hpp"
#include "mslnk/shell_link.hpp"
#include "mslnk/texts.hpp"
#include "win32/fs.hpp"
#include "win32/wide.hpp"

namespace mslnk {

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

namespace {

// Whether the file now at `target` may be replaced: nothing, an empty file
// or a shell link may be. A refusal is an error with one of the MSG_TARGET_
// texts as its message, which MSLinkError::from makes the refusal's own
// MSLinkError. The bytes looked at are those of the file a symbolic link
// points to; the move then replaces the link itself, and that file keeps
// its bytes.
vx::Result<void> may_replace(std::string_view target) {
  const auto refusal = [](std::string_view why) {
    return vx::IoError::with_message(vx::ErrorKind::AlreadyExists, std::string(why));
  };
  char head[SHELL_LINK_START_SIZE];
  vx::Result<vx::win32::FileStart> start = vx::win32::read_start(target, head);
  if (!start) return std::move(start).error();
  if (start.value().not_a_file) return refusal(texts::MSG_TARGET_NOT_A_FILE);
  if (start.value().size != 0 && !is_shell_link_start(std::string_view(head, start.value().size)))
    return refusal(texts::MSG_TARGET_NOT_A_SHORTCUT);
  return {};
}

}  // namespace

Result<void> ShellLink::write_file(std::string_view target) const {
  // Everything that can be refused is refused before a file exists.
  std::string_view refused = paths::target_refusal(target);
  if (!refused.empty()) return MSLinkError::refusal(refused);
  Result<std::vector<std::uint8_t>> bytes = to_bytes();
  if (!bytes) return std::move(bytes).error();
  const std::vector<std::uint8_t>& b = bytes.value();
  vx::Result<void> written = vx::win32::replace_file(
      target, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), may_replace);
  if (!written) return MSLinkError::from(written.error());
  return {};
}

}  // namespace mslnk
