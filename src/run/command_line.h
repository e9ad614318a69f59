#ifndef KESTROVE_RUN_COMMAND_LINE_H_
#define KESTROVE_RUN_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>

namespace kestrove {

// What the command line asks for.
enum class Command {
  kRun,            // no option: a whole run
  kHelp,           // --help
  kVersion,        // --version
  kCheck,          // --check: tell what a run would do, change nothing
  kUnknownOption,  // anything else that begins with '-' (or '/' where
                   // options may), or a second option
};

// How the options of the system the program is built for begin: with
// "--", and on Windows, where commands take options as "/X", also with
// "/": /check, /help (or /?) and /version, in any case.
enum class OptionStyle { kDashes, kDashesAndSlashes };

struct CommandLine {
  Command command = Command::kRun;
  // The argument that made the command line unknown.
  std::string unknown_option;
};

// The command that `arguments` (the program name left out) ask for.
// Arguments that are no option are ignored, as old batch files may pass
// some; at most one option may be given.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments,
                             OptionStyle style);

// What --help shows: the usage and every option, in `style`.
std::string UsageText(OptionStyle style);

// The two lines on standard error for an unknown option, each control byte
// of it shown as '?'.
std::string UnknownOptionText(std::string_view option);

// The exit status of a command line that is not understood, and of an
// answer that could not be written.
inline constexpr int kUsageStatus = 2;

}  // namespace kestrove

#endif  // KESTROVE_RUN_COMMAND_LINE_H_
