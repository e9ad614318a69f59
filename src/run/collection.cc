#include "run/collection.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/ascii_case.h"
#include "dos/dos_path.h"
#include "dos/text_helpers.h"
#include "run/copy_progress.h"
#include "run/move_record.h"
#include "run/program_files.h"
#include "run/run_output.h"
#include "support/break_hold.h"
#include "support/copy_batch.h"
#include "support/file_copy.h"
#include "support/run_failure.h"
#include "support/temporary_copy.h"

namespace kestrove {
namespace {

// The configuration, log, ledger and reports: names that only the program
// may write in the current directory.
bool IsProgramFile(std::string_view listed_name) {
  return std::ranges::any_of(kProgramFiles, [&](std::string_view program_file) {
    return EqualIgnoringAsciiCase(program_file, listed_name);
  });
}

// Prefixes that begin alike lie on one drive and can be renamed into each
// other; two empty prefixes both name the current directory.
bool OnSameDrive(std::string_view first, std::string_view second) {
  return first.substr(0, 1) == second.substr(0, 1);
}

// Whether the file had stood unchanged for MINAGE seconds when the run
// began. A change time ahead of the clock counts as settled, so that a clock
// set back never holds a file for ever.
bool Settled(const RunClock& clock, const AuditSettings& settings,
             const ListedFile& file) {
  if (settings.min_age_seconds <= 0) return true;
  const int64_t age = clock.epoch_seconds - file.changed;
  return age < 0 || age >= settings.min_age_seconds;
}

// What one collection keeps from file to file: what it counts, the record
// of its moves; the paths and the progress line of the file in hand, filled
// anew for each file of the directory in strings that keep their storage,
// so that a large directory costs no allocation per file; whether TOSS was
// cleared of the copies that stopped runs left there, which the first copy
// into it does; and the copies that wait to be committed together.
struct CollectionPass {
  CollectionPass(FileSystem& files, const CopyBatchBounds& bounds,
                 CollectionCounts& counts)
      : counts(counts), batch(files, bounds) {}

