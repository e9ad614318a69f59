#ifndef KESTROVE_PLATFORM_PROCESS_H_
#define KESTROVE_PLATFORM_PROCESS_H_

#include <string_view>

namespace kestrove {

// The process around the run. The exit status itself is main's return value,
// of which the operating system passes on the low eight bits.
class Process {
 public:
  virtual ~Process() = default;
  // Puts the null device in the place of a closed standard input, output or
  // error. Called before any file is opened: a file opened later would
  // otherwise take the place of the closed stream and receive what was meant
  // for the screen or the caller.
  virtual void FillClosedStandardStreams() = 0;
  // From here on a break (interrupt, termination, hang-up) ends the process
  // at once with status 255 and no report line.
  virtual void InstallBreakHandler() = 0;
  // Writes the one report line of a failed run to standard output.
  virtual void WriteReportLine(std::string_view line) = 0;
  // Writes `text` to standard output at once; false when not all of it
  // could be written.
  [[nodiscard]] virtual bool WriteOutput(std::string_view text) = 0;
  // Writes `text` to standard error, for a command line not understood.
  virtual void WriteError(std::string_view text) = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_PROCESS_H_
