#include "core/winpath.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

TEST(WinPath, ClassifyTellsTheFormsApart) {
  using vx::winpath::PathForm;
  const struct {
    const char* path;
    PathForm form;
  } cases[] = {
      {"", PathForm::relative},
      {"b.txt", PathForm::relative},
      {".\\b.txt", PathForm::relative},
      {"1:\\b.txt", PathForm::relative},
      {"C:", PathForm::drive_relative},
      {"c:b.txt", PathForm::drive_relative},
      {"C:\\", PathForm::drive_absolute},
      {"z:/a", PathForm::drive_absolute},
      {"\\", PathForm::rooted},
      {"/a/b", PathForm::rooted},
      {"\\?" "?/C:\\x", PathForm::rooted},  // the object manager's prefix only with backslashes
      {"\\\\server\\share", PathForm::unc},
      {"//server/share", PathForm::unc},
      {"\\/server", PathForm::unc},
      {"\\\\", PathForm::unc},
      {"\\\\.x\\share", PathForm::unc},
      {"\\\\.\\pipe\\x", PathForm::device},
      {"//./C:/x", PathForm::device},
      {"//?/C:/x", PathForm::device},  // not verbatim: the slashes are normalised
      {"\\\\?", PathForm::device},
      {"\\\\.", PathForm::device},
      {"\\\\?\\C:\\x", PathForm::verbatim_drive},
      {"\\\\?\\c:", PathForm::verbatim_drive},
      {"\\\\?\\UNC\\server\\share", PathForm::verbatim_unc},
      {"\\\\?\\unc\\server", PathForm::verbatim_unc},  // the system reads UNC in any case
      {"\\\\?\\uNc\\server\\share", PathForm::verbatim_unc},
      {"\\\\?\\UNCx\\server", PathForm::verbatim_other},
      {"\\\\?\\Volume{0}\\x", PathForm::verbatim_other},
      {"\\\\?\\", PathForm::verbatim_other},
      {"\\??\\C:\\x", PathForm::nt_object},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vx::winpath::classify(c.path), c.form) << c.path;
    // The same units as UTF-16.
    const std::string_view narrow = c.path;
    // Every case is ASCII, so each byte widens to the same UTF-16 unit and both overloads must
    // agree.
    const std::u16string wide(narrow.begin(), narrow.end());
    EXPECT_EQ(vx::winpath::classify(std::u16string_view(wide)), c.form) << c.path;
  }
}

TEST(WinPath, ReservedDeviceNames) {
  // Matches ignore case, a trailing extension or colon, and spaces before the extension, and the
  // UTF-8 superscript digits one to three count as port numbers.
  for (const char* name : {"NUL", "con.txt", "Com1 .log", "lpt9", "aux", "conout$", "CONIN$", "prn:x", "COM\xc2\xb9",
                           "com\xc2\xb2.txt", "Lpt\xc2\xb3 .log"})
    EXPECT_TRUE(vx::winpath::is_reserved_device_name(name)) << name;
  // Digit zero, two digits, superscript four, a cut-off UTF-8 sequence and a name that only ends
  // in a device word are not reserved.
  for (const char* name : {"", "com10.txt", "nullish.txt", "COM0", "COM\xe2\x81\xb4", "COM\xc2\xb9\xc2\xb2",
                           "COM\xc2", "lpt", "x.con"})
    EXPECT_FALSE(vx::winpath::is_reserved_device_name(name)) << name;
}

TEST(WinPath, Parent) {
  struct Case {
    const char* path;
    const char* parent;  // nullptr: none
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a"},
      {"C:\\b.txt", "C:\\"},
      {"C:/a/b.txt", "C:/a"},
      {"C:\\a\\\\b.txt", "C:\\a"},
      {"C:\\a\\.\\b.txt", "C:\\a"},
      {"C:\\a\\..\\b.txt", "C:\\a\\.."},
      {"C:\\a\\b\\", "C:\\a"},
      {"a\\b.txt", "a"},
      {"b.txt", ""},
      {"C:b.txt", "C:"},
      {"E:\\Tools\\veltrix.exe", "E:\\Tools"},
      {"E:\\veltrix.exe", "E:\\"},
      {"\\\\?\\C:\\x\\veltrix.exe", "\\\\?\\C:\\x"},
      {"\\\\?\\C:\\veltrix.exe", "\\\\?\\C:\\"},
      {"\\\\?\\C:\\a/b", "\\\\?\\C:\\"},  // verbatim: the slash is part of the name
      {"\\\\server\\share\\x.exe", "\\\\server\\share\\"},
      {"\\\\?\\UNC\\server\\share\\d\\x.exe", "\\\\?\\UNC\\server\\share\\d"},
      {"\\\\.\\pipe\\x", "\\\\.\\pipe\\"},
      {"C:\\", nullptr},
      {"C:", nullptr},
      {"\\", nullptr},
      {"/", nullptr},
      {"", nullptr},
      {"\\\\server\\share\\", nullptr},
      {"\\\\?\\C:\\", nullptr},
      {"\\??\\C:\\x", "\\??\\C:\\"},
  };
  // Doubled separators and '.' are skipped, but '..' stays in the parent unresolved. A trailing
  // separator is dropped first. A parent that is a root keeps its separator, and a root or an
  // empty path has no parent.
  for (const auto& c : cases) {
    const auto got = vx::winpath::parent(c.path);
    if (c.parent == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.path << " -> " << *got;
    } else {
      ASSERT_TRUE(got.has_value()) << c.path;
      EXPECT_EQ(*got, c.parent) << c.path;
    }
  }
}

