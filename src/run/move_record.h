#ifndef KESTROVE_RUN_MOVE_RECORD_H_
#define KESTROVE_RUN_MOVE_RECORD_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "run/audit_settings.h"
#include "run/have_list.h"
#include "run/run_context.h"

namespace kestrove {

// The record of moves, written ahead of them and marked as they are made.
// A move can reach the disk at any moment after it is made, before the
// ledger that records it is saved, so the entries of the files a run is
// about to move are on disk before the first of them moves. Each move then
// writes its mark, right after it (a copy once the names of its batch are
// on disk) and as one step with it for a break, into room behind the
// entries that the record's file maps into memory: a mark costs no call to
// the system and is not synced, but it outlives a process killed in any
// way. The run
// that follows a stop adds the files that the stopped run moved to the
// ledger, whether or not they still lie in TOSS (a consumer may have taken
// them), and only then deletes the record; a normal save deletes it too.
//
// Which entry of a record the next run adds, by the evidence it finds: the
// mark, the file in TOSS under its name and with its stamp, and the listed
// file in FILES. After a power cut a mark and a move may each have reached
// the disk or not; a copy is committed durably before its mark is written,
// a rename is not. Where the evidence cannot tell, the file is not added,
// and the audit reports it missing: a loud false alarm, never a silent loss.
//
//   mark     in TOSS  in FILES     what happened                  added
//   any      yes      any          the move is on disk            yes
//   copied   no       any          copy on disk, then taken       yes, logged
//   renamed  no       not the one  renamed, then taken            yes, logged
//                     listed
//   renamed  no       the one      the rename did not reach the   no: it
//                     listed       disk before a power cut        moves again
//   none     no       yes          not moved, or copied and taken no: it
//                                  with the mark lost to a power  moves again
//                                  cut
//   none     no       no           withdrawn from FILES, or moved no: reported
//                                  and taken in the instant       missing
//                                  before its mark (a kill)
// A TOSS or FILES that cannot be looked at counts as telling nothing; an
// entry whose evidence it leaves open is not added, with a log line.

// How a move of the run was made, as its mark tells.
enum class MoveWay { kRenamed, kCopied };

// The record of the run under way, open for its marks from RecordMovesAhead
// on: the room for them, in the file behind its entries, and how much of it
// they take; and the line of the mark in hand. No room when the run has
// nothing to move.
struct MoveRecord {
  RawFile file;
  std::span<char> room;
  size_t marked = 0;
  std::string line;
};

// Before the first move: the entry of every listed file that the ledger does
// not know, with the destination directory, on disk in one step. Nothing is
// written when there is none. A ledger that cannot be rewritten (read-only,
// or a directory that takes no new file) fails here, before anything moves.
MoveRecord RecordMovesAhead(RunServices& run, const RunClock& clock,
                            const AuditSettings& settings,
                            const HaveList& have_list,
                            const std::vector<ListedFile>& files);

// Right after the listed `file` was moved into TOSS as `way` says, a break
// held back since before the move: writes its mark.
void MarkMoved(MoveRecord& record, const ListedFile& file, MoveWay way);

// After the last move: lets go of the record, which stays until the ledger
// is saved.
void CloseMoveRecord(FileSystem& files, MoveRecord& record);

// Right after the ledger is loaded: when a stopped run left its record of
// moves, every file of it that the evidence shows moved gets its entry, the
// ledger is saved and the record deleted, with log lines. Gives how many
// entries it added, 0 without a record.
int32_t RecoverRecordedMoves(RunServices& run, const RunClock& clock,
                             const AuditSettings& settings,
                             HaveList& have_list);

// What the recovery makes of a record: how many entries it added, and the
// TOSS paths of those added without lying there, and of those it could not
// decide on.
struct RecoveredMoves {
  int32_t added = 0;
  std::vector<std::string> added_not_in_toss;
  std::vector<std::string> undecided;
};

// The looking half of RecoverRecordedMoves, which changes no file: adds the
// entries of the recorded files that moved to the HaveList, or gives nullopt
// when no stopped run left a record.
std::optional<RecoveredMoves> AddRecordedMoves(RunServices& run,
                                               const RunClock& clock,
                                               const AuditSettings& settings,
                                               HaveList& have_list);

// One entry of the record: the entry as a ledger line holds it, and the
// destination directory as configured.
struct RecordedMove {
  HaveEntry entry;
  std::string toss_dir;

  bool operator==(const RecordedMove&) const = default;
};

std::string FormatRecordedMove(const RecordedMove& move);
// The same line, of the move of `entry` to `toss_dir`.
std::string FormatRecordedMove(const HaveEntry& entry,
                               std::string_view toss_dir);
// Appends that line to `line`.
void AppendRecordedMove(std::string& line, const HaveEntry& entry,
                        std::string_view toss_dir);
// The move a line holds, or nullopt for one the ledger would drop and for
// a mark.
std::optional<RecordedMove> ParseRecordedMove(std::string_view line,
                                              DayNumber today);

// One mark of the record: which file moved, how, and for a rename the
// identity of the file that was renamed and the time its status last
// changed before, as listed. A file delivered anew may get the inode, and
// the length and times, of one that a consumer deleted: only its status
// time tells it from the renamed file that a power cut put back.
struct MoveMark {
  MoveWay way = MoveWay::kRenamed;
  std::string name;
  PackedStamp stamp = 0;
  FileIdentity renamed;
  int64_t status_changed = 0;

  bool operator==(const MoveMark&) const = default;
};

// "+R NAME STAMP DEVICE INODE LENGTH MODIFIED STATUS-CHANGED" or
// "+C NAME STAMP": a first word that no file name has, so that no reader of
// ledger lines takes a mark for an entry.
std::string FormatMoveMark(const MoveMark& mark);
// Appends that line to `line`.
void AppendMoveMark(std::string& line, const MoveMark& mark);
std::optional<MoveMark> ParseMoveMark(std::string_view line);

}  // namespace kestrove

#endif  // KESTROVE_RUN_MOVE_RECORD_H_
