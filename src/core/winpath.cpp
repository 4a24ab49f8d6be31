#include "core/winpath.hpp"

namespace vx::winpath {
namespace {

// End of the component starting at `from` (the next separator or the end).
std::size_t component_end(std::string_view p, std::size_t from, bool verbatim) {
  while (from < p.size() && !is_separator(p[from], verbatim)) ++from;
  return from;
}

// Uses the one-argument is_separator, so a slash counts here even in a verbatim path; an offset
// past the end gives false, so callers may probe beyond short texts.
template <class Char>
bool separator_at(std::basic_string_view<Char> p, std::size_t at) {
  return at < p.size() && is_separator(static_cast<char32_t>(p[at]));
}

// "X:" at `at`: the one test for a drive.
template <class Char>
bool drive_at(std::basic_string_view<Char> p, std::size_t at) {
  // The size is checked first, so p[at + 1] is in range; "1:" or a lone "C" is no drive.
  return p.size() >= at + 2 && is_drive_letter(static_cast<char32_t>(p[at])) && p[at + 1] == Char(':');
}

}  // namespace

template <class Char>
PathForm classify(std::basic_string_view<Char> p) {
  if (is_verbatim(p)) {
    if (drive_at(p, 4)) return PathForm::verbatim_drive;
    // The system reads UNC after \\?\ in any case: \\?\unc\server\share
    // is the share, not a device.
    const auto is = [&](std::size_t at, char lower) { return (p[at] | Char(0x20)) == Char(lower); };
    if (p.size() >= 8 && is(4, 'u') && is(5, 'n') && is(6, 'c') && p[7] == Char('\\')) return PathForm::verbatim_unc;
    return PathForm::verbatim_other;
  }
  if (separator_at(p, 0) && separator_at(p, 1)) {
    const bool dot_or_query = p.size() >= 3 && (p[2] == Char('.') || p[2] == Char('?'));
    // "\\.", "\\.\x" and "//?/x" are devices; "\\.x" and "\\server" are UNC, since the dot or
    // query must stand alone as a component.
    return dot_or_query && (p.size() == 3 || separator_at(p, 3)) ? PathForm::device : PathForm::unc;
  }
  if (p.size() >= 4 && p[0] == Char('\\') && p[1] == Char('?') && p[2] == Char('?') && p[3] == Char('\\'))
    return PathForm::nt_object;
  if (separator_at(p, 0)) return PathForm::rooted;
  if (drive_at(p, 0)) return separator_at(p, 2) ? PathForm::drive_absolute : PathForm::drive_relative;
  return PathForm::relative;
}

// Explicit instantiations matching the extern declarations in the header, so the two supported
// character types link against this one definition.
template PathForm classify<char>(std::string_view);
template PathForm classify<char16_t>(std::u16string_view);

std::size_t prefix_length(std::string_view p) {
  switch (classify(p)) {
    case PathForm::drive_relative:
    case PathForm::drive_absolute:
      return 2;
    case PathForm::verbatim_drive:
      return 6;
    case PathForm::verbatim_unc: {  // \\?\UNC\server\share
      // \\?\UNC\srv\sh\a: the server runs from 8 to 11 and the share from 12 to 14, giving 14;
      // with no separator after the server, the prefix ends at the server.
      std::size_t end = component_end(p, 8, true);
      if (end < p.size()) end = component_end(p, end + 1, true);
      return end;
    }
    case PathForm::verbatim_other:  // \\?\name
    case PathForm::nt_object:       // \??\name
      return component_end(p, 4, true);
    case PathForm::device:  // \\.\name, or \\. alone
      // Starting at 4 skips \\.\; for "\\." alone the start is clamped to its size 3, giving 3.
      return component_end(p, p.size() < 4 ? p.size() : 4, false);
    case PathForm::unc: {  // \\server\share
      // \\srv\sh\a: the server runs from 2 to 5 and the share from 6 to 8, giving 8.
      std::size_t end = component_end(p, 2, false);
      if (end < p.size()) end = component_end(p, end + 1, false);
      return end;
    }
    case PathForm::rooted:
    case PathForm::relative:
      return 0;
  }
  return 0;
}

std::optional<std::string_view> parent(std::string_view p) {
  const bool verbatim = is_verbatim(p);
  const std::size_t prefix = prefix_length(p);
  std::size_t root = prefix;
  // The root takes at most one separator after the prefix: "C:\" gives root 3, "C:" gives root 2.
  if (root < p.size() && is_separator(p[root], verbatim)) ++root;

  // Drops trailing separators and "." components, never into the root.
  const auto trim = [&](std::size_t end) {
    while (end > root) {
      if (is_separator(p[end - 1], verbatim)) {
        --end;
      } else if (!verbatim && p[end - 1] == '.' && (end - 1 == root || is_separator(p[end - 2], false))) {
        --end;
      } else {
        break;
      }
    }
    return end;
  };

  const std::size_t end = trim(p.size());
  // e.g. "C:", "C:\" or "\\srv\sh\"; "." components after the root are trimmed first, so "C:\."
  // also gives nothing.
  if (end == root) return std::nullopt;  // nothing but a prefix and a root
  std::size_t start = end;
  while (start > root && !is_separator(p[start - 1], verbatim)) --start;
  // Trimming the start as well drops the separators and "." components in front of the last one:
  // a\.\b gives start 4, and trim(4) ends at 1, so the result is "a"; for C:\b.txt, trim(3) stays
  // at 3, keeping "C:\".
  return p.substr(0, trim(start));
}

std::u16string extended_length_form(std::u16string abs) {
  switch (classify(std::u16string_view(abs))) {
    case PathForm::drive_absolute:  // C:\rest -> \\?\C:\rest
      abs.insert(0, VERBATIM_PREFIX);
      break;
    case PathForm::device:  // \\.\rest -> \\?\rest
      // Only index 2 changes ('.' to '?'); a bare "\\." is shorter than the device prefix and is
      // left as it is.
      if (abs.size() >= DEVICE_PREFIX.size()) abs[2] = u'?';
      break;
    case PathForm::unc:  // \\server\rest -> \\?\UNC\server\rest
      // The two leading separators are replaced, so \\srv\sh becomes \\?\UNC\srv\sh.
      abs.replace(0, 2, VERBATIM_UNC_PREFIX);
      break;
    default:
      break;
  }
  return abs;
}

}  // namespace vx::winpath
