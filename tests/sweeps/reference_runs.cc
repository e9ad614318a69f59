/*
 * Sets up on disk the small worlds in which the sweeps run the program, and works out beforehand
 * which ledger a finished run must leave. The Scene constructor writes the directories and the
 * list first, because the list's stamp fixes the day of the run, then the deliveries, whose stamps
 * it reads back, and last the program's own files, which build on both. Run and RunInChild drive
 * the program over a given file system, and the readers fetch the outcome from disk. CleanTrace
 * joins these steps and returns the operations recorded on the way.
 */
#include "sweeps/reference_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dos/text_helpers.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/testing/child_run.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/recording_console.h"
#include "run/ledger.h"
#include "run/move_record.h"
#include "run/program_files.h"
#include "run/run_driver.h"
#include "support/calendar.h"
#include "support/file_copy.h"
#include "support/run_failure.h"
#include "support/run_log.h"
#include "sweeps/invariants.h"
#include "testing/dos_lines.h"
#include "testing/program_run.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDeliveryTime = "2026-12-22 08:00:00";
constexpr std::string_view kEarlierTime = "2026-12-21 08:00:00";
constexpr std::string_view kListTime = "2026-12-22 07:00:00";
constexpr uint16_t kRunHour = 10;
constexpr std::string_view kList = "EXPECTED.LST";
constexpr std::string_view kArchive = "ARCHIVE";
constexpr std::string_view kArchived = "ARCH.ZIP";
constexpr std::string_view kMovedByAStop = "MOVED.ZIP";
// A stamp that no file of the scene carries.
constexpr PackedStamp kPreviousStamp = 1234567;

// Mirrors the AUDIT *.TXT and CRITICAL *.ZIP lines that WriteProgramFiles puts in the
// configuration. A new entry in kListLines needs the value those patterns give it, or
// audited_names() disagrees with the run.
enum class Audit { kNot, kAudited, kCritical };

struct ListLine {
  std::string_view text;
  Audit audit;
};

// Received this run, received earlier, found in ARCHIVE, missing, not
// audited, and a heading without a dot.
constexpr ListLine kListLines[] = {
    {"Files expected today", Audit::kNot}, {"PREV.ZIP", Audit::kCritical},
    {"AGAIN.ZIP", Audit::kCritical},       {"NEW1.ZIP", Audit::kCritical},
    {"NEW2.ZIP", Audit::kCritical},        {"NEW3.ZIP", Audit::kCritical},
    {"DUP.ZIP", Audit::kCritical},         {"ARCH.ZIP", Audit::kCritical},
    {"GONE.TXT", Audit::kAudited},         {"NOTES.DOC", Audit::kNot},
};

// Three blocks for the copy, the last one short.
std::string LargeBytes() {
  std::string bytes(120000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The period of 23 divides no power of two, so a block written at the wrong offset shows: byte
    // 0 is 'A', but byte 65536 is 'J', as 65536 % 23 is 9.
    bytes[i] = static_cast<char>('A' + i % 23);
  }
  return bytes;
}

std::optional<std::string> ReadIfFile(const fs::path& path) {
  std::error_code ignored;
  // symlink_status does not follow links, so a link counts as no file, as does a path that cannot
  // be examined. An empty file still gives an empty string, not nothing.
  if (!fs::is_regular_file(fs::symlink_status(path, ignored))) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

}  // namespace

const std::vector<ReferenceRun>& ReferenceRuns() {
  // The order matters: reference_runs_test.cc pairs these entries by index with its own table of
  // ways.
  static const std::vector<ReferenceRun> runs = {
      {"RenamePath",
       {Place::kRelative, "INBOX"},
       {Place::kRelative, "INSTORE"},
       false,
       false},
      {"CopyPath",
       {Place::kRelative, "IN"},
       {Place::kRelative, "OUT"},
       true,
       false},
      {"AcrossFileSystems",
       {Place::kOtherFileSystem, "IN"},
       {Place::kAbsolute, "OUT"},
       false,
       true},
      {"RenamePathAfterAStop",
       {Place::kRelative, "INBOX"},
       {Place::kRelative, "INSTORE"},
       false,
       false,
       true},
  };
  return runs;
}

