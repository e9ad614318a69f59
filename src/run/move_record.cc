#include "run/move_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include "dos/field_widths.h"
#include "dos/text_helpers.h"
#include "run/ledger.h"
#include "run/program_files.h"
#include "run/run_output.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

constexpr std::string_view kRenamedWord = "+R";
constexpr std::string_view kCopiedWord = "+C";

// What a stopped run left: its entries, and the marks of its moves by file.
struct StoppedRunRecord {
  std::vector<RecordedMove> moves;
  std::map<std::pair<std::string, PackedStamp>, MoveMark> marks;
};

StoppedRunRecord ReadRecord(const RunClock& clock, TextFile& record_file) {
  StoppedRunRecord record;
  while (!OrFail(record_file.AtEnd())) {
    const std::string line =
        OrFail(record_file.ReadLine(kMoveRecordLineLength));
    if (std::optional<MoveMark> mark = ParseMoveMark(line)) {
      std::pair key(mark->name, mark->stamp);
      record.marks.insert_or_assign(std::move(key), std::move(*mark));
    } else if (std::optional<RecordedMove> move =
                   ParseRecordedMove(line, clock.today)) {
      record.moves.push_back(std::move(*move));
    }
  }
  return record;
}

// What a look at a directory tells of a file: there, not there, or nothing,
// when the directory cannot be reached or looked at.
enum class Seen { kThere, kNotThere, kCannotTell };

bool IsAbsence(const IoError& error) {
  return error.code == kErrorFileNotFound || error.code == kErrorPathNotFound;
}

