#ifndef KESTROVE_RUN_MOVE_JOURNAL_H_
#define KESTROVE_RUN_MOVE_JOURNAL_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "run/have_list.h"
#include "run/run_context.h"

namespace kestrove {

// The record of moves, written ahead of them. A move can reach the disk at
// any moment after it is made, before the ledger that records it is saved,
// so the entries of the files a run is about to move are on disk before the
// first of them moves. The run that follows a stop adds those of them that
// really are in the destination directory to the ledger, and only then
// deletes the record; a normal save deletes it too.

// Before the first move: the entry of every listed file that the ledger does
// not know, with the destination directory, on disk in one step. Nothing is
// written when there is none. A ledger that cannot be rewritten (read-only,
// or a directory that takes no new file) fails here, before anything moves.
void RecordMovesAhead(RunServices& run, const RunClock& clock,
                      const AuditSettings& settings, const HaveList& have_list,
                      const std::vector<ListedFile>& files);

// Right after the ledger is loaded: when a stopped run left its record of
// moves, every file of it that lies in its destination directory under its
// name and with its stamp gets its entry, the ledger is saved and the record
// deleted, with a log line.
void RecoverRecordedMoves(RunServices& run, const RunClock& clock,
                          HaveList& have_list);

// The looking half of RecoverRecordedMoves, which changes no file: adds the
// entries of the recorded files that arrived to the HaveList and gives how
// many, or nullopt when no stopped run left a record.
std::optional<int32_t> AddRecordedMoves(RunServices& run, const RunClock& clock,
                                        HaveList& have_list);

// One line of the record: the entry as a ledger line holds it, and the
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
// The move a line holds, or nullopt for one the ledger would drop.
std::optional<RecordedMove> ParseRecordedMove(std::string_view line,
                                              DayNumber today);

}  // namespace kestrove

#endif  // KESTROVE_RUN_MOVE_JOURNAL_H_
