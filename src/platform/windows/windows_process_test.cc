#include "platform/windows/windows_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/testing/captured_stream.h"

namespace kestrove {
namespace {

// What reaches standard output and error is Windows text: a batch file's
// FOR /F and a redirection to a file see CR LF lines.
TEST(WindowsProcessTest, WritesStandardOutputAndErrorAsCrLfLines) {
  WindowsProcess process;
  CapturedStream output(STD_OUTPUT_HANDLE);
  CapturedStream error(STD_ERROR_HANDLE);
  process.WriteReportLine("Runtime error 005 at rename IN\\A.ZIP to B\\A.ZIP.");
  EXPECT_TRUE(process.WriteOutput("setting: MINAGE seconds=0\nstatus: 0\r\n"));
  process.WriteError("kestrove: unknown option '-n'\nTry 'kestrove --help'.\n");
  EXPECT_EQ(output.Bytes(),
            "Runtime error 005 at rename IN\\A.ZIP to B\\A.ZIP.\r\n"
            "setting: MINAGE seconds=0\r\nstatus: 0\r\n");
  EXPECT_EQ(error.Bytes(),
            "kestrove: unknown option '-n'\r\nTry 'kestrove --help'.\r\n");
}

TEST(WindowsProcessTest, OutputThatCannotBeWrittenReadsAsNotGiven) {
  WindowsProcess process;
  RefusingStream output(STD_OUTPUT_HANDLE);
  EXPECT_FALSE(process.WriteOutput("kestrove 1.0.0\n"));
}

// A run started without standard handles writes its lines to the null
// device instead of failing on every one.
TEST(WindowsProcessTest, ClosedStandardHandlesAreFilledWithTheNullDevice) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  WindowsProcess process;
  process.FillClosedStandardStreams();
  const HANDLE filled = GetStdHandle(STD_OUTPUT_HANDLE);
  EXPECT_NE(filled, nullptr);
  EXPECT_TRUE(process.WriteOutput("kestrove 1.0.0\n"));
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(filled);
}

}  // namespace
}  // namespace kestrove
