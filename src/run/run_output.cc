#include "run/run_output.h"

namespace kestrove {

void AppendLogLine(RunServices& run, std::string_view text) {
  run.log.Append(text);
}

void AppendLogLine(RunServices& run,
                   std::initializer_list<std::string_view> parts) {
  run.log.Append(parts);
}

// The screen only informs. A console that cannot be written to (a closed
// pipe, a full device) must not stop a run in the middle of moving files,
// so its failures are passed over and the run ends as it would have.

void ClearScreen(RunServices& run) { (void)run.console.Clear(); }

void ShowLine(RunServices& run, std::string_view text) {
  (void)run.console.WriteLine(text);
}

void ShowProgress(RunServices& run, std::string_view text) {
  (void)run.console.MoveCursor(2, 2);
  (void)run.console.WriteLine(text);
}

void ShowTransient(RunServices& run, std::string_view text) {
  (void)run.console.ShowTransient(text);
}

void ClearTransient(RunServices& run) { (void)run.console.ClearTransient(); }

}  // namespace kestrove
