/*
 * Checks the parsing of arguments and the wording of the two texts, mostly by tables of cases run
 * in a loop. Options with dashes are tried under both styles, which must agree. Slash options are
 * tried under both as well, but there the expected results differ. The texts are compared by
 * searching the help for option names and by matching the whole unknown-option message.
 */
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

// A refused line must name the option that caused the refusal, not the first one given: "--check x
// -n" reports "-n". A repeated option is refused like two different ones.
TEST(CommandLineTest, OneKnownOptionOrNoneIsUnderstood) {
  struct Case {
    std::vector<std::string_view> arguments;
    Command command;
    std::string unknown_option;
  };
  const std::vector<Case> cases = {
      {{}, Command::kRun, ""},
      {{"anything", "C:\\IN\\"}, Command::kRun, ""},
      {{"--help"}, Command::kHelp, ""},
      {{"--version"}, Command::kVersion, ""},
      {{"--check"}, Command::kCheck, ""},
      {{"old", "--check", "words"}, Command::kCheck, ""},
      {{"--check", "--check"}, Command::kUnknownOption, "--check"},
      {{"--check", "x", "-n"}, Command::kUnknownOption, "-n"},
      {{"--CHECK"}, Command::kUnknownOption, "--CHECK"},
      {{"-n"}, Command::kUnknownOption, "-n"},
      {{"--dry-run"}, Command::kUnknownOption, "--dry-run"},
      {{"-"}, Command::kUnknownOption, "-"},
      {{"--verbose"}, Command::kUnknownOption, "--verbose"},
      {{"--HELP"}, Command::kUnknownOption, "--HELP"},
      {{"--help="}, Command::kUnknownOption, "--help="},
      {{"--help", "--version"}, Command::kUnknownOption, "--version"},
      {{"--help", "x", "-n"}, Command::kUnknownOption, "-n"},
  };
  for (const Case& c : cases) {
    // The trace is joined from all the arguments, as the first case has none and so no single
    // argument could label it.
    std::string trace;
    for (std::string_view argument : c.arguments) {
      trace += std::string(argument) + " ";
    }
    SCOPED_TRACE(trace);
    // Windows takes every one of them as Linux does.
    for (const OptionStyle style :
         {OptionStyle::kDashes, OptionStyle::kDashesAndSlashes}) {
      const CommandLine line = ParseCommandLine(c.arguments, style);
      EXPECT_EQ(line.command, c.command);
      EXPECT_EQ(line.unknown_option, c.unknown_option);
    }
  }
}

// On Windows options begin with '/' too, in any case; elsewhere such a
// word is no option, as "C:\\IN\\" is none.
TEST(CommandLineTest, WindowsTakesOptionsWrittenWithASlash) {
  struct Case {
    std::vector<std::string_view> arguments;
    Command command;
    std::string unknown_option;
    // The command the same arguments give under kDashes, where slash words are skipped: "/check
    // --check" is refused on Windows for its second option, but is a plain kCheck elsewhere.
    Command elsewhere;
  };
  const std::vector<Case> cases = {
      {{"/?"}, Command::kHelp, "", Command::kRun},
      {{"/help"}, Command::kHelp, "", Command::kRun},
      {{"/HELP"}, Command::kHelp, "", Command::kRun},
      {{"/check"}, Command::kCheck, "", Command::kRun},
      {{"/Check"}, Command::kCheck, "", Command::kRun},
      {{"/VERSION"}, Command::kVersion, "", Command::kRun},
      {{"C:\\IN\\", "/check"}, Command::kCheck, "", Command::kRun},
      {{"/N"}, Command::kUnknownOption, "/N", Command::kRun},
      {{"/"}, Command::kUnknownOption, "/", Command::kRun},
      {{"/??"}, Command::kUnknownOption, "/??", Command::kRun},
      {{"/check:"}, Command::kUnknownOption, "/check:", Command::kRun},
      {{"/check", "--check"},
       Command::kUnknownOption,
       "--check",
       Command::kCheck},
      {{"--help", "/version"},
       Command::kUnknownOption,
       "/version",
       Command::kHelp},
  };
  for (const Case& c : cases) {
    // back() needs at least one argument, so a case with an empty list must not be added to this
    // table.
    SCOPED_TRACE(c.arguments.back());
    const CommandLine line =
        ParseCommandLine(c.arguments, OptionStyle::kDashesAndSlashes);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.unknown_option, c.unknown_option);
    EXPECT_EQ(ParseCommandLine(c.arguments, OptionStyle::kDashes).command,
              c.elsewhere);
  }
}

// The search is for exact spelling, so the help has to show the slash forms in lower case although
// the table that parses them holds upper case. The last check keeps them out of the text for
// kDashes.
TEST(CommandLineTest, HelpNamesEveryOption) {
  for (const OptionStyle style :
       {OptionStyle::kDashes, OptionStyle::kDashesAndSlashes}) {
    for (std::string_view option : {"--check", "--help", "--version"}) {
      EXPECT_NE(UsageText(style).find(option), std::string::npos) << option;
    }
  }
  for (std::string_view option : {"/check", "/help", "/?", "/version"}) {
    EXPECT_NE(UsageText(OptionStyle::kDashesAndSlashes).find(option),
              std::string::npos)
        << option;
    EXPECT_EQ(UsageText(OptionStyle::kDashes).find(option), std::string::npos)
        << option;
  }
}

TEST(CommandLineTest, UnknownOptionTextNamesItAndTheHelp) {
  struct Case {
    std::string_view option;
    std::string_view shown;
  };
  // Only the control bytes change: in the second case ESC and BEL become '?', while "[2J" stays.
  // The third case gives its length, 7, because a view made from the bare literal would end at the
  // NUL; after the dash it has six control bytes, hence six '?'.
  const std::vector<Case> cases = {
      {"-n", "-n"},
      {"-\x1b[2J\a", "-?[2J?"},
      {std::string_view("-\0\t\n\r\x1f\x7f", 7), "-??????"},
      // Bytes above DEL are no control bytes and stand as given.
      {"--caf\xc3\xa9", "--caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(UnknownOptionText(c.option), "kestrove: unknown option '" +
                                               std::string(c.shown) +
                                               "'\nTry 'kestrove --help'.\n");
  }
}

}  // namespace
}  // namespace kestrove
