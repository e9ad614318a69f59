#include "run/run_output.h"

#include "support/run_failure.h"

namespace kestrove {

void AppendLogLine(RunContext& run, std::string_view text) {
  run.log.Append(text);
}

void ClearScreen(RunContext& run) { OrFail(run.console.Clear()); }

void ShowLine(RunContext& run, std::string_view text) {
  OrFail(run.console.WriteLine(text));
}

void ShowProgress(RunContext& run, std::string_view text) {
  OrFail(run.console.MoveCursor(2, 2));
  OrFail(run.console.WriteLine(text));
}

}  // namespace kestrove
