/*
 * Sorts path texts by their form with core/winpath and maps each form a shortcut cannot use to a
 * fixed text. accept_source wraps that text in a refusal or returns the parsed drive path;
 * target_refusal returns the text, or an empty view when the target may be written.
 */
#include "mslnk/paths.hpp"

#include "core/winpath.hpp"
#include "mslnk/texts.hpp"

namespace mslnk::paths {
using vx::winpath::PathForm;

Result<vx::winpath::DrivePath> accept_source(std::string_view s) {
  switch (vx::winpath::classify(s)) {
    case PathForm::unc:
      return MSLinkError::refusal(texts::MSG_UNC_PATH);
    case PathForm::device:
    case PathForm::verbatim_drive:
    case PathForm::verbatim_unc:
    case PathForm::verbatim_other:
    case PathForm::nt_object:
      return MSLinkError::refusal(texts::MSG_DEVICE_PATH);
    case PathForm::rooted:
      // A rooted text that still has a parent gets the missing-drive refusal; one with no parent
      // gets the no-parent refusal instead.
      return MSLinkError::refusal(vx::winpath::parent(s) ? texts::MSG_ROOTED_WITHOUT_DRIVE : texts::MSG_NO_PARENT);
    case PathForm::drive_relative:  // "C:" alone is a bare drive
      return MSLinkError::refusal(s.size() == 2 ? texts::MSG_NO_PARENT : texts::MSG_DRIVE_RELATIVE_PATH);
    case PathForm::relative:
      return MSLinkError::refusal(texts::MSG_RELATIVE_PATH);
    case PathForm::drive_absolute:
      break;
  }
  // classify reported drive_absolute, so the parse is expected to succeed and is dereferenced
  // without a check.
  std::optional<vx::winpath::DrivePath> path = vx::winpath::parse_drive_path(s);
  // A drive root has no parent or no names and is refused the same way as a bare drive.
  if (!path->parent || path->names.empty()) return MSLinkError::refusal(texts::MSG_NO_PARENT);
  if (vx::winpath::is_reserved_device_name(path->names.back())) return MSLinkError::refusal(texts::MSG_RESERVED_NAME);
  return std::move(*path);
}

std::string_view target_refusal(std::string_view t) {
  switch (vx::winpath::classify(t)) {
    case PathForm::relative:
      return texts::MSG_TARGET_RELATIVE_PATH;
    case PathForm::drive_relative:
      return texts::MSG_TARGET_DRIVE_RELATIVE_PATH;
    case PathForm::rooted:
      return texts::MSG_TARGET_ROOTED_WITHOUT_DRIVE;
    case PathForm::device:
    case PathForm::verbatim_other:
    case PathForm::nt_object:
      return texts::MSG_TARGET_DEVICE_PATH;
    case PathForm::unc:
    case PathForm::verbatim_unc:
      // UNC and verbatim UNC targets are refused only for a pipe or mailslot; any other host path
      // goes on to the reserved-name check.
      if (vx::winpath::is_pipe_or_mailslot(t)) return texts::MSG_TARGET_PIPE;
      break;
    case PathForm::drive_absolute:
    case PathForm::verbatim_drive:
      break;
  }
  // Names are split after the text's prefix, so only path names are tested; a text with no names
  // passes.
  const std::vector<std::string_view> names = vx::winpath::names(t, vx::winpath::prefix_length(t));
  if (!names.empty() && vx::winpath::is_reserved_device_name(names.back())) return texts::MSG_TARGET_RESERVED_NAME;
  return {};
}

}  // namespace mslnk::paths
