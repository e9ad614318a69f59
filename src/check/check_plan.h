#ifndef KESTROVE_CHECK_CHECK_PLAN_H_
#define KESTROVE_CHECK_CHECK_PLAN_H_

#include "check/check_report.h"

namespace kestrove {

// Tells whether a run would stop at its start, where it deletes the
// reports of the last run and makes a log when there is none.
void PlanStart(CheckState& check);

// Tells what a run now would do with each inbound file and each name of
// the expected list, asking the run's own rules, up to the point where a
// run would stop; the run context's tables fill as in a run. Lists and
// reads, and changes nothing.
void PlanRun(CheckState& check);

// Tells the status a run would end with.
void PlanStatus(CheckState& check);

}  // namespace kestrove

#endif  // KESTROVE_CHECK_CHECK_PLAN_H_
