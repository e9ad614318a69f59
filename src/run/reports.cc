#include "run/reports.h"

namespace kestrove {

void ClassifyCritical(RunContext&) {}
void ReportOutcome(RunContext&) {}
void ReportNotCurrent(RunContext&, const DateTimeParts&) {}

}  // namespace kestrove
