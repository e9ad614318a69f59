#ifndef KESTROVE_CHECK_CHECK_LEDGER_H_
#define KESTROVE_CHECK_CHECK_LEDGER_H_

#include "check/check_report.h"

namespace kestrove {

// Reads Kestrove.Hav with the run's reader, filling the run's HaveList with
// the entries a run keeps, and notes the lines that do not parse and the
// current entries past those a run keeps. A ledger that is not there is no
// problem: a run creates it empty. One that cannot be read raises
// RunFailure, as it ends a run.
void CheckLedger(CheckState& check);

// Takes in the record of moves that a stopped run left, as the next run
// does before it collects, and says how many files it adds.
void CheckRecordedMoves(CheckState& check);

}  // namespace kestrove

#endif  // KESTROVE_CHECK_CHECK_LEDGER_H_
