#ifndef KESTROVE_RUN_CONFIG_FILE_H_
#define KESTROVE_RUN_CONFIG_FILE_H_

#include <string_view>

#include "run/configuration.h"
#include "run/run_context.h"
#include "support/dos_text_file.h"

namespace kestrove {

// Reads the open configuration file to its end, applies every line to
// `settings`, and closes the file. A table that would overflow, or a NEWDAY
// number outside 0..65535, ends the run.
void LoadConfig(RunServices& run, TextFile config, AuditSettings& settings);

// Applies one line as read (at most 80 characters): stores it into
// `settings`, shows a FILES value on the screen and hands a DRIVE line to
// the file system.
void ApplyConfigLine(RunServices& run, AuditSettings& settings,
                     std::string_view line);

}  // namespace kestrove

#endif  // KESTROVE_RUN_CONFIG_FILE_H_
