#include "run/comparison.h"

namespace kestrove {

void AuditUpList(RunContext&) {}
bool IsListCurrent(const RunClock&, uint16_t, const DateTimeParts&) {
  return false;
}
bool SearchPathList(RunContext&, std::string_view) { return false; }

}  // namespace kestrove
