#ifndef KESTROVE_RUN_COLLECTION_H_
#define KESTROVE_RUN_COLLECTION_H_

#include <vector>

#include "platform/file_system.h"
#include "run/run_context.h"

namespace kestrove {

// Empties the inbound directory into the destination: a file the ledger knows
// by name and stamp is deleted as a second delivery, every other file is
// recorded and moved (renamed when both prefixes share their first
// character, else copied, flushed and its source deleted). No inbound file is
// ever lost: a file that could not be copied, or that finds the ledger full,
// stays where it is without an entry.
void CollectInbound(RunContext& run);

// What the collection does with one inbound file, decided before it acts.
enum class InboundAction {
  kDeleteDuplicate,  // the ledger knows its name and stamp
  kLeaveLedgerFull,  // new, but the HaveList has no room for it
  kMove,             // new: recorded and moved
};

InboundAction ChooseInboundAction(const RunContext& run,
                                  const ListedFile& file);

// Whether FILES and TOSS name one directory, so that nothing is collected.
bool CollectionSkipped(RunContext& run);

// The files of the inbound directory that the collection handles, in order:
// the program's own files are passed over when it is the current directory.
std::vector<ListedFile> InboundFiles(RunContext& run);

// Whether a new file is renamed rather than copied: both prefixes begin
// alike. A rename that finds two file systems still turns into a copy.
bool MovesByRename(const AuditSettings& settings);

// Records a file that has arrived in TOSS in the HaveList.
void RecordReceived(RunContext& run, const ListedFile& file);

}  // namespace kestrove

#endif  // KESTROVE_RUN_COLLECTION_H_