bool RunnableHere(const ReferenceRun& run) {
  if (run.inbound.place != Place::kOtherFileSystem &&
      run.toss.place != Place::kOtherFileSystem) {
    return true;
  }
  // The program's own rename tells whether the two lie on two file systems.
  static const bool two_file_systems = [] {
    // The probe is made once per process and its answer reused. The scratch directory is the
    // current one while it lives, so the bare name PROBE is found in it.
    ScratchDirectory scratch;
    const fs::path other = fs::path("/dev/shm") / scratch.path().filename();
    std::error_code error;
    // False also when the directory was there before; nothing is probed then, and the run counts
    // as not runnable.
    if (!fs::create_directories(other, error)) return false;
    scratch.Write("PROBE", "");
    PosixFileSystem files;
    const Status renamed = files.Rename("PROBE", other.string() + "/PROBE");
    fs::remove_all(other, error);
    // A rename that succeeds means one file system, where the run would not take the copy it is
    // there for. Another error proves nothing, so it counts as no too.
    return !renamed.ok() && renamed.error().code == kErrorNotSameDevice;
  }();
  return two_file_systems;
}

Scene::Scene(const ReferenceRun& run) : run_(run) {
  // HostDirectory uses this root, so it must be set before the two calls below. The scratch
  // directory's name tells the scenes in /dev/shm apart.
  if (run.inbound.place == Place::kOtherFileSystem ||
      run.toss.place == Place::kOtherFileSystem) {
    other_file_system_ = fs::path("/dev/shm") / scratch_.path().filename();
  }
  inbound_ = HostDirectory(run.inbound);
  toss_ = HostDirectory(run.toss);
  files_dir_ = Spelling(run.inbound);
  toss_dir_ = Spelling(run.toss);
  WriteDirectories();
  WriteDeliveries();
  WriteProgramFiles();
}

Scene::~Scene() {
  std::error_code ignored;
  // This directory lies outside the scratch directory, so the scene removes it itself. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  if (!other_file_system_.empty()) fs::remove_all(other_file_system_, ignored);
}

fs::path Scene::HostDirectory(const DirectoryPlace& place) const {
  // kRelative and kAbsolute share the scratch root; they differ in Spelling alone.
  const fs::path& root = place.place == Place::kOtherFileSystem
                             ? other_file_system_
                             : scratch_.path();
  return root / place.name;
}

// The configuration upper-cases every value; host paths are found again
// ignoring case.
std::string Scene::Spelling(const DirectoryPlace& place) const {
  // Both spellings end in a separator, because callers append the bare file name: "IN\" and
  // "NEW1.ZIP" make "IN\NEW1.ZIP".
  if (place.place == Place::kRelative) return std::string(place.name) + "\\";
  std::string spelling = HostDirectory(place).string() + "/";
  UpperCaseAscii(spelling);
  return spelling;
}

void Scene::Deliver(const fs::path& path, std::string_view bytes,
                    std::string_view time) const {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement. The time has to be set after
  // that, since a later write would replace it.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  SetFileTime(path, time);
}

PackedStamp Scene::StampOf(const std::string& dos_path) const {
  PosixFileSystem files;
  // The stamp comes from the program's own listing rather than from the time text, so the expected
  // entries hold what the run itself will see, whatever the zone.
  const std::vector<ListedFile> listed =
      files.ListFiles(dos_path, ListingDetail::kWithStamps);
  // Marks the test as failed but lets the set-up go on, with stamp 0 when nothing was listed.
  if (listed.size() != 1) ADD_FAILURE() << "no file " << dos_path;
  return listed.empty() ? 0 : listed.front().stamp;
}

void Scene::WriteDirectories() {
  fs::create_directories(inbound_);
  fs::create_directories(toss_);
  Deliver(scratch_.path() / kArchive / kArchived, "archived", kEarlierTime);
  std::vector<std::string> list;
  // A copy, so that the run after a stop can append its own line; audited_names_ then ends with
  // MOVED.ZIP.
  std::vector<ListLine> lines(std::begin(kListLines), std::end(kListLines));
  // Received by the stopped run: missing unless its move is recorded.
  if (run_.after_a_stop) lines.push_back({kMovedByAStop, Audit::kCritical});
  for (const ListLine& line : lines) {
    list.emplace_back(line.text);
    if (line.audit != Audit::kNot) {
      audited_names_.push_back(
          {std::string(line.text), line.audit == Audit::kCritical});
    }
  }
  Deliver(scratch_.path() / kList, DosLines(list), kListTime);
  // The run's day is the list's day in local time, whatever the zone.
  const DateTimeParts list_date = UnpackStamp(StampOf(std::string(kList)));
  // For example, the list's 07:00 is UTC; eight hours behind UTC it is 23:00 on 21 December, and
  // the run's day becomes the 21st.
  clock_ = {list_date.year, list_date.month, list_date.day, kRunHour};
  today_ = DateToDays(list_date.year, list_date.month, list_date.day);
}