// A directory that is not there any more, or whose drive letter names
// nothing now: nothing can be learnt there, and it must not stop the runs.
bool IsOutOfReach(const IoError& error) {
  return error.code == kErrorPathNotFound || error.code == kErrorInvalidDrive;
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
// its stamp. A destination out of reach tells nothing. A failure to look
// stops the run, and the record stays for a later run: a file that is there
// but that the listing does not show (the listing failed, or it is a link)
// too.
Seen InToss(RunServices& run, Destinations& destinations,
            const RecordedMove& move) {
  const std::string path = move.toss_dir + move.entry.name;
  Result<FileAttributes> attributes = run.files.Attributes(path);
  if (!attributes.ok() && attributes.error().code == kErrorFileNotFound) {
    return Seen::kNotThere;
  }
  if (!attributes.ok() && IsOutOfReach(attributes.error())) {
    return Seen::kCannotTell;
  }
  const FileAttributes found = OrFail(std::move(attributes));
  if (found.directory || found.system) return Seen::kNotThere;
  for (const ListedFile& file : destinations.FilesIn(move.toss_dir)) {
    if (file.name == move.entry.name) {
      return file.stamp == move.entry.stamp ? Seen::kThere : Seen::kNotThere;
    }
  }
  throw RunFailure(kErrorAccessDenied, "list " + move.toss_dir + "*.*");
}

// Whether the very file that the stopped run renamed still lies in FILES:
// its rename did not reach the disk before a power cut, and took back the
// status time it gave the file. Another file under the name is a new
// delivery; anything else there, or a failure to look, tells nothing, as
// only a file that moved may be recorded.
Seen RenamedFileInFiles(RunServices& run, const AuditSettings& settings,
                        const MoveMark& mark) {
  const std::string path = settings.files_dir + mark.name;
  const Result<FileIdentity> found = run.files.PlainFileIdentity(path);
  if (!found.ok()) {
    return IsAbsence(found.error()) ? Seen::kNotThere : Seen::kCannotTell;
  }
  if (found.value() != mark.renamed) return Seen::kNotThere;
  const std::vector<ListedFile> listed =
      run.files.ListFiles(path, ListingDetail::kWithStamps);
  const bool same_status = !listed.empty() &&
                           listed.front().identity == mark.renamed &&
                           listed.front().status_changed == mark.status_changed;
  return same_status ? Seen::kThere : Seen::kNotThere;
}

// How the evidence of one entry decides, as the table in the header says.
enum class Verdict { kMoved, kMovedNotInToss, kNotMoved, kCannotTell };

Verdict Judge(RunServices& run, const AuditSettings& settings,
              Destinations& destinations, const StoppedRunRecord& record,
              const RecordedMove& move) {
  const Seen in_toss = InToss(run, destinations, move);
  if (in_toss == Seen::kThere) return Verdict::kMoved;
  const auto marked = record.marks.find({move.entry.name, move.entry.stamp});
  if (marked == record.marks.end()) {
    return in_toss == Seen::kNotThere ? Verdict::kNotMoved
                                      : Verdict::kCannotTell;
  }
  const MoveMark& mark = marked->second;
  if (mark.way == MoveWay::kCopied) return Verdict::kMovedNotInToss;
  switch (RenamedFileInFiles(run, settings, mark)) {
    case Seen::kThere:
      return Verdict::kNotMoved;
    case Seen::kNotThere:
      return Verdict::kMovedNotInToss;
    case Seen::kCannotTell:
      break;
  }
  return Verdict::kCannotTell;
}

RecoveredMoves AddMovesThatWereMade(RunServices& run,
                                    const AuditSettings& settings,
                                    const StoppedRunRecord& record,
                                    HaveList& have_list) {
  Destinations destinations(run.files);
  RecoveredMoves recovered;
  for (const RecordedMove& move : record.moves) {
    const HaveEntry& entry = move.entry;
    if (have_list.Contains(entry.name, entry.stamp)) continue;
    const Verdict verdict = Judge(run, settings, destinations, record, move);
    if (verdict == Verdict::kNotMoved) continue;
    const std::string toss_path = move.toss_dir + entry.name;
    if (verdict == Verdict::kCannotTell) {
      recovered.undecided.push_back(toss_path);
      continue;
    }
    // What the table cannot hold is left out as the entries beyond the
    // loaded ones are.
    if (!have_list.Add(entry)) break;
    ++recovered.added;
    if (verdict == Verdict::kMovedNotInToss) {
      recovered.added_not_in_toss.push_back(toss_path);
    }
  }
  return recovered;
}

// The room a mark may take: "+R", a name, a stamp, five 64-bit numbers,
// their blanks and the line's end.
constexpr size_t kMarkRoom = 160;

// The record just put in place, open for its marks: only the file that was
// written. A file that someone put in its place goes, as one that took the
// place at the replace does: a record made up could have the next run
// record files that never moved.
RawFile OpenWrittenRecord(RunServices& run, const FileIdentity& written) {
  const RawFile file =
      OrFail(run.files.Open(kMoveRecordFile, {OpenPurpose::kUpdating}));
  const Result<FileIdentity> opened = run.files.IdentityOf(file);
  if (opened.ok() && opened.value().SameFileAs(written)) return file;
  (void)run.files.CloseRaw(file);
  if (!opened.ok()) throw RunFailure(opened.error());
  (void)run.files.DeleteIfSame(kMoveRecordFile, opened.value(),
                               Durability::kAtOnce);
  throw RunFailure(kErrorAccessDenied, "open for reading and writing " +
                                           std::string(kMoveRecordFile));
}

// The room for a mark of each of the record's `entries`, mapped behind
// them.
Result<std::span<char>> MapRoomForMarks(RunServices& run, RawFile record,
                                        size_t entries) {
  const int64_t length = OrFail(run.files.Length(record));
  Result<std::span<char>> mapped = run.files.MapForWriting(
      record, length + static_cast<int64_t>(entries * kMarkRoom));
  if (!mapped.ok()) return mapped;
  return mapped.value().subspan(static_cast<size_t>(length));
}

// The record just put in place, open for its marks. A file system that
// cannot map the record, or a disk without room for the marks, leaves the
// run's moves unmarked, to the evidence in TOSS, with a log line.
MoveRecord OpenForMarks(RunServices& run, const FileIdentity& written,
                        size_t entries) {
  MoveRecord record;
  record.file = OpenWrittenRecord(run, written);
  const Result<std::span<char>> room = [&] {
    try {
      return MapRoomForMarks(run, record.file, entries);
    } catch (const RunFailure&) {
      (void)run.files.CloseRaw(record.file);
      throw;
    }
  }();
  if (room.ok()) {
    record.room = room.value();
    return record;
  }
  OrFail(run.files.CloseRaw(record.file));
  AppendLogLine(run,
                " Moves not marked, " + RunFailure(room.error()).ReportLine());
  return {};
}

// Appends a blank and `number`, without a string of its own.
template <typename Number>
void AppendNumber(std::string& line, Number number) {
  std::array<char, 24> digits;
  const std::to_chars_result written =
      std::to_chars(digits.data(), digits.data() + digits.size(), number);
  line += ' ';
  line.append(digits.data(), written.ptr);
}

template <typename Number>
bool ReadNumber(std::string_view word, Number& number) {
  const auto [end, error] =
      std::from_chars(word.data(), word.data() + word.size(), number);
  return error == std::errc() && end == word.data() + word.size();
}

}  // namespace

MoveRecord RecordMovesAhead(RunServices& run, const RunClock& clock,
                            const AuditSettings& settings,
                            const HaveList& have_list,
                            const std::vector<ListedFile>& files) {
  std::vector<const ListedFile*> new_files;
  new_files.reserve(files.size());
  for (const ListedFile& file : files) {
    if (!have_list.Contains(file.name, file.stamp)) new_files.push_back(&file);
  }
  if (new_files.empty()) return {};
  RefuseReadOnlyLedger(run);
  const FileIdentity written =
      ReplaceWithLines(run, kMoveRecordFile, [&](TextFile& record_file) {
        for (const ListedFile* file : new_files) {
          OrFail(record_file.WriteLineBuiltBy([&](std::string& line) {
            AppendRecordedMove(line, {file->name, file->stamp, clock.today},
                               settings.toss_dir);
          }));
        }
      });
  return OpenForMarks(run, written, new_files.size());
}

