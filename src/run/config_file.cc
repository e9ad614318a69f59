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
void ShowOrMap(RunContext& run, const ConfigLine& line) {
  if (line.key == ConfigKey::kFiles) ShowLine(run, line.value);
  if (line.key == ConfigKey::kDrive) {
    run.files.MapDrive(line.drive_letter, line.value);
  }
}

}  // namespace

void LoadConfig(RunContext& run, TextFile config) {
  while (!OrFail(run.files.AtEnd(config))) {
    ApplyConfigLine(run, OrFail(run.files.ReadLine(config, kConfigLineLength)));
  }
  OrFail(run.files.CloseText(config));
}

void ApplyConfigLine(RunContext& run, std::string_view text) {
  const std::optional<ConfigLine> line = ParseConfigLine(text);
  if (!line) return;
  if (std::optional<RunFailure> stop = StoreConfigLine(run.settings, *line)) {
    throw std::move(*stop);
  }
  ShowOrMap(run, *line);
}

}  // namespace kestrove
