// The command line: --help and --version answer without touching any file;
// any other arguments change nothing.
#include <gtest/gtest.h>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

TEST(Arguments, HelpAndVersionAnswerAndTouchNoFile) {
  struct Case {
    const char* argument;
    const char* output_start;
  };
  const Case cases[] = {
      {"--help", "Usage: kestrove\n"},
      {"--version", "kestrove 1.0.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDirectory dir;
    dir.Write("Kestrove.Mis", "OLD.ZIP\r\n");
    RunOptions options;
    options.arguments = {c.argument};

    const ProgramRun run =
        RunProgram(dir.path(), "2026-12-22 10:00:00", options);

    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.starts_with(c.output_start)) << run.output;
    EXPECT_EQ(run.console, "");
    EXPECT_TRUE(dir.Exists("Kestrove.Mis"));
    EXPECT_FALSE(dir.Exists("Kestrove.Log"));
  }
}

TEST(Arguments, OtherArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"--help", "--version"}, {"anything"}, {"--verbose"}};
  for (const auto& arguments : command_lines) {
    SCOPED_TRACE(arguments.front());
    ScratchDirectory dir;
    RunOptions options;
    options.arguments = arguments;

    const ProgramRun run =
        RunProgram(dir.path(), "2026-12-22 10:00:00", options);

    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(dir.Read("Kestrove.Log"), " Kestrove.Cfg not found\r\n");
  }
}

}  // namespace
}  // namespace kestrove
