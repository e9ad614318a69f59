#include "platform/windows/windows_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

// Paths in the form that passes MAX_PATH, and back as an operator writes
// them.
TEST(WindowsPathsTest, ExtendedPathsAreAbsoluteBehindTheirPrefix) {
  struct Case {
    std::wstring path;
    std::wstring extended;
    std::wstring shown;
  };
  const std::vector<Case> cases = {
      {L"C:\\SPOOL\\IN", L"\\\\?\\C:\\SPOOL\\IN", L"C:\\SPOOL\\IN"},
      {L"C:/SPOOL/OUT/../IN", L"\\\\?\\C:\\SPOOL\\IN", L"C:\\SPOOL\\IN"},
      {L"\\\\SERVER\\SHARE\\IN", L"\\\\?\\UNC\\SERVER\\SHARE\\IN",
       L"\\\\SERVER\\SHARE\\IN"},
      {L"\\\\?\\C:\\SPOOL", L"\\\\?\\C:\\SPOOL", L"C:\\SPOOL"},
      // A DOS device name is the device, in any directory.
      {L"C:\\SPOOL\\NUL", L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(ExtendedPath(c.path), c.extended);
    EXPECT_EQ(ShownPath(c.extended), c.shown);
  }
}

// A path of the program is looked up in that form, from the current
// directory on.
TEST(WindowsPathsTest, LocatesPathsInTheExtendedForm) {
  WindowsPaths paths;
  paths.MapDrive('d', "C:\\DATA");
  const Result<NativePath> mapped = paths.Locate("D:\\IN\\FOO.ZIP");
  ASSERT_TRUE(mapped.ok());
  EXPECT_EQ(mapped.value().path(), L"\\\\?\\C:\\DATA\\IN\\FOO.ZIP");
  const Result<NativePath> here = paths.Locate("IN\\FOO.ZIP");
  ASSERT_TRUE(here.ok());
  EXPECT_TRUE(here.value().directory.starts_with(L"\\\\?\\"));
  EXPECT_TRUE(here.value().directory.ends_with(L"\\IN"));
  EXPECT_EQ(here.value().name, L"FOO.ZIP");
}

}  // namespace
}  // namespace kestrove