void Scene::WriteDeliveries() {
  // The zero stamps are filled in by the loop below, once the files exist and can be listed.
  deliveries_ = {{"AGAIN.ZIP", "AGAIN, the new bytes", 0, false},
                 {"DUP.ZIP", "DUP, delivered twice", 0, true},
                 {"NEW1.ZIP", LargeBytes(), 0, false},
                 {"NEW2.ZIP", "NEW2", 0, false},
                 {"NEW3.ZIP", "NEW3", 0, false}};
  for (Delivery& delivery : deliveries_) {
    Deliver(inbound_ / delivery.name, delivery.bytes, kDeliveryTime);
    delivery.stamp = StampOf(files_dir_ + delivery.name);
    // The same bytes and time as the inbound file, so that the copy in TOSS is whole and DUP.ZIP
    // counts as delivered before.
    if (delivery.second_delivery) {
      Deliver(toss_ / delivery.name, delivery.bytes, kDeliveryTime);
    }
  }
  if (run_.leftover_copy_in_toss) {
    // The first 12 of the 20 bytes of AGAIN.ZIP, dated a day earlier: a copy cut short.
    Deliver(toss_ / TemporaryCopyName("AGAIN.ZIP"), "AGAIN, the n",
            kEarlierTime);
  }
  if (run_.after_a_stop) {
    Delivery moved{std::string(kMovedByAStop),
                   "MOVED by a run that was stopped", 0, false, true};
    Deliver(toss_ / moved.name, moved.bytes, kDeliveryTime);
    moved.stamp = StampOf(toss_dir_ + moved.name);
    // Added after the loop, so that MOVED.ZIP is not written to the inbound directory. As a member
    // of deliveries_ it still gets its line in the record of moves and its entry in
    // final_entries_.
    deliveries_.push_back(std::move(moved));
  }
}

// What the stopped run wrote before its first move: every new file. The
// stop fell before the mark of its one move.
void Scene::WriteRecordOfMoves() {
  std::vector<std::string> lines;
  for (const Delivery& delivery : deliveries_) {
    // DUP.ZIP is no new file, so the record has five lines: AGAIN.ZIP, the three NEW files and
    // MOVED.ZIP.
    if (delivery.second_delivery) continue;
    lines.push_back(FormatRecordedMove(
        {{delivery.name, delivery.stamp, today_}, toss_dir_}));
  }
  scratch_.Write(kMoveRecordFile, DosLines(lines));
}

void Scene::WriteProgramFiles() {
  const auto yesterday = static_cast<DayNumber>(today_ - 1);
  // Dated yesterday, the oldest day that loading keeps. With DUP.ZIP, added below under the stamp
  // of its inbound file, these are the entries that survive.
  kept_entries_ = {{"PREV.ZIP", kPreviousStamp, yesterday}};
  std::vector<HaveEntry> added;
  for (const Delivery& delivery : deliveries_) {
    if (delivery.second_delivery) {
      kept_entries_.push_back({delivery.name, delivery.stamp, yesterday});
    } else {
      added.push_back({delivery.name, delivery.stamp, today_});
    }
  }
  added.push_back(
      {std::string(kArchived),
       StampOf(std::string(kArchive) + "\\" + std::string(kArchived)), today_});
  // Kept entries first, then the new ones under today's date: PREV.ZIP, DUP.ZIP, AGAIN.ZIP,
  // NEW1.ZIP to NEW3.ZIP, MOVED.ZIP after a stop, and ARCH.ZIP, which was found rather than
  // received.
  final_entries_ = kept_entries_;
  final_entries_.insert(final_entries_.end(), added.begin(), added.end());

  std::vector<std::string> ledger_lines;
  for (const HaveEntry& entry : kept_entries_) {
    ledger_lines.push_back(FormatLedgerLine(entry));
  }
  // Dropped on loading: it is older than yesterday.
  ledger_lines.push_back(FormatLedgerLine(
      {"OLDER.ZIP", kPreviousStamp, static_cast<DayNumber>(today_ - 3)}));
  earlier_ledger_ = DosLines(ledger_lines);

  scratch_.Write(kConfigFile,
                 DosLines({"FILES " + files_dir_, "TOSS " + toss_dir_,
                           "UPLIST " + std::string(kList),
                           "PATHLST " + std::string(kArchive) + "\\",
                           "AUDIT *.TXT", "CRITICAL *.ZIP"}));
  scratch_.Write(kLedgerFile, earlier_ledger_);
  scratch_.Write(kLogFile, DosLines({" An earlier run"}));
  // STALE.ZIP is not on the list, so a report that still names it was not rewritten by the run.
  scratch_.Write(kMissingReport, StaleReport());
  scratch_.Write(kCriticalReport, StaleReport());
  if (run_.after_a_stop) WriteRecordOfMoves();
}

std::string_view Scene::StaleReport() { return "STALE.ZIP\r\n"; }

