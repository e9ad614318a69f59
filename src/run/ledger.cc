#include "run/ledger.h"

namespace kestrove {

void LoadHaveList(RunContext&) {}
void SaveHaveList(RunContext&) {}
std::optional<HaveEntry> ParseLedgerLine(std::string_view, DayNumber) {
  return std::nullopt;
}
std::string FormatLedgerLine(const HaveEntry&) { return {}; }

}  // namespace kestrove
