#ifndef KESTROVE_RUN_CONFIGURATION_H_
#define KESTROVE_RUN_CONFIGURATION_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "run/run_context.h"

namespace kestrove {

// Reads the open configuration file to its end, applies every line to the
// run's settings and tables (showing each FILES value on the screen), hands
// DRIVE lines to the file system, and closes the file. A table that would
// overflow, or a NEWDAY number outside 0..65535, ends the run.
void LoadConfig(RunContext& run, TextFile config);

// Applies one line as read (at most 80 characters).
void ApplyConfigLine(RunContext& run, std::string_view line);

// Minutes after midnight of a NEWDAY value such as "6:30"; nullopt when its
// hours or minutes are a number outside 0..65535.
std::optional<uint16_t> ParseNewDay(std::string_view value);

}  // namespace kestrove

#endif  // KESTROVE_RUN_CONFIGURATION_H_