// As main runs it: a failure is also recorded in the log.
RunEnd Scene::Run(FileSystem& files) const {
  // Console, clock and log are new for each call, so what one run passes to the next on the same
  // scene goes through the files on disk.
  RecordingConsole console;
  FakeClock clock(clock_);
  RunLog log(files);
  try {
    return {RunEnd::Way::kReturned,
            RunKestrove(files, clock, console, log, kReferenceCopyBatch), ""};
  } catch (const RunFailure& failure) {
    // The log was built on `files`, so this entry goes through the same file system as the run.
    // Exceptions other than RunFailure are not caught here.
    log.RecordStop(failure);
    return {RunEnd::Way::kFailed, failure.code(), failure.ReportLine()};
  }
}

RunEnd Scene::RunInChild(FileSystem& files) const {
  // The qualified name is needed: inside the class, plain RunInChild would find this method. The
  // child's changes on disk stay, but what it changes in memory, such as a trace kept in `files`,
  // does not reach the parent.
  const ChildRun child = kestrove::RunInChild([&] { (void)Run(files); });
  if (child.exit_status == FaultyFileSystem::kStoppedStatus) {
    return {RunEnd::Way::kStopped, FaultyFileSystem::kStoppedStatus, ""};
  }
  // The run went to its end: whatever it returned, it was not stopped.
  return {RunEnd::Way::kReturned, child.exit_status.value_or(-1), ""};
}

std::vector<fs::path> Scene::RunDirectories() const {
  return {scratch_.path(), inbound_, toss_, scratch_.path() / kArchive};
}

void Scene::DeliverAgain(const Delivery& delivery) const {
  // The fixed delivery time gives the file the stamp it had at first.
  Deliver(inbound_ / delivery.name, delivery.bytes, kDeliveryTime);
}

std::optional<std::string> Scene::Inbound(std::string_view name) const {
  return ReadIfFile(inbound_ / name);
}

std::optional<std::string> Scene::Tossed(std::string_view name) const {
  return ReadIfFile(toss_ / name);
}

std::optional<PackedStamp> Scene::TossedStamp(std::string_view name) const {
  PosixFileSystem files;
  const std::vector<ListedFile> listed = files.ListFiles(
      toss_dir_ + std::string(name), ListingDetail::kWithStamps);
  if (listed.empty()) return std::nullopt;
  return listed.front().stamp;
}

std::optional<std::string> Scene::Here(std::string_view name) const {
  return ReadIfFile(scratch_.path() / name);
}

FaultyFileSystem::CopyWay CopyWayOf(const ReferenceRun& run) {
  return run.copies_block_by_block ? FaultyFileSystem::CopyWay::kBlockByBlock
                                   : FaultyFileSystem::CopyWay::kAsTheRealOne;
}

std::vector<std::string> CleanTrace(const ReferenceRun& run) {
  Scene scene(run);
  PosixFileSystem real;
  FaultyFileSystem faulty(real, CopyWayOf(run));
  Moment moment;
  moment.end = scene.Run(faulty);
  moment.expect_reference_state = true;
  moment.trace = faulty.trace();
  // Failures are reported without ending the function, so the caller gets the trace in any case.
  if (moment.end.way != RunEnd::Way::kReturned || moment.end.status != 0) {
    ADD_FAILURE() << run.name
                  << " does not run cleanly: " << moment.end.report_line;
  }
  for (const std::string& problem : BrokenInvariants(scene, moment)) {
    ADD_FAILURE() << run.name << ", clean run: " << problem;
  }
  return faulty.trace();
}

std::string_view OperationOf(std::string_view trace_entry) {
  // In "3 WriteBlock Kestrove.Log" start is 2 and the next blank is at 12, which gives 10
  // characters. Without a second blank the rest of the entry is taken. The result points into the
  // entry and must not outlive it.
  const size_t start = trace_entry.find(' ') + 1;
  return trace_entry.substr(start, trace_entry.find(' ', start) - start);
}

std::string DeliveryNameOf(std::string name) {
  if (!IsTemporaryCopyName(name)) return name;
  // A temporary name is one character, the delivery's name and a fixed tail. The temporary name of
  // the empty string has the length of the fixed parts, so the difference is the length of the
  // name: 9 for AGAIN.ZIP.
  return name.substr(1, name.size() - TemporaryCopyName("").size());
}

bool Holds(const std::vector<std::string>& trace, std::string_view operation,
           bool on_a_copy) {
  // One entry has to meet both conditions. With on_a_copy false, an entry that mentions a
  // temporary name anywhere does not count, such as a rename of a finished copy.
  return std::ranges::any_of(trace, [&](const std::string& entry) {
    return OperationOf(entry) == operation &&
           (entry.find(".kestrove-copy") != std::string::npos) == on_a_copy;
  });
}

}  // namespace kestrove
