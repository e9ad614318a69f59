#include "platform/windows/windows_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/plain_console_cases.h"
#include "platform/windows/testing/captured_stream.h"

namespace kestrove {
namespace {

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
  for (const PlainConsoleCase& c : PlainConsoleCases("\r\n", Must)) {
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
