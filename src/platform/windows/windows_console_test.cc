#include "platform/windows/windows_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/windows/testing/captured_stream.h"

namespace kestrove {
namespace {

using std::string_literals::operator""s;

void Must(const Status& status) {
  ASSERT_TRUE(status.ok()) << status.error().place;
}

// What `script` shows on a console whose standard error is a file, as
// under the Task Scheduler or with 2> in a batch file.
std::string ShownInFile(const std::function<void(Console&)>& script) {
  CapturedStream error(STD_ERROR_HANDLE);
  EXPECT_TRUE(error.ok());
  {
    WindowsConsole console;
    script(console);
  }
  return error.Bytes();
}

TEST(WindowsConsoleTest, WithoutConsoleWritesPlainCrLfLinesToStandardError) {
  std::string many_lines;
  for (int i = 0; i < 20000; ++i) many_lines += std::to_string(i) + "\r\n";
  struct Case {
    const char* name;
    std::function<void(Console&)> script;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"clear and cursor are silent",
       [](Console& console) {
         Must(console.Clear());
         Must(console.MoveCursor(2, 2));
         Must(console.WriteLine("COLLECTING"));
         Must(console.Clear());
         Must(console.WriteLine(""));
       },
       "COLLECTING\r\n\r\n"},
      {"control bytes are shown as question marks",
       [](Console& console) {
         Must(console.WriteLine("A\x1b[2JB\tC\x7F\r\nD\0E\xE9"s));
       },
       "A?[2JB?C???D?E\xE9\r\n"},
      {"every line of a long run arrives",
       [](Console& console) {
         for (int i = 0; i < 20000; ++i) {
           Must(console.WriteLine(std::to_string(i)));
         }
       },
       many_lines},
      {"transient text is not shown",
       [](Console& console) {
         Must(console.ShowTransient("COPIED 50%"));
         Must(console.WriteLine("DONE"));
         Must(console.ShowTransient("COPIED 99%"));
         Must(console.ClearTransient());
       },
       "DONE\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownInFile(c.script), c.expected);
  }
}

// Lines are held back until a clear, so the clear shows them at once.
TEST(WindowsConsoleTest, WithoutConsoleAClearSendsTheLinesHeldBack) {
  CapturedStream error(STD_ERROR_HANDLE);
  WindowsConsole console;
  Must(console.WriteLine("Read .Hav"));
  EXPECT_EQ(error.Bytes(), "");
  Must(console.Clear());
  EXPECT_EQ(error.Bytes(), "Read .Hav\r\n");
}

// A standard error that takes no writes fails the call that sent the lines,
// once, and the console goes on.
TEST(WindowsConsoleTest, AWriteFailureComesBackFromTheCallThatSent) {
  RefusingStream error(STD_ERROR_HANDLE);
  WindowsConsole console;
  Must(console.WriteLine("HELD"));
  const Status cleared = console.Clear();
  ASSERT_FALSE(cleared.ok());
  EXPECT_EQ(cleared.error().code, 101);
  EXPECT_EQ(cleared.error().place, "write console");
  EXPECT_TRUE(console.Clear().ok());
}

}  // namespace
}  // namespace kestrove
