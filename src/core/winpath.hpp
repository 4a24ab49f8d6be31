// Windows path texts, taken apart without touching the file system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::winpath {

// Backslash and slash both separate components. Works for UTF-8 bytes and
// UTF-16 units alike.
constexpr bool is_separator(char32_t c) { return c == U'\\' || c == U'/'; }

// The separator rule of one path: `verbatim` tells whether the path starts
// with \\?\ (is_verbatim below), after which the system takes it literally
// and only the backslash separates; otherwise the slash does too. Every
// walk over the components of a path goes by this rule.
template <class Char>
constexpr bool is_separator(Char c, bool verbatim) {
  return c == Char('\\') || (!verbatim && is_separator(c));
}

// An ASCII letter, the only kind a drive is named by.
constexpr bool is_drive_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// The prefixes of the system's own path forms, in the UTF-16 that the
// system is handed: verbatim \\?\ (and its UNC form \\?\UNC\), device \\.\,
// and the object manager's \??\.
inline constexpr std::u16string_view VERBATIM_PREFIX = u"\\\\?\\";
inline constexpr std::u16string_view VERBATIM_UNC_PREFIX = u"\\\\?\\UNC\\";
inline constexpr std::u16string_view DEVICE_PREFIX = u"\\\\.\\";
inline constexpr std::u16string_view NT_OBJECT_PREFIX = u"\\??\\";

// True when the path starts with the verbatim (extended-length) prefix
// \\?\, after which the system takes the path literally: no slash is a
// separator, no "." or ".." component is resolved. For UTF-8 bytes and
// UTF-16 units alike.
template <class Char>
constexpr bool is_verbatim(std::basic_string_view<Char> p) {
  return p.size() >= 4 && p[0] == Char('\\') && p[1] == Char('\\') && p[2] == Char('?') && p[3] == Char('\\');
}
constexpr bool is_verbatim(std::string_view p) { return is_verbatim<char>(p); }

// The form of a path text, told apart as the system does before it looks at
// any name in it. Where a form is spelt with backslashes alone (\\?\, \??\,
// \\?\UNC\) only backslashes make it; elsewhere a slash separates too.
enum class PathForm : unsigned char {
  relative,        // b.txt, a\b.txt, .\b, "": against the current directory
  drive_relative,  // C:, C:b.txt: against that drive's current directory
  drive_absolute,  // C:\a, c:/a
  rooted,          // \a, /a: against the root of the current drive
  unc,             // \\server\share\a, //server/share
  device,          // \\.\name, //./name, //?/name, \\?: the device namespace,
                   // its names still normalised
  verbatim_drive,  // \\?\C:\a: a drive path taken literally
  verbatim_unc,    // \\?\UNC\server\share\a (UNC in any case): a UNC path taken literally
  verbatim_other,  // \\?\ and anything else (\\?\Volume{...}\, \\?\GLOBALROOT\...)
  nt_object,       // \??\name: the object manager's own namespace
};

// The form of a path text of UTF-8 bytes or UTF-16 units (defined for char
// and char16_t).
template <class Char>
PathForm classify(std::basic_string_view<Char> p);
extern template PathForm classify<char>(std::string_view);
extern template PathForm classify<char16_t>(std::u16string_view);
inline PathForm classify(std::string_view p) { return classify<char>(p); }

// The parent of a path text: the text before its last component, without
// the separators (and "." components) in front of that component, except
// that the root separator stays when nothing but the root would remain.
// Backslash and slash both separate, except after a \\?\ prefix, where only
// the backslash does. Returns nothing for a path without a last component:
// a bare root, a bare drive "C:", a share root "\\server\share\".
//   C:\a\b.txt -> C:\a      C:\b.txt -> "C:\"     C:/a/b.txt -> C:/a
//   a\b.txt    -> a         b.txt    -> ""        \\?\C:\x   -> "\\?\C:\"
std::optional<std::string_view> parent(std::string_view path);

// The names of `path` from offset `from` on, in order: the texts between
// separators (backslash or slash; the backslash alone after \\?\), without
// the empty ones (doubled or trailing separators) and ".", while ".." is a
// name like any other.
//   C:\a\\.\b\ from 3 -> a, b       C:/x/../y from 3 -> x, .., y
std::vector<std::string_view> names(std::string_view path, std::size_t from = 0);

// An absolute path with a drive letter, taken apart once for all who need
// its parts.
struct DrivePath {
  std::string_view text;                  // the whole path, as written
  char drive;                             // its first byte, as typed
  std::optional<std::string_view> parent; // parent(text)
  std::vector<std::string_view> names;    // names(text, 3): below the root
};

// The parts of a path that starts with a drive letter, a colon and a
// separator (C:\..., c:/...); nothing for any other path.
std::optional<DrivePath> parse_drive_path(std::string_view path);

// Length of the prefix that names a drive, share or device: "C:",
// "\\server\share", "\\?\C:", "\\?\UNC\server\share", "\\?\name",
// "\\.\name", "\??\name"; 0 for a path without one.
std::size_t prefix_length(std::string_view path);

// The text of `path` up to and including its last separator ("C:\d\" for
// C:\d\x.lnk; after \\?\ only a backslash separates), or its drive ("C:"
// for C:x.lnk), or empty for a bare name: prepended to a bare file name it
// names a file in the same directory.
std::string_view directory_prefix(std::string_view path);

// MAX_PATH is 260 units, but some calls already fail from 248 on (the room
// a directory needs for an 8.3 name): from this length, counting the NUL,
// a path is given the extended-length form.
inline constexpr std::size_t LONG_PATH_UNITS = 248;

// The extended-length form of a full path (its separators backslashes, as
// the system's full path has them), chosen by its form: a drive path gets
// \\?\ in front, \\.\rest becomes \\?\rest, \\server\rest becomes
// \\?\UNC\server\rest; a path already prefixed (\\?\ or \??\), or of another
// form, stays.
std::u16string extended_length_form(std::u16string absolute);

// True for the console and port names the system maps to devices in any
// directory: "C:\x\nul.txt" opens the null device, "C:\x\com1" a serial
// port. The name (one path component, UTF-8) counts up to its first dot or
// colon, trailing spaces dropped, any case. The port number is a digit 1 to
// 9 or one of the superscripts the system takes for one: COM¹ (U+00B9),
// COM² and COM³ (U+00B2, U+00B3).
bool is_reserved_device_name(std::string_view name);

// True for a UNC path, or its \\?\UNC\ form, on the share through which
// the system reaches named pipes or mailslots on a host: \\host\pipe\x,
// //host/PIPE/x, \\?\UNC\host\mailslot\x (the share's name in any case,
// trailing dots and spaces dropped). Opening one reaches a pipe's server,
// not a file.
bool is_pipe_or_mailslot(std::string_view path);

// The last component of a final path as the system reports it (backslash
// separated, any prefix), as UTF-8; nothing when it is empty or holds an
// unpaired surrogate, which no UTF-8 text can carry.
std::optional<std::string> final_name(std::u16string_view final_path);

}  // namespace vx::winpath
