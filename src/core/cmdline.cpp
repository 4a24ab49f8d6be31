#include "core/cmdline.hpp"

#include "core/winpath.hpp"

namespace vx {
namespace {

using winpath::PathForm;
using winpath::VERBATIM_PREFIX;
using winpath::VERBATIM_UNC_PREFIX;

// Lengths counting the terminating NUL.
constexpr std::size_t MAX_PATH_UNITS = 260;
using winpath::LONG_PATH_UNITS;

// Every refusal in this file is an InvalidInput error carrying one of the fixed message texts.
IoError invalid_input(std::string_view message) {
  return IoError::with_message(ErrorKind::InvalidInput, std::string(message));
}

}  // namespace

Result<void> check_program(std::string_view program) {
  if (program.empty()) return invalid_input(NO_FILE_NAME);
  if (winpath::is_separator(program.back(), winpath::is_verbatim(program))) return invalid_input(NO_FILE_NAME);
  return {};
}

Result<void> append_argument(std::u16string& command_line, std::u16string_view arg) {
  if (arg.find(u'\0') != std::u16string_view::npos) return invalid_input(NUL_IN_DATA);

  // Only an empty argument, a space or a tab leads to quoting; a lone double quote is escaped but
  // not quoted.
  const bool quoted = arg.empty() || arg.find_first_of(u" \t") != std::u16string_view::npos;
  if (quoted) command_line += u'"';
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
    } else {
      // The run of backslashes was already copied once, so backslashes + 1 more doubles it and
      // escapes the quote: a\"b becomes a\\\"b, which the child reads back as a\"b.
      if (c == u'"') command_line.append(backslashes + 1, u'\\');
      backslashes = 0;
    }
    command_line += c;
  }
  if (quoted) {
    // A trailing run is written a second time so the closing quote is not escaped: "my dir\" comes
    // out as "my dir\\" inside its quotes.
    command_line.append(backslashes, u'\\');
    command_line += u'"';
  }
  return {};
}

Result<std::u16string> compose_command_line(std::string_view program, std::span<const std::string> args) {
  Result<std::u16string> wide_program = to_system_text(program);
  if (!wide_program) return wide_program;
  std::u16string line;
  // Only a capacity guess for the quotes and the arguments; the result does not depend on it.
  line.reserve(wide_program.value().size() + 3 + args.size() * 16);
  line += u'"';
  line += wide_program.value();
  line += u'"';
  for (const std::string& arg : args) {
    Result<std::u16string> a = to_system_text(arg);
    if (!a) return a;
    line += u' ';
    (void)append_argument(line, a.value());  // cannot fail: the NUL was refused above
  }
  return line;
}

Result<std::u16string> application_name(std::string_view program, FullPathFn full_path) {
  Result<std::u16string> wide = to_system_text(program);
  if (!wide) return wide;
  const std::u16string& name = wide.value();
  // n counts the terminating NUL, matching how MAX_PATH_UNITS and LONG_PATH_UNITS are measured.
  const std::size_t n = name.size() + 1;

  const auto unchanged = [&]() -> Result<std::u16string> { return name; };

  // A name of 260 units or more plus NUL is passed through without any rewriting or full_path
  // call.
  if (n > MAX_PATH_UNITS) return unchanged();

  // \\?\X:\rest -> X:\rest, when nothing in it depends on the verbatim form
  // (no '.' or '..' component, no trailing dot or space, no slash): the
  // full path of the plain form is then the plain form itself.
  const PathForm form = winpath::classify(std::u16string_view(name));
  // "\\?\X:" is six units, so index 6 must be a backslash: "\\?\C:\a.exe" yields "C:\a.exe", while
  // "\\?\C:" or "\\?\C:a.exe" falls through unchanged.
  if (form == PathForm::verbatim_drive && name.size() > 6 && name[6] == u'\\') {
    const std::u16string plain = name.substr(VERBATIM_PREFIX.size());
    Result<std::u16string> full = full_path(plain);
    // A full_path failure is returned as the error. A full path that differs from the plain form,
    // for example one that resolves "..", means the prefix mattered, so the verbatim name is kept.
    if (!full || full.value() == plain) return full;
    return unchanged();
  }
  // \\?\UNC\server\share -> \\server\share on the same condition.
  if (form == PathForm::verbatim_unc) {
    // "\\?\UNC\srv\share\a.exe" becomes "\\srv\share\a.exe".
    const std::u16string plain = u"\\\\" + name.substr(VERBATIM_UNC_PREFIX.size());
    Result<std::u16string> full = full_path(plain);
    if (!full || full.value() == plain) return full;
    return unchanged();
  }
  // No plain equivalent is tried for these forms.
  if (form == PathForm::verbatim_other || form == PathForm::nt_object) return unchanged();

  // Short names of these forms are kept as given. Relative names such as "bin\app.exe" or
  // "X:app.exe" go on to full_path.
  if (n < LONG_PATH_UNITS) {
    const bool drive_alone = form == PathForm::drive_relative && name.size() == 2;
    if (drive_alone || form == PathForm::drive_absolute || form == PathForm::unc || form == PathForm::device)
      return unchanged();
  }

  Result<std::u16string> abs = full_path(name);
  if (!abs) return abs;
  // At 247 units plus the NUL the limit of 248 is reached, and the absolute path gets the
  // extended-length prefix.
  if (abs.value().size() + 1 >= LONG_PATH_UNITS) return winpath::extended_length_form(std::move(abs).value());
  return abs;
}

}  // namespace vx
