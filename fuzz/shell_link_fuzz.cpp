// Shortcut bytes from arbitrary path texts (mslnk: the link target ID list,
// ShellLink::from_metadata and to_bytes), read back by the format reader
// written for the tests (lnk_reader.hpp).
//
// Three ways in, chosen by the input:
//   - from_metadata for a file or a directory, with the size and final path
//     the platform would report;
//   - LinkTargetIDList::from_path on its own, for any text, the last name a
//     file or a directory;
//   - a description put together through the setters, with any flags,
//     header values and strings, then to_bytes.
// Properties: each is refused exactly when the path or description cannot
// be written (kind "io", with the refusal for that reason), and otherwise
// gives bytes whose size fields agree with the byte string and which the
// reader parses back to the same path: the drive item carries the source's
// first byte, the file entry items carry the source's names after the ID
// list's rules (both separators, empty and "." names skipped, ".." kept),
// directories first and the file last (a directory too when the shortcut is
// to a directory); and the header values and strings
// are the ones the description holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "lnk_reader.hpp"
#include "mslnk/link_target.hpp"
#include "mslnk/shell_link.hpp"
#include "mslnk/texts.hpp"
#include "unicode_reference.hpp"

namespace {

namespace ref = fuzz::ref;
namespace lnk = fuzz::lnk;
namespace texts = mslnk::texts;

std::u16string wide(std::string_view utf8) { return ref::utf16(ref::scalars(utf8)); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The source taken apart independently of the code's path rules.
struct Source {
  bool drive_form = false;  // a letter, a colon, a separator
  struct Name {
    std::string text;
    std::size_t end;  // offset just past it in the source
  };
  std::vector<Name> names;  // below the root: no empty or "." names
};

Source take_apart(std::string_view s) {
  Source src;
  const char d = s.empty() ? 0 : s[0];
  src.drive_form = s.size() >= 3 && ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && s[1] == ':' && is_separator(s[2]);
  if (!src.drive_form) return src;
  std::size_t begin = 3;
  for (std::size_t i = 3; i <= s.size(); ++i) {
    if (i < s.size() && !is_separator(s[i])) continue;
    const std::string_view name = s.substr(begin, i - begin);
    if (!name.empty() && name != ".") src.names.push_back({std::string(name), i});
    begin = i + 1;
  }
  return src;
}

// The console and port names that Windows maps to devices: up to the first
// dot or colon, trailing spaces dropped, in any letter case; a port's number
// is a digit 1 to 9 or a superscript one, two or three.
bool is_reserved(std::string_view name) {
  std::string base(name.substr(0, name.find_first_of(".:")));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const char* fixed : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == fixed) return true;
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
  const std::string number = base.substr(3);
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xc2\xb9" || number == "\xc2\xb2" ||
         number == "\xc2\xb3";
}

// Whether the items for these names fit the 16-bit sizes of an item and of
// the list: 14 fixed bytes, the primary name (ASCII: bytes and a NUL;
// otherwise UTF-16 and a NUL unit), and an extension of 2u + 26 bytes.
bool fits(const std::vector<Source::Name>& names) {
  std::size_t total = 2 + 20 + 25;
  for (const Source::Name& n : names) {
    bool ascii = true;
    for (const char c : n.text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const std::size_t u = wide(n.text).size();
    const std::size_t item = 14 + (ascii ? n.text.size() + 1 : 2 * u + 2) + 2 * u + 26;
    if (item > 0xFFFF) return false;
    total += item;
  }
  return total <= 0xFFFF;
}

bool holds_nul(const std::vector<Source::Name>& names) {
  for (const Source::Name& n : names)
    if (n.text.find('\0') != std::string::npos) return true;
  return false;
}

std::string show_kinds(const std::vector<lnk::ItemKind>& kinds) {
  std::string s;
  for (const lnk::ItemKind k : kinds) s += "RDdf"[static_cast<int>(k)];
  return s;
}

// The list read back names the source: its first byte, its names, and
// directory items for all but the last, which is a file item unless the
// whole path is a directory.
void check_names_the_source(const lnk::IdList& list, std::string_view source, const Source& src, bool last_is_directory) {
  FUZZ_CHECK_EQ(list.drive, static_cast<std::uint8_t>(source[0]));
  std::vector<std::u16string> expected;
  std::string kinds = "RD";
  for (const Source::Name& n : src.names) {
    expected.push_back(wide(n.text));
    kinds += 'd';
  }
  if (!last_is_directory) kinds.back() = 'f';
  FUZZ_CHECK_EQ(list.names, expected);
  FUZZ_CHECK_EQ(show_kinds(list.kinds), kinds);
}

lnk::Link read_back(const std::vector<std::uint8_t>& bytes) {
  lnk::Read<lnk::Link> read = lnk::Reader(bytes).link();
  if (!read.value) fuzz::fail(__FILE__, __LINE__, "the reader takes the bytes", read.error);
  return std::move(*read.value);
}

// The final component of the platform's final path (backslashes only),
// when it is a name that UTF-8 can carry.
std::optional<std::u16string> final_name(std::u16string_view final_path) {
  while (!final_path.empty() && final_path.back() == u'\\') final_path.remove_suffix(1);
  const std::size_t slash = final_path.rfind(u'\\');
  const std::u16string_view name = slash == std::u16string_view::npos ? final_path : final_path.substr(slash + 1);
  std::size_t unpaired = 0;
  ref::scalars(name, &unpaired);
  if (name.empty() || unpaired) return std::nullopt;
  return std::u16string(name);
}

void check_from_metadata(std::string_view source, const mslnk::TargetMetadata& md, std::u16string_view final_path) {
  const Source src = take_apart(source);
  const mslnk::Result<mslnk::ShellLink> built = mslnk::ShellLink::from_metadata(source, md, final_path);
  const std::optional<std::u16string> name = final_name(final_path);

  const bool nameable = src.drive_form && !src.names.empty() && !is_reserved(src.names.back().text);
  const bool expected_ok = nameable && !holds_nul(src.names) && fits(src.names) && (md.is_directory || name);
  FUZZ_CHECK_EQ(built.ok(), expected_ok);
  if (!built) {
    FUZZ_CHECK_EQ(built.error().kind, std::string("io"));
    if (src.drive_form && src.names.empty()) FUZZ_CHECK_EQ(built.error().message, std::string(texts::MSG_NO_PARENT));
    if (nameable && !md.is_directory && !name)
      FUZZ_CHECK_EQ(built.error().message, std::string(texts::MSG_FINAL_NAME_NOT_UNICODE));
    return;
  }

  const mslnk::Result<std::vector<std::uint8_t>> bytes = built.value().to_bytes();
  FUZZ_CHECK(bytes.ok());
  const lnk::Link l = read_back(bytes.value());
  FUZZ_CHECK_EQ(l.creation_time | l.access_time | l.write_time, 0u);
  FUZZ_CHECK_EQ(l.icon_index, 0);
  FUZZ_CHECK_EQ(l.hot_key, 0);
  FUZZ_CHECK_EQ(l.show_command, 1u);
  FUZZ_CHECK(!l.name && !l.arguments && !l.icon_location);
  if (md.is_directory) {
    FUZZ_CHECK_EQ(l.flags, 0x81u);
    FUZZ_CHECK_EQ(l.attributes, 0x10u);
    FUZZ_CHECK_EQ(l.file_size, 0u);
    FUZZ_CHECK(l.id_list && !l.relative_path && !l.working_dir);
    check_names_the_source(*l.id_list, source, src, true);
    return;
  }
  FUZZ_CHECK_EQ(l.flags, 0x99u);
  FUZZ_CHECK_EQ(l.attributes, 0x80u);
  FUZZ_CHECK_EQ(l.file_size, static_cast<std::uint32_t>(md.size));
  FUZZ_CHECK(l.id_list.has_value());
  check_names_the_source(*l.id_list, source, src, false);
  FUZZ_CHECK_EQ(*l.relative_path, u"./" + *name);
  // The working dir is the source as written up to the end of the name
  // before the last, or the drive root with its separator.
  const std::size_t parent_end = src.names.size() >= 2 ? src.names[src.names.size() - 2].end : 3;
  FUZZ_CHECK_EQ(*l.working_dir, wide(source.substr(0, parent_end)));
}

void check_id_list(std::string_view path, mslnk::LastName last) {
  const Source src = take_apart(path);
  const mslnk::Result<mslnk::LinkTargetIDList> list = mslnk::LinkTargetIDList::from_path(path, last);
  const bool expected_ok = src.drive_form && !src.names.empty() && !holds_nul(src.names) && fits(src.names);
  FUZZ_CHECK_EQ(list.ok(), expected_ok);
  if (!list) {
    FUZZ_CHECK_EQ(list.error().kind, std::string("io"));
    return;
  }
  std::vector<std::uint8_t> bytes;
  list.value().encode(bytes);
  FUZZ_CHECK_EQ(bytes.size(), std::size_t{2} + list.value().id_list_size());
  lnk::Reader reader(bytes);
  lnk::Read<lnk::IdList> read = reader.id_list();
  if (!read.value) fuzz::fail(__FILE__, __LINE__, "the reader takes the ID list", read.error);
  check_names_the_source(*read.value, path, src, last == mslnk::LastName::directory);
}

// A description from the setters: whatever they hold, to_bytes refuses it
// or writes exactly that.
void check_described(FuzzedDataProvider& in) {
  mslnk::ShellLink link;
  link.set_link_flags(in.ConsumeIntegral<std::uint32_t>());
  mslnk::HeaderValues& h = link.header();
  h.file_attributes = in.ConsumeIntegral<std::uint32_t>();
  h.creation_time = in.ConsumeIntegral<std::uint64_t>();
  h.access_time = in.ConsumeIntegral<std::uint64_t>();
  h.write_time = in.ConsumeIntegral<std::uint64_t>();
  h.file_size = in.ConsumeIntegral<std::uint32_t>();
  h.icon_index = in.ConsumeIntegral<std::int32_t>();
  h.hot_key = in.ConsumeIntegral<std::uint16_t>();
  h.show_command = in.ConsumeIntegral<std::uint8_t>();
  std::optional<mslnk::LinkTargetIDList> list;
  if (in.ConsumeBool()) {
    const auto last = in.ConsumeBool() ? mslnk::LastName::directory : mslnk::LastName::file;
    mslnk::Result<mslnk::LinkTargetIDList> l = mslnk::LinkTargetIDList::from_path(in.ConsumeRandomLengthString(64), last);
    if (l) {
      list = l.value();
      link.set_link_target_id_list(std::move(l).value());
    }
  }
  // Each string absent or present: a short text, or now and then that text
  // repeated to just below or just past the 65535 units a count can hold
  // (rarely, as such strings slow every run down).
  std::optional<std::string> strings[5];
  for (std::optional<std::string>& s : strings) {
    if (!in.ConsumeBool()) continue;
    const std::string piece = in.ConsumeRandomLengthString(40);
    const std::size_t repeat = piece.empty() ? 1 : 0xFFFF / piece.size();
    const int pick = in.ConsumeIntegralInRange(0, 7);
    s.emplace();
    for (std::size_t k = pick < 6 ? 1 : repeat + (pick - 6); k > 0; --k) *s += piece;
  }
  link.set_name(strings[0]);
  link.set_relative_path(strings[1]);
  link.set_working_dir(strings[2]);
  link.set_arguments(strings[3]);
  link.set_icon_location(strings[4]);

  const std::uint32_t flags = link.link_flags();
  const bool unicode = flags & mslnk::link_flags::IS_UNICODE;
  bool writable = !(flags & mslnk::link_flags::HAS_LINK_INFO);
  for (std::size_t k = 0; k < 5; ++k) {
    FUZZ_CHECK_EQ((flags >> (2 + k)) & 1u, strings[k] ? 1u : 0u);  // the string bits follow the strings
    if (!strings[k]) continue;
    bool ascii = true;
    for (const char c : *strings[k]) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const std::size_t units = unicode ? wide(*strings[k]).size() : strings[k]->size();
    writable = writable && units <= 0xFFFF && (unicode || ascii);
  }
  const mslnk::Result<std::vector<std::uint8_t>> bytes = link.to_bytes();
  FUZZ_CHECK_EQ(bytes.ok(), writable);
  if (!bytes) {
    FUZZ_CHECK_EQ(bytes.error().kind, std::string("io"));
    return;
  }

  const lnk::Link l = read_back(bytes.value());
  FUZZ_CHECK_EQ(l.flags, flags);
  FUZZ_CHECK_EQ(l.attributes, h.file_attributes);
  FUZZ_CHECK_EQ(l.creation_time, h.creation_time);
  FUZZ_CHECK_EQ(l.access_time, h.access_time);
  FUZZ_CHECK_EQ(l.write_time, h.write_time);
  FUZZ_CHECK_EQ(l.file_size, h.file_size);
  FUZZ_CHECK_EQ(l.icon_index, h.icon_index);
  FUZZ_CHECK_EQ(l.hot_key, h.hot_key);
  FUZZ_CHECK_EQ(l.show_command, std::uint32_t{h.show_command});
  FUZZ_CHECK_EQ(l.id_list.has_value(), (flags & mslnk::link_flags::HAS_LINK_TARGET_ID_LIST) != 0);
  if (l.id_list) FUZZ_CHECK_EQ(l.id_list->kinds.size(), list ? list->items().size() : 0);
  const std::optional<std::u16string>* read[5] = {&l.name, &l.relative_path, &l.working_dir, &l.arguments,
                                                  &l.icon_location};
  for (std::size_t k = 0; k < 5; ++k) {
    FUZZ_CHECK_EQ(read[k]->has_value(), strings[k].has_value());
    if (!strings[k]) continue;
    std::u16string expected;
    if (unicode) expected = wide(*strings[k]);
    else for (const char c : *strings[k]) expected += static_cast<char16_t>(static_cast<unsigned char>(c));
    FUZZ_CHECK_EQ(**read[k], expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      mslnk::TargetMetadata md;
      md.is_directory = in.ConsumeBool();
      md.size = in.ConsumeIntegral<std::uint64_t>();
      const std::string final_bytes = in.ConsumeRandomLengthString(64);
      std::u16string final_path;
      for (std::size_t i = 0; i + 1 < final_bytes.size(); i += 2)
        final_path += static_cast<char16_t>(static_cast<unsigned char>(final_bytes[i]) |
                                            static_cast<unsigned char>(final_bytes[i + 1]) << 8);
      check_from_metadata(in.ConsumeRemainingBytesAsString(), md, final_path);
      break;
    }
    case 1: {
      const auto last = in.ConsumeBool() ? mslnk::LastName::directory : mslnk::LastName::file;
      check_id_list(in.ConsumeRemainingBytesAsString(), last);
      break;
    }
    default:
      check_described(in);
  }
  return 0;
}
