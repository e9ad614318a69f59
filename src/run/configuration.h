#ifndef KESTROVE_RUN_CONFIGURATION_H_
#define KESTROVE_RUN_CONFIGURATION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "run/run_context.h"
#include "support/field_widths.h"
#include "support/run_failure.h"

namespace kestrove {

// A keyword of the configuration and the most characters of its value that
// a run keeps (0: as many as the line holds).
struct ConfigKeyword {
  std::string_view name;
  size_t value_limit = 0;
};

// Every keyword, in the order a line is tested against them.
std::vector<ConfigKeyword> ConfigKeywords();

// The words of a configuration line as a run reads them: upper case, split
// at blanks and control characters.
std::vector<std::string> ConfigLineWords(std::string_view line);

struct DriveMapping {
  char letter = 0;
  std::string host_directory;
};

// What one stored line asks of a run beyond its settings and tables.
struct ConfigEffects {
  std::optional<std::string> shown;   // a FILES value, for the screen
  std::optional<DriveMapping> drive;  // a DRIVE line, for the file system
  std::optional<RunFailure> stop;     // the run ends at this line
};

// Stores one line as read (at most 80 characters) into the run's settings
// and tables, touching neither the screen nor the file system. A table that
// would overflow, or a NEWDAY number outside 0..65535, gives the failure
// the run stops with.
ConfigEffects StoreConfigLine(RunContext& run, std::string_view line);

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
