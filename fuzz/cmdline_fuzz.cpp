// Command-line composition (core/cmdline.hpp) read back by an independent
// implementation of the C runtime's splitting rules: whatever the argument
// texts, the child must get back exactly the texts it was given.
//
// The input gives a program and a list of arguments, once as UTF-8 texts
// through compose_command_line and once as raw UTF-16 units (unpaired
// surrogates and all) through append_argument. Properties:
//   - a text holding a NUL is refused with "nul byte found in provided data"
//     (kind InvalidInput), and nothing else is refused;
//   - split by the C runtime's rules, the line gives the program as argv[0]
//     and then each argument, unit for unit (for UTF-8 input, the UTF-16
//     the system is handed: exactly the text when it is valid UTF-8).
// A program holding a double quote is not read back: the program part is
// never escaped, and no Windows file name can hold that character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/cmdline.hpp"
#include "core/text.hpp"
#include "unicode_reference.hpp"

namespace {

constexpr bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// How the Microsoft C runtime splits its command line into argv:
//   - argv[0], the program name, runs to the first space or tab outside
//     double quotes; the quotes are dropped and backslashes are plain
//     characters;
//   - the other arguments are separated by spaces and tabs outside double
//     quotes;
//   - 2N backslashes followed by a double quote give N backslashes, and the
//     quote opens or closes a quoted part; 2N + 1 backslashes followed by a
//     double quote give N backslashes and a literal double quote;
//   - inside a quoted part, two double quotes give one literal double quote
//     and the part goes on;
//   - backslashes not followed by a double quote are plain characters.
std::vector<std::u16string> crt_split(std::u16string_view line) {
  std::vector<std::u16string> argv;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) -> char16_t { return k < line.size() ? line[k] : u'\0'; };

  std::u16string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    if (line[i] == u'"') {
      quoted = !quoted;
    } else if (!quoted && is_blank(line[i])) {
      break;
    } else {
      program += line[i];
    }
  }
  argv.push_back(program);

  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    std::u16string arg;
    quoted = false;
    for (;;) {
      std::size_t backslashes = 0;
      while (at(i) == u'\\') ++backslashes, ++i;
      if (at(i) == u'"' && i < line.size()) {
        arg.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          arg += u'"';
        } else if (quoted && at(i + 1) == u'"' && i + 1 < line.size()) {
          arg += u'"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
        continue;
      }
      arg.append(backslashes, u'\\');
      if (i == line.size() || (!quoted && is_blank(line[i]))) break;
      arg += line[i++];
    }
    argv.push_back(std::move(arg));
  }
  return argv;
}

bool holds_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

void check_composed(const std::string& program, const std::vector<std::string>& args) {
  const vx::Result<std::u16string> line = vx::compose_command_line(program, args);
  bool nul = holds_nul(program);
  for (const std::string& a : args) nul = nul || holds_nul(a);
  FUZZ_CHECK_EQ(line.ok(), !nul);
  if (!line) {
    FUZZ_CHECK(line.error().kind() == vx::ErrorKind::InvalidInput);
    FUZZ_CHECK_EQ(vx::text(line.error()), std::string(vx::NUL_IN_DATA));
    return;
  }
  if (program.find('"') != std::string::npos) return;

  std::vector<std::u16string> expected = {fuzz::ref::utf16(fuzz::ref::scalars(program))};
  for (const std::string& a : args) expected.push_back(fuzz::ref::utf16(fuzz::ref::scalars(a)));
  const std::vector<std::u16string> argv = crt_split(line.value());
  FUZZ_CHECK_EQ(argv, expected);
  // Valid UTF-8 comes back as the very same text.
  for (std::size_t k = 0; k < args.size(); ++k)
    if (fuzz::ref::is_valid_utf8(args[k])) FUZZ_CHECK_EQ(vx::utf16_to_utf8(argv[k + 1]), args[k]);
}

void check_appended(const std::vector<std::u16string>& args) {
  std::u16string line = u"\"C:\\Program Files\\Flow\\runtime\\bin\\javaw.exe\"";
  std::vector<std::u16string> expected = {u"C:\\Program Files\\Flow\\runtime\\bin\\javaw.exe"};
  for (const std::u16string& a : args) {
    const std::u16string before = line;
    line += u' ';
    const vx::Result<void> r = vx::append_argument(line, a);
    const bool nul = a.find(u'\0') != std::u16string::npos;
    FUZZ_CHECK_EQ(r.ok(), !nul);
    if (!r) {
      FUZZ_CHECK_EQ(line, before + u' ');  // nothing appended
      line = before;
      continue;
    }
    expected.push_back(a);
  }
  FUZZ_CHECK_EQ(crt_split(line), expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string program = in.ConsumeRandomLengthString(80);
  std::vector<std::string> args;
  while (in.remaining_bytes() > 0 && args.size() < 8) args.push_back(in.ConsumeRandomLengthString(64));
  check_composed(program, args);

  // The same bytes once more, as UTF-16 units.
  std::vector<std::u16string> wide;
  for (const std::string& a : args) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(a[i]) | static_cast<unsigned char>(a[i + 1]) << 8);
    wide.push_back(units);
  }
  check_appended(wide);

  const vx::Result<std::u16string> sys = vx::to_system_text(program, vx::NUL_IN_PATH);
  FUZZ_CHECK_EQ(sys.ok(), !holds_nul(program));
  if (sys) FUZZ_CHECK_EQ(sys.value(), vx::utf8_to_utf16(program));
  else FUZZ_CHECK_EQ(vx::text(sys.error()), std::string(vx::NUL_IN_PATH));
  return 0;
}