// Each file moves once, so the room, made for a mark of every entry, never
// runs out; a mark that would not fit is left out, which only leaves the
// move to the evidence in TOSS. The line is built in storage that the
// record keeps from mark to mark.
void MarkMoved(MoveRecord& record, const ListedFile& file, MoveWay way) {
  std::string& line = record.line;
  line.clear();
  AppendMoveMark(
      line, {way, file.name, file.stamp, file.identity, file.status_changed});
  line += "\r\n";
  const std::span<char> free = record.room.subspan(record.marked);
  if (line.size() > free.size()) return;
  std::copy(line.begin(), line.end(), free.begin());
  record.marked += line.size();
}

void CloseMoveRecord(FileSystem& files, MoveRecord& record) {
  if (record.room.empty()) return;
  record.room = {};
  OrFail(files.CloseRaw(record.file));
}

int32_t RecoverRecordedMoves(RunServices& run, const RunClock& clock,
                             const AuditSettings& settings,
                             HaveList& have_list) {
  const std::optional<RecoveredMoves> recovered =
      AddRecordedMoves(run, clock, settings, have_list);
  if (!recovered) return 0;
  // Saved at once, so that the ledger on disk records these files from the
  // start of this run on, whatever stops it later.
  SaveHaveList(run, have_list);
  AppendLogLine(run, " Recorded " + IntToText(recovered->added) +
                         " file(s) moved by a run that was stopped");
  for (const std::string& path : recovered->added_not_in_toss) {
    AppendLogLine(run, {" Recorded as moved, not found in TOSS ", path});
  }
  for (const std::string& path : recovered->undecided) {
    AppendLogLine(run, {" Not recorded, cannot tell whether it moved ", path});
  }
  return recovered->added;
}

std::optional<RecoveredMoves> AddRecordedMoves(RunServices& run,
                                               const RunClock& clock,
                                               const AuditSettings& settings,
                                               HaveList& have_list) {
  Result<TextFile> opened =
      OpenTextForReading(run.files, kMoveRecordFile, Links::kRefused);
  if (!opened.ok() && opened.error().code == kErrorFileNotFound) {
    return std::nullopt;
  }
  TextFile record_file = OrFail(std::move(opened));
  const StoppedRunRecord record = ReadRecord(clock, record_file);
  OrFail(record_file.Close());
  return AddMovesThatWereMade(run, settings, record, have_list);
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
  // A mark's words would read as an entry of a file named like its first.
  if (line.starts_with('+')) return std::nullopt;
  std::optional<HaveEntry> entry = ParseLedgerLine(line, today);
  if (!entry) return std::nullopt;
  std::string upper(line);
  UpperCaseAscii(upper);
  return RecordedMove{std::move(*entry),
                      std::string(WordAt(SplitWords(upper), 4))};
}

std::string FormatMoveMark(const MoveMark& mark) {
  std::string line;
  AppendMoveMark(line, mark);
  return line;
}

void AppendMoveMark(std::string& line, const MoveMark& mark) {
  line += mark.way == MoveWay::kRenamed ? kRenamedWord : kCopiedWord;
  line += ' ';
  line += mark.name;
  AppendNumber(line, mark.stamp);
  if (mark.way == MoveWay::kRenamed) {
    AppendNumber(line, mark.renamed.device);
    AppendNumber(line, mark.renamed.inode);
    AppendNumber(line, mark.renamed.length);
    AppendNumber(line, mark.renamed.modified);
    AppendNumber(line, mark.status_changed);
  }
}

std::optional<MoveMark> ParseMoveMark(std::string_view line) {
  const std::vector<std::string> words = SplitWords(line);
  MoveMark mark;
  const std::string_view way = WordAt(words, 1);
  if (way == kCopiedWord && words.size() == 3) {
    mark.way = MoveWay::kCopied;
  } else if (way == kRenamedWord && words.size() == 8) {
    mark.way = MoveWay::kRenamed;
  } else {
    return std::nullopt;
  }
  mark.name = WordAt(words, 2);
  const bool read = ReadNumber(WordAt(words, 3), mark.stamp) &&
                    (mark.way == MoveWay::kCopied ||
                     (ReadNumber(WordAt(words, 4), mark.renamed.device) &&
                      ReadNumber(WordAt(words, 5), mark.renamed.inode) &&
                      ReadNumber(WordAt(words, 6), mark.renamed.length) &&
                      ReadNumber(WordAt(words, 7), mark.renamed.modified) &&
                      ReadNumber(WordAt(words, 8), mark.status_changed)));
  if (!read) return std::nullopt;
  return mark;
}

}  // namespace kestrove
