#ifndef KESTROVE_RUN_RUN_OUTPUT_H_
#define KESTROVE_RUN_RUN_OUTPUT_H_

#include <initializer_list>
#include <string_view>

#include "run/run_context.h"

namespace kestrove {

// The run's two outlets, the log and the screen. A failure of the log ends
// the run with a RunFailure; one of the screen is passed over.

// Writes one line to the run log, which must be open.
void AppendLogLine(RunServices& run, std::string_view text);
// Writes the line made of `parts`, one after the other, with no string made
// for it on the way.
void AppendLogLine(RunServices& run,
                   std::initializer_list<std::string_view> parts);

void ClearScreen(RunServices& run);
// Writes `text` as a line of its own at the cursor.
void ShowLine(RunServices& run, std::string_view text);
// Writes `text` at column 2, row 2, over whatever stood there: the place of
// the progress lines.
void ShowProgress(RunServices& run, std::string_view text);
// Shows `text` on the row below the last line written, in place of the
// transient text shown there before; only a terminal shows it.
void ShowTransient(RunServices& run, std::string_view text);
// Blanks that row again.
void ClearTransient(RunServices& run);

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_OUTPUT_H_
