// The command line: --help and --version answer without touching any file;
// any other option is refused, touching no file; arguments that are no
// option change nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

TEST(Arguments, HelpAndVersionAnswerAndTouchNoFile) {
  struct Case {
    const char* argument;
    const char* output_start;
  };
  // The version is compared up to its line end, the help only by its first words, so the help text
  // can grow without a change here.
  const Case cases[] = {
      {"--help", "Usage: kestrove "},
      {"--version", "kestrove 1.0.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScratchDirectory dir;
    // A file already in place shows that answering removes nothing, as the absent log shows that
    // it creates none.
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

TEST(Arguments, HelpListsTheOptions) {
  ScratchDirectory dir;
  RunOptions options;
  options.arguments = {"--help"};

  const ProgramRun run = RunProgram(dir.path(), "2026-12-22 10:00:00", options);

  for (const char* option : {"--check", "--help", "--version"}) {
    // The two blanks in front ask for an indented entry; an option named after a single blank in
    // running text would not count.
    EXPECT_NE(run.output.find(std::string("  ") + option), std::string::npos)
        << option;
  }
}

// An answer that could not be written must not read as given.
TEST(Arguments, AnswerThatCannotBeWrittenFails) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    ScratchDirectory dir;
    RunOptions options;
    options.arguments = {argument};
    // The second sh fills $0, so "$@" is the command that follows it. Writes to /dev/full fail for
    // want of space, and exec puts the program in the shell's place, so the status is the
    // program's own.
    options.wrap = {"sh", "-c", "exec \"$@\" >/dev/full", "sh"};

    const ProgramRun run =
        RunProgram(dir.path(), "2026-12-22 10:00:00", options);

    EXPECT_NE(run.status, 0);
    EXPECT_FALSE(dir.Exists("Kestrove.Log"));
  }
}

// Typed to look before leaping, an unknown option must not do a real run.
TEST(Arguments, UnknownOptionOrASecondOneIsRefusedTouchingNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    const char* refused;  // as standard error shows it
  };
  std::vector<Case> cases = {
      {{"-n"}, "-n"},
      // An escape sequence in the option must not reach the terminal.
      {{"-\x1b]0;owned\a\x1b[2J\x7f"}, "-?]0;owned??[2J?"},
      {{"--dry-run"}, "--dry-run"},
      {{"--verbose"}, "--verbose"},
      {{"-"}, "-"},
      {{"old", "-x"}, "-x"},
      {{"--help", "--version"}, "--version"},
      {{"--check", "-n"}, "-n"},
  };
  if (kWindowsProgram) {
    cases.insert(cases.end(), {{{"/N"}, "/N"},
                               {{"C:\\IN\\", "/dry-run"}, "/dry-run"},
                               {{"/check", "/check"}, "/check"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    ScratchDirectory dir;
    dir.Write("Kestrove.Cfg", "FILES IN\\\r\nTOSS OUT\\\r\n");
    dir.Write("IN/FOO.ZIP", "foo");
    dir.Write("Kestrove.Mis", "OLD.ZIP\r\n");
    RunOptions options;
    options.arguments = c.arguments;

    const ProgramRun run =
        RunProgram(dir.path(), "2026-12-22 10:00:00", options);

    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.console, "kestrove: unknown option '" +
                               std::string(c.refused) +
                               "'\nTry 'kestrove --help'.\n");
    EXPECT_EQ(dir.Read("IN/FOO.ZIP"), "foo");
    EXPECT_FALSE(dir.Exists("OUT"));
    EXPECT_TRUE(dir.Exists("Kestrove.Mis"));
    EXPECT_FALSE(dir.Exists("Kestrove.Log"));
    EXPECT_FALSE(dir.Exists("Kestrove.Hav"));
  }
}

// On Windows, where commands take options as /X, the options of the
// program may be written so too, in any case; they answer and check as
// their -- forms, and change nothing.
TEST(Arguments, WindowsTakesTheOptionsWrittenWithASlash) {
  if (!kWindowsProgram) GTEST_SKIP() << "a Linux program takes no /X";
  struct Case {
    const char* slash;
    const char* dashes;
  };
  const Case cases[] = {
      {"/?", "--help"},
      {"/HELP", "--help"},
      {"/version", "--version"},
      {"/Check", "--check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slash);
    ScratchDirectory dir;
    dir.Write("Kestrove.Cfg", "FILES IN\\\r\nTOSS OUT\\\r\n");
    dir.Write("IN/FOO.ZIP", "foo");
    const std::map<std::string, std::string> before = Snapshot(dir);
    RunOptions slash;
    slash.arguments = {c.slash};
    RunOptions dashes;
    dashes.arguments = {c.dashes};

    const ProgramRun run = RunProgram(dir.path(), "2026-12-22 10:00:00", slash);

    const ProgramRun expected =
        RunProgram(dir.path(), "2026-12-22 10:00:00", dashes);
    EXPECT_EQ(run.status, expected.status);
    EXPECT_EQ(run.output, expected.output);
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// Old batch files may pass words the program never read.
TEST(Arguments, ArgumentsThatAreNoOptionAreIgnored) {
  // On Windows a word that begins with '/' is an option.
  const std::vector<std::vector<std::string>> command_lines = {
      {"anything"},
      kWindowsProgram ? std::vector<std::string>{"C:\\IN\\"}
                      : std::vector<std::string>{"C:\\IN\\", "/N"}};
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
