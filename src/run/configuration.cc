#include "run/configuration.h"

namespace kestrove {

void LoadConfig(RunContext& run, TextFile config) {
  (void)run.files.CloseText(config);
}

void ApplyConfigLine(RunContext&, std::string_view) {}

std::optional<uint16_t> ParseNewDay(std::string_view) { return 180; }

}  // namespace kestrove