TEST(WinPath, DirectoryPrefixNamesThePathsDirectory) {
  struct Case {
    const char* target;
    const char* prefix;
  } cases[] = {
      {"C:\\d\\x.lnk", "C:\\d\\"}, {"C:/d/x.lnk", "C:/d/"}, {"C:\\x.lnk", "C:\\"},
      {"C:x.lnk", "C:"},           {"x.lnk", ""},           {"d\\x.lnk", "d\\"},
      {"\\\\srv\\sh\\x.lnk", "\\\\srv\\sh\\"},
      {"\\\\?\\C:\\d\\x.lnk", "\\\\?\\C:\\d\\"},
      {"\\\\?\\C:\\d/x.lnk", "\\\\?\\C:\\"},  // verbatim: the slash is part of the name
  };
  // The prefix keeps its trailing separator, so the prefix plus the file name rebuilds the path,
  // and a bare name gives an empty prefix.
  for (const auto& c : cases) EXPECT_EQ(vx::winpath::directory_prefix(c.target), c.prefix) << c.target;
}

TEST(WinPath, ExtendedLengthFormChosenByThePathsForm) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"C:\\a\\b.jar", u"\\\\?\\C:\\a\\b.jar"},
      {u"\\\\server\\share\\b.jar", u"\\\\?\\UNC\\server\\share\\b.jar"},
      {u"\\\\.\\C:\\b.jar", u"\\\\?\\C:\\b.jar"},
      {u"\\\\?\\C:\\b.jar", u"\\\\?\\C:\\b.jar"},
      {u"\\??\\C:\\b.jar", u"\\??\\C:\\b.jar"},
      {u"relative\\b.jar", u"relative\\b.jar"},
  };
  for (const auto& c : cases) EXPECT_EQ(vx::winpath::extended_length_form(c.in), c.out);
}

TEST(WinPath, NamesSkipEmptyAndDotButKeepDotDot) {
  const struct {
    const char* path;
    std::size_t from;
    std::vector<std::string_view> names;
  } cases[] = {
      {"C:\\a\\\\.\\b\\", 3, {"a", "b"}},
      {"C:/x/../y", 3, {"x", "..", "y"}},
      {"C:\\", 3, {}},
      {"a\\b.txt", 0, {"a", "b.txt"}},
      {"", 0, {}},
      {"\\\\?\\C:\\a/b\\c", 6, {"a/b", "c"}},  // verbatim: the slash is part of the name
  };
  // The from argument is the offset where names begin, so 3 skips "C:\". Empty components and '.'
  // are dropped, which is why 6, landing on the separator after the verbatim drive, still gives
  // "a/b" then "c".
  for (const auto& c : cases) EXPECT_EQ(vx::winpath::names(c.path, c.from), c.names) << c.path;
}

TEST(WinPath, DrivePathTakenApartOnce) {
  const auto p = vx::winpath::parse_drive_path("c:/a\\b.txt");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->text, "c:/a\\b.txt");
  EXPECT_EQ(p->drive, 'c');
  EXPECT_EQ(p->parent, std::optional<std::string_view>("c:/a"));
  EXPECT_EQ(p->names, (std::vector<std::string_view>{"a", "b.txt"}));
  EXPECT_FALSE(vx::winpath::parse_drive_path("C:\\").value().parent.has_value());
  // Only drive-absolute paths parse: a bare drive, a drive-relative path, rooted and UNC paths, a
  // digit drive and empty text all give nullopt.
  for (const char* not_drive : {"C:", "C:x", "\\a", "\\\\s\\h\\x", "1:\\x", ""})
    EXPECT_FALSE(vx::winpath::parse_drive_path(not_drive).has_value()) << not_drive;
}

TEST(WinPath, FinalNameIsTheLastComponentWhenItIsUnicode) {
  struct Case {
    std::u16string final_path;
    std::optional<std::string> name;
  } cases[] = {
      {u"\\\\?\\C:\\a\\b.txt", "b.txt"},
      {u"\\\\?\\C:\\b.txt", "b.txt"},
      {u"\\\\?\\UNC\\srv\\share\\d\\x.txt", "x.txt"},
      {u"\\\\?\\C:\\a\\\u00e9\U0001F600.txt", "\xc3\xa9\xf0\x9f\x98\x80.txt"},
      {u"\\\\?\\C:\\a\\" + std::u16string{0xD800} + u"x", std::nullopt},
      {u"\\\\?\\C:\\a\\x" + std::u16string{0xDC00}, std::nullopt},
      {u"", std::nullopt},
  };
  // The name is the last component converted to UTF-8, with a surrogate pair joined into one
  // four-byte sequence. An unpaired surrogate in it, or an empty path, gives nullopt.
  for (const auto& c : cases) EXPECT_EQ(vx::winpath::final_name(c.final_path), c.name);
}

}  // namespace