  CollectionCounts& counts;
  MoveRecord record;
  std::string source;  // the file's path in the inbound directory
  std::string dest;
  std::string progress;
  MoveRoute route = MoveRoute::kRename;
  bool abandoned_copies_removed = false;
  CopyBatch batch;
};

// Deletes the file listed as `file` under `path`, and nothing else: a new
// version that a sender renamed onto the name since stays, with a log line,
// for a later run. A file that cannot be deleted stays too, found again by
// the next run.
void DeleteAsListed(RunServices& run, const std::string& path,
                    const ListedFile& file, CollectionCounts& counts) {
  const Result<bool> deleted =
      run.files.DeleteIfSame(path, file.identity, Durability::kWithNextSync);
  if (deleted.ok() && !deleted.value()) {
    LogChangedSinceListed(run.log, path);
    counts.Leave(LeftInPlace::kChangedSinceListed);
  }
}

// A second delivery that cannot be deleted (read-only, or in a directory
// this process may not change) stays, and is met again next run.
void DeleteDuplicate(RunServices& run, const std::string& source,
                     const ListedFile& file, CollectionCounts& counts) {
  AppendLogLine(run, {" Deleted Dup   ", source});
  const Result<bool> deleted =
      run.files.DeleteIfSame(source, file.identity, Durability::kWithNextSync);
  if (!deleted.ok()) {
    AppendLogLine(run, {" Not deleted, left in place ", source});
    counts.Leave(LeftInPlace::kSecondDeliveryStays);
  } else if (!deleted.value()) {
    LogChangedSinceListed(run.log, source);
    counts.Leave(LeftInPlace::kChangedSinceListed);
  } else {
    ++counts.second_deliveries_deleted;
  }
}

// Whether what the rename moved is the plain file that was listed. Anything
// else that took its place in the meantime (a link, a FIFO, a directory,
// another file) is not received: it goes back, or, where it cannot, stays
// where it is with a log line.
bool RenamedAsListed(RunServices& run, const ListedFile& file,
                     const std::string& source, const std::string& dest) {
  const Result<FileIdentity> moved = run.files.PlainFileIdentity(dest);
  if (moved.ok() && moved.value() == file.identity) return true;
  if (run.files.Rename(dest, source).ok()) {
    AppendLogLine(run, {" Changed since listed, put back ", source});
  } else {
    AppendLogLine(run, {" Changed since listed, left at ", dest});
  }
  return false;
}

// How a move by rename went.
enum class Renamed { kMoved, kNotMoved, kOtherFileSystem };

// Renames the file in hand into TOSS and marks the move, as one step for a
// break.
Renamed RenameAndMark(RunServices& run, const ListedFile& file,
                      CollectionPass& pass) {
  const BreakHold held(run.files);
  const Status renamed = run.files.Rename(pass.source, pass.dest);
  switch (JudgeRename(renamed)) {
    case RenameEnd::kMoved:
      break;
    case RenameEnd::kCopyInstead:
      return Renamed::kOtherFileSystem;
    case RenameEnd::kHeldElsewhere:
      LogStillBeingWritten(run.log, pass.source);
      pass.counts.Leave(LeftInPlace::kStillBeingWritten);
      return Renamed::kNotMoved;
    case RenameEnd::kStop:
      throw RunFailure(renamed.error());
  }
  if (!RenamedAsListed(run, file, pass.source, pass.dest)) {
    pass.counts.Leave(LeftInPlace::kChangedSinceListed);
    return Renamed::kNotMoved;
  }
  MarkMoved(pass.record, file, MoveWay::kRenamed);
  ++pass.counts.renamed;
  return Renamed::kMoved;
}

Renamed RenameUnlessWritten(RunServices& run, const ListedFile& file,
                            CollectionPass& pass) {
  if (StillBeingWritten(run, pass.source)) {
    LogStillBeingWritten(run.log, pass.source);
    pass.counts.Leave(LeftInPlace::kStillBeingWritten);
    return Renamed::kNotMoved;
  }
  return RenameAndMark(run, file, pass);
}

MadeCopy CopyShowingProgress(RunServices& run, const ListedFile& file,
                             CollectionPass& pass) {
  CopyProgress progress(run);
  return MakeCopy(run.files, run.log, pass.source, pass.dest, file,
                  [&progress](int64_t copied, int64_t size) {
                    progress.Update(copied, size);
                  });
}

// Counts a copy of `length` bytes that ended as `outcome`: copied, or left
// in place for the reason the copy found.
void CountCopy(CollectionCounts& counts, CopyOutcome outcome, int64_t length) {
  switch (outcome) {
    case CopyOutcome::kCopied:
      counts.bytes_copied += length;
      ++counts.copied;
      return;
    case CopyOutcome::kCopiedBefore:
      ++counts.copied;
      return;
    case CopyOutcome::kSourceNotOpened:
      return counts.Leave(LeftInPlace::kSourceRefused);
    case CopyOutcome::kStillBeingWritten:
      return counts.Leave(LeftInPlace::kStillBeingWritten);
    case CopyOutcome::kChangedSinceListed:
      return counts.Leave(LeftInPlace::kChangedSinceListed);
    case CopyOutcome::kNoRoom:
      return counts.Leave(LeftInPlace::kNoRoom);
    case CopyOutcome::kSameFileInToss:
      return counts.Leave(LeftInPlace::kSameFileInToss);
    case CopyOutcome::kNameInToss:
      return counts.Leave(LeftInPlace::kNameInToss);
    case CopyOutcome::kNotCreated:
    case CopyOutcome::kCutShort:
      return counts.Leave(LeftInPlace::kCopyFails);
  }
}

// Ends the move of a file whose copy ended as `outcome`: counted, and,
// once it has arrived, recorded, its source deleted and its move logged.
// A source that stays is found again next run, a duplicate by then.
void EndCopy(RunServices& run, const RunClock& clock,
             const AuditSettings& settings, HaveList& have_list,
             const ListedFile& file, CopyOutcome outcome,
             CollectionPass& pass) {
  CountCopy(pass.counts, outcome, file.identity.length);
  if (!Arrived(outcome)) return;
  RecordReceived(clock, have_list, file);
  ConcatenateInto(pass.source, {settings.files_dir, file.name});
  ConcatenateInto(pass.dest, {settings.toss_dir, file.name});
  DeleteAsListed(run, pass.source, file, pass.counts);
  AppendLogLine(run, {" Moved         ", pass.source, " to ", pass.dest});
}

// Commits the copies that wait, marks each that arrived, and ends their
// moves in the order they were made.
void CommitCopies(RunServices& run, const RunClock& clock,
                  const AuditSettings& settings, HaveList& have_list,
                  CollectionPass& pass) {
  if (pass.batch.size() == 0) return;
  const std::vector<CommittedCopy> ends =
      pass.batch.Commit(run.log, [&pass](const ListedFile& file) {
        MarkMoved(pass.record, file, MoveWay::kCopied);
      });
  for (const CommittedCopy& end : ends) {
    EndCopy(run, clock, settings, have_list, *end.judged, end.outcome, pass);
  }
}

// Copies the file in hand into TOSS. A whole copy waits for the others of
// its batch, except on the rename path, which moves file by file; one that
// did not come to be ends at once, its source in place and its log line
// written.
void CopyIn(RunServices& run, const RunClock& clock,
            const AuditSettings& settings, HaveList& have_list,
            const ListedFile& file, CollectionPass& pass) {
  if (!std::exchange(pass.abandoned_copies_removed, true)) {
    RemoveAbandonedCopies(run.files, settings.toss_dir);
  }
  MadeCopy made = CopyShowingProgress(run, file, pass);
  if (made.whole) {
    pass.batch.Add(std::move(*made.whole));
    if (pass.route == MoveRoute::kRename || pass.batch.Full()) {
      CommitCopies(run, clock, settings, have_list, pass);
    }
    return;
  }
  if (made.outcome == CopyOutcome::kCopiedBefore) {
    MarkMoved(pass.record, file, MoveWay::kCopied);
  }
  EndCopy(run, clock, settings, have_list, file, made.outcome, pass);
}

void MoveNewFile(RunServices& run, const RunClock& clock,
                 const AuditSettings& settings, HaveList& have_list,
                 const ListedFile& file, CollectionPass& pass) {
  const std::string& source = pass.source;
  ConcatenateInto(pass.dest, {settings.toss_dir, file.name});
  const std::string& dest = pass.dest;
  ConcatenateInto(pass.progress, {" Move ", source, " to ", dest});
  ShowProgress(run, pass.progress);

  const Renamed renamed = pass.route == MoveRoute::kRename
                              ? RenameUnlessWritten(run, file, pass)
                              : Renamed::kOtherFileSystem;
  if (renamed == Renamed::kNotMoved) return;
  if (renamed == Renamed::kOtherFileSystem) {
    CopyIn(run, clock, settings, have_list, file, pass);
    return;
  }
  RecordReceived(clock, have_list, file);
  AppendLogLine(run, {" Moved         ", source, " to ", dest});
}

void CollectFile(RunServices& run, const RunClock& clock,
                 const AuditSettings& settings, HaveList& have_list,
                 const InboundSurroundings& around, const ListedFile& file,
                 CollectionPass& pass) {
  // The copies that wait take their entries once committed: a HaveList
  // without room for more than theirs takes them first, and the file is
  // judged by the HaveList as it then stands.
  if (HaveList::kCapacity - have_list.size() <= pass.batch.size()) {
    CommitCopies(run, clock, settings, have_list, pass);
  }
  ConcatenateInto(pass.source, {settings.files_dir, file.name});
  const std::string& source = pass.source;
  switch (ChooseInboundAction(clock, settings, have_list, around, file)) {
    case InboundAction::kLeaveUnsettled:
      AppendLogLine(run, {" Younger than MINAGE, left in place ", source});
      return pass.counts.Leave(LeftInPlace::kYoungerThanMinAge);
    case InboundAction::kDeleteDuplicate:
      DeleteDuplicate(run, source, file, pass.counts);
      return;
    case InboundAction::kLeaveLedgerFull:
      AppendLogLine(run, {" Ledger full, left in place ", source});
      return pass.counts.Leave(LeftInPlace::kLedgerFull);
    case InboundAction::kLeaveProgramName:
      AppendLogLine(
          run, {" Named like a file of the program, left in place ", source});
      return pass.counts.Leave(LeftInPlace::kProgramFileName);
    case InboundAction::kMove:
      MoveNewFile(run, clock, settings, have_list, file, pass);
      return;
  }
}

std::string InboundMask(const AuditSettings& settings) {
  return settings.files_dir + "*.*";
}

}  // namespace

void CollectInbound(RunServices& run, const RunClock& clock,
                    const AuditSettings& settings, HaveList& have_list,
                    const CopyBatchBounds& batch, CollectionCounts& counts) {
  ShowLine(run, "Log files in " + InboundMask(settings));
  if (CollectionSkipped(run, settings)) {
    AppendLogLine(run,
                  " Collection skipped, FILES and TOSS are the same directory");
    return;
  }
  // A file that a stopped run left set aside in the middle of its deletion
  // is listed again as it was; one that stays is put back by a later run.
  (void)run.files.RestoreSetAsideFiles(settings.files_dir);
  const InboundSurroundings around = SurroundingsOf(run, settings);
  const std::vector<ListedFile> files = InboundFiles(run, settings, around);
  CollectionPass pass(run.files, batch, counts);
  pass.route = ChooseMoveRoute(run, settings);
  pass.record = RecordMovesAhead(run, clock, settings, have_list, files);
  for (const ListedFile& file : files) {
    CollectFile(run, clock, settings, have_list, around, file, pass);
  }
  CommitCopies(run, clock, settings, have_list, pass);
  CloseMoveRecord(run.files, pass.record);
}

InboundAction ChooseInboundAction(const RunClock& clock,
                                  const AuditSettings& settings,
                                  const HaveList& have_list,
                                  const InboundSurroundings& around,
                                  const ListedFile& file) {
  if (!Settled(clock, settings, file)) return InboundAction::kLeaveUnsettled;
  if (have_list.Contains(file.name, file.stamp)) {
    return InboundAction::kDeleteDuplicate;
  }
  // Room for the entry is made sure of before the move begins.
  if (have_list.full()) return InboundAction::kLeaveLedgerFull;
  if (around.toss_is_current && IsProgramFile(file.name)) {
    return InboundAction::kLeaveProgramName;
  }
  return InboundAction::kMove;
}

// Moving a directory into itself would rename each file onto itself, or,
// through two spellings that differ in their first character, copy each
// file onto itself and destroy it.
bool CollectionSkipped(RunServices& run, const AuditSettings& settings) {
  return run.files.SameDirectory(settings.files_dir, settings.toss_dir);
}

InboundSurroundings SurroundingsOf(RunServices& run,
                                   const AuditSettings& settings) {
  InboundSurroundings around;
  around.inbound_is_current = run.files.SameDirectory(settings.files_dir, "");
  around.toss_is_current = run.files.SameDirectory(settings.toss_dir, "");
  const std::string_view list_directory = DirectoryPrefix(settings.up_list);
  if (!settings.up_list.empty() &&
      run.files.SameDirectory(list_directory, settings.files_dir)) {
    around.expected_list = settings.up_list.substr(list_directory.size());
    UpperCaseAscii(around.expected_list);
  }
  return around;
}

std::vector<ListedFile> InboundFiles(RunServices& run,
                                     const AuditSettings& settings,
                                     const InboundSurroundings& around) {
  std::vector<ListedFile> files =
      run.files.ListFiles(InboundMask(settings), ListingDetail::kWithStamps);
  std::erase_if(files, [&](const ListedFile& file) {
    return (around.inbound_is_current && IsProgramFile(file.name)) ||
           file.name == around.expected_list;
  });
  return files;
}

// A directory that cannot be compared (TOSS missing, say) is tried by
// rename all the same: the rename's failure says what is wrong.
MoveRoute ChooseMoveRoute(RunServices& run, const AuditSettings& settings) {
  if (!OnSameDrive(settings.files_dir, settings.toss_dir)) {
    return MoveRoute::kCopy;
  }
  const Result<bool> same =
      run.files.SameFileSystem(settings.files_dir, settings.toss_dir);
  return !same.ok() || same.value() ? MoveRoute::kRename
                                    : MoveRoute::kCopyAcrossFileSystems;
}

bool StillBeingWritten(RunServices& run, const std::string& source) {
  const Result<std::optional<bool>> open_elsewhere =
      run.files.OpenElsewhere(source);
  return open_elsewhere.ok() && open_elsewhere.value() == true;
}

RenameEnd JudgeRename(const Status& renamed) {
  if (renamed.ok()) return RenameEnd::kMoved;
  if (renamed.error().code == kErrorNotSameDevice) {
    return RenameEnd::kCopyInstead;
  }
  if (IsHeldElsewhere(renamed.error().code)) return RenameEnd::kHeldElsewhere;
  return RenameEnd::kStop;
}

// The entry is added only once the file has arrived, so a file whose copy
// failed keeps none and is tried again next run instead of being deleted as
// its own duplicate. Until the ledger is saved, the record of moves written
// before the first move stands for it on disk. Room for it was checked
// before the move began.
void RecordReceived(const RunClock& clock, HaveList& have_list,
                    const ListedFile& file) {
  static_cast<void>(have_list.Add({file.name, file.stamp, clock.today}));
}

}  // namespace kestrove
