#ifndef KESTROVE_RUN_CONFIG_FILE_H_
#define KESTROVE_RUN_CONFIG_FILE_H_

#include <cstddef>
#include <functional>
#include <string_view>

#include "dos/field_widths.h"
#include "run/configuration.h"
#include "run/run_context.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {

// How the reader judged one line of the configuration.
enum class ConfigVerdict {
  kApplied,  // stored into the settings, its FILES shown, its DRIVE mapped
  kIgnored,  // a line a run passes over (ParseConfigLine gives nothing)
  kStops,    // stored nothing: a run ends here
};

// One line of the configuration as the reader judged it; its views and
// pointers hold only while the observer is told of it.
struct ConfigLineRead {
  size_t number = 0;  // counted from 1
  // As read, of which a run applies the first kConfigLineLength characters.
  std::string_view text;
  ConfigVerdict verdict = ConfigVerdict::kIgnored;
  // What the line says; null for an ignored line.
  const ConfigLine* line = nullptr;
  // The failure a run ends with; null unless the line stops.
  const RunFailure* stop = nullptr;
};

// Who watches the configuration as it is read, and how: the default is a
// run, which no one watches.
struct ConfigObserver {
  // Told of every line once it is judged and, unless it stops, applied.
  std::function<void(const ConfigLineRead&)> line_read;
  // The most characters read of a line: more than a run applies lets the
  // observer see what a run passes over.
  size_t line_length = kConfigLineLength;
  // Whether the reading goes on past a line that stops a run, applying the
  // later lines, so that every line is judged.
  bool reads_past_stops = false;
};

// Opens the configuration file for reading, passing over a byte-order mark
// that begins it. A failure raises RunFailure.
TextFile OpenConfig(FileSystem& files);

// Reads the open configuration file to its end and closes it, applying
// every line to `settings` as ReadConfigLines does.
void LoadConfig(RunServices& run, TextFile config, AuditSettings& settings);

// Reads the open configuration file to its end, applies every line to
// `settings` as ApplyConfigLine does and tells `observer` of it. A line that
// stops a run (a table that would overflow, a NEWDAY number outside
// 0..65535) ends the reading with its RunFailure, unless the observer reads
// past stops. The file stays open.
void ReadConfigLines(RunServices& run, TextFile& config,
                     AuditSettings& settings,
                     const ConfigObserver& observer = {});

// Applies one line as read (at most 80 characters): stores it into
// `settings`, shows a FILES value on the screen and hands a DRIVE line to
// the file system. A line that stops a run raises its RunFailure.
void ApplyConfigLine(RunServices& run, AuditSettings& settings,
                     std::string_view line);

}  // namespace kestrove

#endif  // KESTROVE_RUN_CONFIG_FILE_H_
