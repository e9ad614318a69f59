#ifndef KESTROVE_RUN_COLLECTION_H_
#define KESTROVE_RUN_COLLECTION_H_

#include "run/run_context.h"

namespace kestrove {

// Empties the inbound directory into the destination: a file the ledger knows
// by name and stamp is deleted as a second delivery, every other file is
// recorded and moved (renamed when both prefixes share their first
// character, else copied, flushed and its source deleted). No inbound file is
// ever lost: a file that could not be copied, or that finds the ledger full,
// stays where it is without an entry.
void CollectInbound(RunContext& run);

}  // namespace kestrove

#endif  // KESTROVE_RUN_COLLECTION_H_
