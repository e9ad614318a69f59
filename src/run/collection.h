#ifndef KESTROVE_RUN_COLLECTION_H_
#define KESTROVE_RUN_COLLECTION_H_

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "run/run_context.h"
#include "run/run_counts.h"
#include "support/copy_batch.h"

namespace kestrove {

// Empties the inbound directory into the destination: a file the HaveList
// holds by name and stamp is deleted as a second delivery, every other file is
// recorded and moved (renamed when both prefixes share their first
// character, else copied, flushed and its source deleted). No inbound file is
// ever lost: a file that could not be copied, or that finds the HaveList full,
// stays where it is without an entry. Copies are committed in batches
// within `batch`: the log lines of a copied file, its " Moved " line among
// them, come once its batch is committed, after those of the files decided
// meanwhile; a copy that fails before it logs at once. Counts in `counts`
// what became of each file as it ends, a stopped collection's files so far
// too.
void CollectInbound(RunServices& run, const RunClock& clock,
                    const AuditSettings& settings, HaveList& have_list,
                    const CopyBatchBounds& batch, CollectionCounts& counts);

// Where the inbound and the destination directory lie, as far as the
// collection must pass files over for it.
struct InboundSurroundings {
  // The configuration, log and ledger live in the current directory; when
  // the inbound directory is that directory they must stay where they are,
  bool inbound_is_current = false;
  // and when the destination is, no inbound file may take their names.
  bool toss_is_current = false;
  // The upper-case name of the expected list when it lies in the inbound
  // directory, where it must stay to be audited; else empty.
  std::string expected_list;
};

InboundSurroundings SurroundingsOf(RunServices& run,
                                   const AuditSettings& settings);

// What the collection does with one inbound file, decided before it acts.
enum class InboundAction {
  kLeaveUnsettled,    // changed fewer than MINAGE seconds ago
  kDeleteDuplicate,   // the HaveList holds its name and stamp
  kLeaveLedgerFull,   // new, but the HaveList has no room for it
  kLeaveProgramName,  // TOSS is the current directory, and the name is one
                      // of the program's own files
  kMove,              // new: recorded and moved
};

InboundAction ChooseInboundAction(const RunClock& clock,
                                  const AuditSettings& settings,
                                  const HaveList& have_list,
                                  const InboundSurroundings& around,
                                  const ListedFile& file);

// Whether FILES and TOSS name one directory, so that nothing is collected.
bool CollectionSkipped(RunServices& run, const AuditSettings& settings);

// The files of the inbound directory that the collection handles, in order:
// the program's own files are passed over when it is the current directory,
// and the expected list when it lies there.
std::vector<ListedFile> InboundFiles(RunServices& run,
                                     const AuditSettings& settings,
                                     const InboundSurroundings& around);

// How this run moves new files into TOSS.
enum class MoveRoute {
  kRename,                 // both prefixes begin alike
  kCopy,                   // they begin apart
  kCopyAcrossFileSystems,  // alike, but TOSS lies on another file system
};

MoveRoute ChooseMoveRoute(RunServices& run, const AuditSettings& settings);

// Whether another process has the file under `source` open, as one still
// writing it has: such a file stays, or the writer would go on writing
// into TOSS. A file that cannot be looked at is moved all the same, and the
// move tells what became of it; where the system cannot tell, the file's
// settling (MINAGE) speaks alone.
bool StillBeingWritten(RunServices& run, const std::string& source);

// How a rename into TOSS ends, by what the rename returned: a rename that
// finds two file systems turns into a copy (a mount can lie between
// directories that look alike); one that another process's hold on the
// file refuses leaves it in place, as a file still being written; any
// other failure ends the run with the file still in the inbound directory.
enum class RenameEnd { kMoved, kCopyInstead, kHeldElsewhere, kStop };
RenameEnd JudgeRename(const Status& renamed);

// Records a file that has arrived in TOSS in the HaveList.
void RecordReceived(const RunClock& clock, HaveList& have_list,
                    const ListedFile& file);

}  // namespace kestrove

#endif  // KESTROVE_RUN_COLLECTION_H_
