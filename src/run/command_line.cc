/*
 * Turns the program's arguments into one command and builds the texts for help and for an option
 * that is not understood. ParseCommandLine passes each argument through IsOption, which goes by
 * the first character and the style, and looks up in CommandOf only those that pass. Other words
 * are skipped, and the first unknown or surplus option ends the parse. Nothing here prints or
 * exits: commands and texts go back to the caller as values.
 */
#include "run/command_line.h"

#include <array>

#include "dos/ascii_case.h"
#include "dos/text_helpers.h"

namespace kestrove {
namespace {

struct Option {
  std::string_view text;
  Command command;
};

constexpr std::array<Option, 3> kOptions = {{
    {"--check", Command::kCheck},
    {"--help", Command::kHelp},
    {"--version", Command::kVersion},
}};

// The same as Windows writes them, taken in any case; "/?" is its help.
constexpr std::array<Option, 4> kSlashOptions = {{
    {"/CHECK", Command::kCheck},
    {"/HELP", Command::kHelp},
    {"/?", Command::kHelp},
    {"/VERSION", Command::kVersion},
}};

constexpr std::string_view kUsage =
    "Usage: kestrove [--check | --help | --version]\n"
    "Run in the directory that holds Kestrove.Cfg: moves new inbound files to\n"
    "the destination, deletes second deliveries, audits the expected list and\n"
    "exits with the number of critical missing files, at most 230 (0 when\n"
    "none, 231 when the list was not current, 3 without Kestrove.Cfg). A\n"
    "failure exits with its own number and says why on standard output: 240\n"
    "a table overflowed, 250 another run holds the directory, 255 a break,\n"
    "and others; see EXIT STATUS in kestrove(1).\n"
    "\n"
    "  --check    show the settings as understood, every problem found and\n"
    "             what a run now would do, changing no file; exits 0 when\n"
    "             no problem was found, 1 when one was, 2 when Kestrove.Cfg\n"
    "             or a file it needs cannot be read\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "See kestrove(1).\n";

constexpr std::string_view kSlashUsage =
    "On Windows /check, /help or /? and /version, in any case, are the same.\n";

// An empty argument starts with neither character and so is skipped, while "-" alone counts as an
// option and is then refused as unknown.
bool IsOption(std::string_view argument, OptionStyle style) {
  return argument.starts_with('-') ||
         (style == OptionStyle::kDashesAndSlashes && argument.starts_with('/'));
}

// Needs no style, since under kDashes IsOption lets no "/" word through to the second table. The
// dash forms are compared exactly, so "--HELP" is unknown, while "/Help" matches "/HELP".
Command CommandOf(std::string_view argument) {
  for (const Option& option : kOptions) {
    if (argument == option.text) return option.command;
  }
  for (const Option& option : kSlashOptions) {
    if (EqualIgnoringAsciiCase(argument, option.text)) return option.command;
  }
  return Command::kUnknownOption;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             OptionStyle style) {
  CommandLine line;
  for (std::string_view argument : arguments) {
    if (!IsOption(argument, style)) continue;
    const Command command = CommandOf(argument);
    // A second option is refused too: which of two to follow is a guess.
    if (command == Command::kUnknownOption || line.command != Command::kRun) {
      // Names the option that stopped the parse: "--help --version" gives "--version". The text is
      // copied, as `argument` only views the caller's characters.
      return {Command::kUnknownOption, std::string(argument)};
    }
    line.command = command;
  }
  return line;
}

std::string UsageText(OptionStyle style) {
  std::string usage(kUsage);
  if (style == OptionStyle::kDashesAndSlashes) {
    usage += "\n";
    usage += kSlashUsage;
  }
  return usage;
}

// The option is shown with its control bytes as '?': one typed or pasted
// with an escape sequence must not drive the operator's terminal.
std::string UnknownOptionText(std::string_view option) {
  std::string text = "kestrove: unknown option '";
  AppendPrintable(text, option);
  return text + "'\nTry 'kestrove --help'.\n";
}

}  // namespace kestrove
