#include "run/move_journal.h"

#include <map>
#include <utility>

#include "run/ledger.h"
#include "run/program_files.h"
#include "run/run_output.h"
#include "support/dos_text_file.h"
#include "support/field_widths.h"
#include "support/run_failure.h"
#include "support/text_helpers.h"

namespace kestrove {
namespace {

std::vector<RecordedMove> ReadRecordedMoves(const RunClock& clock,
                                            TextFile& journal) {
  std::vector<RecordedMove> moves;
  while (!OrFail(journal.AtEnd())) {
    std::optional<RecordedMove> move = ParseRecordedMove(
        OrFail(journal.ReadLine(kMoveRecordLineLength)), clock.today);
    if (move) moves.push_back(std::move(*move));
  }
  return moves;
}

// The plain files of each destination directory, listed once. A listing
// leaves links out, so a link that an outsider put in place of a file never
// passes for the file.
class Destinations {
 public:
  explicit Destinations(FileSystem& files) : files_(files) {}

  const std::vector<ListedFile>& FilesIn(const std::string& toss_dir) {
    auto found = listings_.find(toss_dir);
    if (found == listings_.end()) {
      found =
          listings_
              .emplace(toss_dir, files_.ListFiles(toss_dir + "*.*",
                                                  ListingDetail::kWithStamps))
              .first;
    }
    return found->second;
  }

 private:
  FileSystem& files_;
  std::map<std::string, std::vector<ListedFile>> listings_;
};

// Whether the recorded file lies in its destination under its name and with
// its stamp. One that is not there never moved, or its move did not reach
// the disk: it is still in the inbound directory and must not be taken for a
// second delivery there. Only a certain answer counts: a file that is there
// but that the listing does not show (the listing failed, or it is a link)
// stops the run, and the record stays for a later run.
bool Arrived(RunServices& run, Destinations& destinations,
             const RecordedMove& move) {
  const std::string path = move.toss_dir + move.entry.name;
  Result<FileAttributes> attributes = run.files.Attributes(path);
  if (!attributes.ok() && (attributes.error().code == kErrorFileNotFound ||
                           attributes.error().code == kErrorPathNotFound)) {
    return false;
  }
  const FileAttributes found = OrFail(std::move(attributes));
  if (found.directory || found.system) return false;
  for (const ListedFile& file : destinations.FilesIn(move.toss_dir)) {
    if (file.name == move.entry.name) return file.stamp == move.entry.stamp;
  }
  throw RunFailure(kErrorAccessDenied, "list " + move.toss_dir + "*.*");
}

int32_t AddMovesThatArrived(RunServices& run,
                            const std::vector<RecordedMove>& moves,
                            HaveList& have_list) {
  Destinations destinations(run.files);
  int32_t added = 0;
  for (const RecordedMove& move : moves) {
    const HaveEntry& entry = move.entry;
    if (have_list.Contains(entry.name, entry.stamp) ||
        !Arrived(run, destinations, move)) {
      continue;
    }
    // What the table cannot hold is left out as the entries beyond the
    // loaded ones are.
    if (!have_list.Add(entry)) break;
    ++added;
  }
  return added;
}

}  // namespace

void RecordMovesAhead(RunServices& run, const RunClock& clock,
                      const AuditSettings& settings, const HaveList& have_list,
                      const std::vector<ListedFile>& files) {
  std::vector<const ListedFile*> new_files;
  new_files.reserve(files.size());
  for (const ListedFile& file : files) {
    if (!have_list.Contains(file.name, file.stamp)) new_files.push_back(&file);
  }
  if (new_files.empty()) return;
  RefuseReadOnlyLedger(run);
  ReplaceWithLines(run, kMoveJournalFile, [&](TextFile& journal) {
    for (const ListedFile* file : new_files) {
      OrFail(journal.WriteLineBuiltBy([&](std::string& line) {
        AppendRecordedMove(line, {file->name, file->stamp, clock.today},
                           settings.toss_dir);
      }));
    }
  });
}

void RecoverRecordedMoves(RunServices& run, const RunClock& clock,
                          HaveList& have_list) {
  const std::optional<int32_t> added = AddRecordedMoves(run, clock, have_list);
  if (!added) return;
  // Saved at once, so that the ledger on disk records these files from the
  // start of this run on, whatever stops it later.
  SaveHaveList(run, have_list);
  AppendLogLine(run, " Recorded " + IntToText(*added) +
                         " file(s) moved by a run that was stopped");
}

std::optional<int32_t> AddRecordedMoves(RunServices& run, const RunClock& clock,
                                        HaveList& have_list) {
  Result<TextFile> opened =
      OpenTextForReading(run.files, kMoveJournalFile, Links::kRefused);
  if (!opened.ok() && opened.error().code == kErrorFileNotFound) {
    return std::nullopt;
  }
  TextFile journal = OrFail(std::move(opened));
  const std::vector<RecordedMove> moves = ReadRecordedMoves(clock, journal);
  OrFail(journal.Close());
  return AddMovesThatArrived(run, moves, have_list);
}

std::string FormatRecordedMove(const RecordedMove& move) {
  return FormatRecordedMove(move.entry, move.toss_dir);
}

std::string FormatRecordedMove(const HaveEntry& entry,
                               std::string_view toss_dir) {
  std::string line;
  line.reserve(kLedgerLineWidth + 1 + toss_dir.size());
  AppendRecordedMove(line, entry, toss_dir);
  return line;
}

void AppendRecordedMove(std::string& line, const HaveEntry& entry,
                        std::string_view toss_dir) {
  AppendLedgerLine(line, entry);
  line += ' ';
  line += toss_dir;
}

std::optional<RecordedMove> ParseRecordedMove(std::string_view line,
                                              DayNumber today) {
  std::optional<HaveEntry> entry = ParseLedgerLine(line, today);
  if (!entry) return std::nullopt;
  std::string upper(line);
  UpperCaseAscii(upper);
  return RecordedMove{std::move(*entry),
                      std::string(WordAt(SplitWords(upper), 4))};
}

}  // namespace kestrove
