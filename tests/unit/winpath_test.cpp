#include "core/winpath.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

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
  };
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
  };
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
  };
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
  for (const char* not_drive : {"C:", "C:x", "\\a", "\\\\s\\h\\x", "1:\\x", ""})
    EXPECT_FALSE(vx::winpath::parse_drive_path(not_drive).has_value()) << not_drive;
}

}  // namespace
