#include "run/config_file.h"

#include <optional>
#include <utility>

#include "run/run_output.h"
#include "support/field_widths.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// What a stored line asks beyond the settings: FILES shows its value on the
// screen, DRIVE maps its letter.
void ShowOrMap(RunServices& run, const ConfigLine& line) {
  if (line.key == ConfigKey::kFiles) ShowLine(run, line.value);
  if (line.key == ConfigKey::kDrive) {
    run.files.MapDrive(line.drive_letter, line.value);
  }
}

}  // namespace

void LoadConfig(RunServices& run, TextFile config, AuditSettings& settings) {
  while (!OrFail(config.AtEnd())) {
    ApplyConfigLine(run, settings, OrFail(config.ReadLine(kConfigLineLength)));
  }
  OrFail(config.Close());
}

void ApplyConfigLine(RunServices& run, AuditSettings& settings,
                     std::string_view text) {
  const std::optional<ConfigLine> line = ParseConfigLine(text);
  if (!line) return;
  if (std::optional<RunFailure> stop = StoreConfigLine(settings, *line)) {
    throw std::move(*stop);
  }
  ShowOrMap(run, *line);
}

}  // namespace kestrove
