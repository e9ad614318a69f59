#include "sweeps/invariants.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/posix/host_paths.h"
#include "platform/posix/posix_file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "run/ledger.h"
#include "run/move_record.h"
#include "run/program_files.h"
#include "support/temporary_copy.h"
#include "testing/dos_lines.h"
#include "testing/program_run.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

// This is the status as the run returns it, not as a process exit status, which keeps the low byte
// alone: 999 % 256 = 231.
constexpr int kNotCurrentStatus = 999;
// The padding is part of the label, since CheckMovedLines compares whole log lines.
constexpr std::string_view kMovedLabel = " Moved         ";

// The quotes keep an empty file, shown as "", apart from an absent one.
std::string Shown(const std::optional<std::string>& bytes) {
  return bytes ? "\"" + *bytes + "\"" : "nothing";
}

// "Kestrove.Hav" as the next run would load it.
struct LedgerReading {
  bool present = false;
  bool torn_end = false;
  std::vector<HaveEntry> entries;    // the whole entries, in file order
  std::vector<std::string> damaged;  // lines that are no whole entry
};

LedgerReading ReadLedger(const Scene& scene) {
  LedgerReading reading;
  const std::optional<std::string> bytes = scene.Here(kLedgerFile);
  if (!bytes) return reading;
  reading.present = true;
  // Its dropped line aside, the earlier ledger loads as its kept entries.
  if (*bytes == scene.earlier_ledger()) {
    // Without this case the line that loading drops would be reported as damage, although no run
    // has touched the file yet.
    reading.entries = scene.kept_entries();
    return reading;
  }
  // An empty ledger is whole. Any other must end in CR LF, or its last line was cut off.
  reading.torn_end = !bytes->empty() && !bytes->ends_with("\r\n");
  for (const std::string& line : SplitDosLines(*bytes)) {
    const std::optional<HaveEntry> entry = ParseLedgerLine(line, scene.today());
    // Parsing alone is not enough: the entry must also format back to the same bytes, so a line
    // that is readable but not as a run writes it counts as damaged.
    if (entry && FormatLedgerLine(*entry) == line) {
      reading.entries.push_back(*entry);
    } else {
      reading.damaged.push_back(line);
    }
  }
  return reading;
}

// The day is left out of the comparison, because a delivery is identified by its name and stamp
// whenever it was recorded.
bool Records(const std::vector<HaveEntry>& entries, const Delivery& delivery) {
  return std::ranges::any_of(entries, [&](const HaveEntry& entry) {
    return entry.name == delivery.name && entry.stamp == delivery.stamp;
  });
}

// The entries in an order of their own: which of them a run sees first
// depends on what went before it.
std::vector<HaveEntry> Sorted(std::vector<HaveEntry> entries) {
  std::ranges::sort(entries, {}, [](const HaveEntry& entry) {
    // The tuple holds references into the entry, so sorting by name, then stamp, then day copies
    // no strings.
    return std::tie(entry.name, entry.stamp, entry.day);
  });
  return entries;
}

bool Contains(const std::vector<HaveEntry>& entries, const HaveEntry& entry) {
  return std::ranges::find(entries, entry) != entries.end();
}

// The operations that write, create, rename or delete a file, and the
// handle operations that write to one.
bool Writes(std::string_view operation) {
  static const std::set<std::string_view> writing = {"CreateOrTruncate",
                                                     "CreateNew",
                                                     "OpenForAppending",
                                                     "Truncate",
                                                     "OpenForUpdating",
                                                     "WriteBlock",
                                                     "Flush",
                                                     "FlushTogether",
                                                     "SetStamp",
                                                     "Rename",
                                                     "Replace",
                                                     "Delete",
                                                     "DeleteIfSame",
                                                     "DeleteIfAbandoned",
                                                     "RestoreSetAsideFiles"};
  return writing.contains(operation);
}

// Whether the trace entry renames a file onto the name `name`: a move into
// TOSS by rename, or a copy's commit there. Only the name is compared, as
// the directories that a scene names by their host path differ from scene
// to scene; a run renames no other file onto a name of a delivery.
bool RenamesOnto(std::string_view trace_entry, std::string_view name) {
  if (OperationOf(trace_entry) != "Rename") return false;
  const std::string_view to =
      trace_entry.substr(trace_entry.find_last_of(' ') + 1);
  return to.substr(to.find_last_of("\\/") + 1) == name;
}

// Whether the trace entry is a step of a rename into TOSS that ends before
// its mark: the look at what took the name. The mark is a store into
// memory, no operation.
bool EndsTheRename(std::string_view trace_entry) {
  return OperationOf(trace_entry) == "PlainFileIdentity";
}

// The paths of a trace entry ("12 Rename IN\A.ZIP OUT\A.ZIP").
std::vector<std::string> PathsOf(std::string_view trace_entry) {
  std::vector<std::string> paths;
  size_t start = trace_entry.find(' ');
  // The first blank ends the number and the second ends the operation. In "12 Rename IN\A.ZIP
  // OUT\A.ZIP" they are at 2 and 9, so the first path starts at 10. An entry without a path, such
  // as "7 Flush", has no second blank and gives an empty list.
  start = trace_entry.find(' ', start + 1);
  while (start != std::string_view::npos) {
    const size_t end = trace_entry.find(' ', start + 1);
    // For the last path end is npos, and substr cuts the huge length down to the rest of the
    // entry. Paths are split at blanks, so a name containing one would come out in pieces.
    paths.emplace_back(trace_entry.substr(start + 1, end - start - 1));
    start = end;
  }
  return paths;
}

// Whether the trace entry renames a copy from its temporary name: the
// commit of a copy, whose mark waits for the sync of TOSS that ends the
// commit of its batch.
bool CommitsACopy(std::string_view trace_entry) {
  const std::vector<std::string> paths = PathsOf(trace_entry);
  return OperationOf(trace_entry) == "Rename" && !paths.empty() &&
         IsTemporaryCopyName(
             paths.front().substr(paths.front().find_last_of("\\/") + 1));
}

class Checker {
 public:
  Checker(const Scene& scene, const Moment& moment)
      : scene_(scene),
        moment_(moment),
        ledger_(ReadLedger(scene)),
        log_(SplitDosLines(scene.Here(kLogFile).value_or(""))) {}

  // Callable on a temporary only, because it moves the collected problems out and leaves the
  // checker spent.
  std::vector<std::string> Problems() && {
    CheckDeliveries();
    CheckToss();
    CheckLedger();
    CheckEarlierReports();
    CheckMovedLines();
    CheckWritesStayInside();
    // A run that was stopped or failed need not have reached its summary or saved its records, so
    // these are checked after a normal return alone.
    if (moment_.end.way == RunEnd::Way::kReturned) CheckRecords();
    if (moment_.expect_reference_state) CheckReferenceState();
    return std::move(problems_);
  }

 private:
  void Fail(std::string problem) { problems_.push_back(std::move(problem)); }

  bool WholeInToss(const Delivery& delivery) const {
    return scene_.Tossed(delivery.name) == delivery.bytes;
  }
  static bool HoldsWhole(const std::map<std::string, std::string>& files,
                         const Delivery& delivery) {
    const auto found = files.find(delivery.name);
    return found != files.end() && found->second == delivery.bytes;
  }
  bool TakenWhole(const Delivery& delivery) const {
    return HoldsWhole(moment_.consumer.taken_from_toss, delivery);
  }
  bool Withdrawn(const Delivery& delivery) const {
    return HoldsWhole(moment_.consumer.withdrawn, delivery);
  }
  // Whole in TOSS, or taken from there by the consumer.
  bool PassedOn(const Delivery& delivery) const {
    return WholeInToss(delivery) || TakenWhole(delivery);
  }
  // Taken by the consumer after a rename that this run cannot know of.
  bool MayGoUnrecorded(const Delivery& delivery) const {
    return TakenWhole(delivery) &&
           moment_.unmarked_moves.contains(delivery.name) &&
           !moment_.unmarked_copies.contains(delivery.name);
  }
  bool Recorded(const Delivery& delivery) const {
    return Records(ledger_.entries, delivery);
  }
  bool RecordsName(std::string_view name) const {
    return std::ranges::any_of(ledger_.entries, [&](const HaveEntry& entry) {
      return entry.name == name;
    });
  }

  void CheckDeliveries() {
    for (const Delivery& delivery : scene_.deliveries()) {
      const std::optional<std::string> inbound = scene_.Inbound(delivery.name);
      if (inbound && inbound != delivery.bytes) {
        Fail(delivery.name + " is damaged in the inbound directory");
      }
      if (delivery.second_delivery) {
        if (!PassedOn(delivery)) {
          Fail(delivery.name +
               ", a second delivery, has no whole copy in TOSS nor with the "
               "consumer");
        }
      } else if (inbound != delivery.bytes && !PassedOn(delivery) &&
                 !Withdrawn(delivery)) {
        Fail(delivery.name +
             " is lost: whole in neither directory nor with the consumer");
      }
    }
  }

  // The copy that a stop cut short of a file then withdrawn from FILES: it
  // stays until a run copies into TOSS again, which clears the copies that
  // stopped runs left (RemoveAbandonedCopies).
  bool CopyOfWithdrawnFile(std::string_view name) const {
    return std::ranges::any_of(moment_.consumer.withdrawn,
                               [&](const auto& file) {
                                 return name == TemporaryCopyName(file.first);
                               });
  }

  // Under its final name a file is whole from the moment it appears there:
  // a downstream job may take it at any time. A copy under its temporary
  // name is no delivery yet; a run that went to its end leaves none, and a
  // stop leaves no more than a batch holds, the work that it costs.
  void CheckToss() {
    std::error_code ignored;
    size_t temporary_copies = 0;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(scene_.toss_directory(), ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) {
        if (moment_.expect_reference_state && !CopyOfWithdrawnFile(name)) {
          Fail("a temporary copy is left in TOSS: " + name);
        }
        temporary_copies += IsTemporaryCopyName(name) ? 1 : 0;
        continue;
      }
      const auto delivery =
          std::ranges::find(scene_.deliveries(), name, &Delivery::name);
      if (delivery == scene_.deliveries().end()) {
        Fail(name + " in TOSS is no delivery");
      } else if (!WholeInToss(*delivery)) {
        Fail(name + " stands cut short under its final name in TOSS");
      }
    }
    if (temporary_copies > kReferenceCopyBatch.files) {
      Fail(std::to_string(temporary_copies) +
           " temporary copies in TOSS, more than a batch holds");
    }
  }

  void CheckLedger() {
    if (!ledger_.present) {
      Fail("Kestrove.Hav is gone");
      return;
    }
    if (ledger_.torn_end) Fail("Kestrove.Hav ends in a partial line");
    for (const std::string& line : ledger_.damaged) {
      Fail("Kestrove.Hav holds a line that is no whole entry: \"" + line +
           "\"");
    }
    for (const HaveEntry& entry : ledger_.entries) {
      if (!Contains(scene_.final_entries(), entry)) {
        Fail("Kestrove.Hav holds an entry no run makes: " +
             FormatLedgerLine(entry));
      }
    }
    for (const HaveEntry& entry : scene_.kept_entries()) {
      if (!Contains(ledger_.entries, entry)) {
        Fail("Kestrove.Hav lost the earlier entry of " + entry.name);
      }
    }
    for (const Delivery& delivery : scene_.deliveries()) {
      if (!delivery.second_delivery && Recorded(delivery) &&
          !PassedOn(delivery)) {
        Fail(delivery.name +
             " is recorded but not whole in TOSS, nor taken from there: the "
             "next run would delete it as a second delivery");
      }
    }
  }

  // An old report may survive if the run did not return and its deletion had not yet been carried
  // out at the stop. Comparing the contents with the stale text lets a new report of the same name
  // pass.
  void CheckEarlierReports() {
    for (std::string_view report : {kMissingReport, kCriticalReport}) {
      const bool allowed =
          moment_.end.way != RunEnd::Way::kReturned &&
          moment_.stale_reports_allowed.contains(std::string(report));
      if (!allowed && scene_.Here(report) == Scene::StaleReport()) {
        Fail(std::string(report) + " of the earlier run survives");
      }
    }
  }

  void CheckMovedLines() {
    for (const Delivery& delivery : scene_.deliveries()) {
      const std::string moved = std::string(kMovedLabel) + scene_.files_dir() +
                                delivery.name + " to " + scene_.toss_dir() +
                                delivery.name;
      if (std::ranges::find(log_, moved) != log_.end() && !PassedOn(delivery)) {
        Fail("the log says " + delivery.name +
             " was moved, but it is not whole in TOSS, nor taken from there");
      }
    }
  }

  void CheckWritesStayInside() {
    std::set<std::string> allowed;
    for (const fs::path& directory : scene_.RunDirectories()) {
      // Canonical paths have their symbolic links resolved, so one directory cannot appear under
      // two spellings.
      allowed.insert(fs::canonical(directory).string());
    }
    HostPaths paths;
    // BrokenAfterStop leaves the trace empty, so nothing is checked here for the stopped run
    // itself.
    for (const std::string& entry : moment_.trace) {
      if (!Writes(OperationOf(entry))) continue;
      for (const std::string& path : PathsOf(entry)) {
        Result<HostEntry> host = paths.Locate(path);
        // A path that cannot be located is reported as well, since it cannot be shown to lie
        // inside.
        if (!host.ok() || !allowed.contains(host.value().directory.path())) {
          Fail("operation " + entry + " writes outside the run's directories");
        }
      }
    }
  }

  // The reports name the audited names that the saved ledger lacks, which
  // the audit found neither received nor in a PATHLST directory.
  void CheckRecords() {
    const int status = moment_.end.status;
    if (log_.empty() ||
        !log_.back().ends_with("ExitCode=" + std::to_string(status))) {
      Fail("the log does not end with the summary of status " +
           std::to_string(status));
    }
    std::vector<std::string> missing;
    std::vector<std::string> critical;
    for (const Scene::ListedName& listed : scene_.audited_names()) {
      if (status == kNotCurrentStatus || RecordsName(listed.name)) continue;
      missing.push_back(listed.name);
      if (listed.critical) critical.push_back(listed.name);
    }
    ExpectReport(kMissingReport, missing);
    ExpectReport(kCriticalReport, critical);
    if (status != kNotCurrentStatus &&
        status != static_cast<int>(critical.size())) {
      Fail("status " + std::to_string(status) + " with " +
           std::to_string(critical.size()) + " critical names missing");
    }
    for (const Delivery& delivery : scene_.deliveries()) {
      if (delivery.second_delivery) continue;
      if (!scene_.Inbound(delivery.name) && WholeInToss(delivery) &&
          !Recorded(delivery)) {
        Fail(delivery.name + " was moved, but the saved ledger lacks it");
      }
      if (status == 0 && !(PassedOn(delivery) && Recorded(delivery))) {
        Fail("status 0, but " + delivery.name +
             " was not passed on and recorded");
      }
    }
  }

  void ExpectReport(std::string_view report,
                    const std::vector<std::string>& names) {
    // With no names the report must not exist at all; an empty file is a failure too.
    const std::optional<std::string> expected =
        names.empty() ? std::nullopt : std::optional(DosLines(names));
    const std::optional<std::string> found = scene_.Here(report);
    if (found != expected) {
      Fail(std::string(report) + " holds " + Shown(found) + ", not " +
           Shown(expected));
    }
  }

  void CheckReferenceState() {
    if (moment_.end.way != RunEnd::Way::kReturned) {
      Fail("the run failed: " + moment_.end.report_line);
    }
    for (const Delivery& delivery : scene_.deliveries()) {
      if (scene_.Inbound(delivery.name)) {
        Fail(delivery.name + " is still in the inbound directory");
      }
      if (!delivery.second_delivery) CheckPassedOnAndRecorded(delivery);
    }
    CheckSecondDeliveriesDeleted();
    if (Sorted(ledger_.entries) != Sorted(ExpectedEntries())) {
      Fail("Kestrove.Hav is not that of an uninterrupted run: " +
           Shown(scene_.Here(kLedgerFile)));
    }
  }

  // A file withdrawn from FILES was never passed on; CheckLedger and the
  // reports see that it is not recorded.
  void CheckPassedOnAndRecorded(const Delivery& delivery) {
    if (WholeInToss(delivery)) {
      if (!Recorded(delivery)) {
        Fail(delivery.name + " is in TOSS, but the ledger does not record it");
      } else if (!moment_.stamps_may_differ.contains(delivery.name) &&
                 scene_.TossedStamp(delivery.name) != delivery.stamp) {
        Fail(delivery.name + " in TOSS does not carry its delivery's stamp");
      }
    } else if (TakenWhole(delivery)) {
      if (!Recorded(delivery) && !MayGoUnrecorded(delivery)) {
        Fail(delivery.name +
             " was moved by the stopped run and taken from TOSS, but the "
             "ledger does not record it");
      }
    } else if (!Withdrawn(delivery)) {
      Fail(delivery.name + " is not whole in TOSS");
    }
  }

  // A file that this run knows as received goes the way of a second
  // delivery: deleted, not moved into TOSS again. One that the consumer
  // took after a move without a mark is not known, and moves again.
  void CheckSecondDeliveriesDeleted() {
    for (const Delivery& delivery : scene_.deliveries()) {
      if (!moment_.inbound_again.contains(delivery.name) ||
          (TakenWhole(delivery) &&
           moment_.unmarked_moves.contains(delivery.name))) {
        continue;
      }
      if (std::ranges::any_of(moment_.trace, [&](const std::string& entry) {
            return RenamesOnto(entry, delivery.name);
          })) {
        Fail(delivery.name +
             ", in FILES again after the stopped run passed it on, was moved "
             "again rather than deleted as a second delivery");
      }
    }
  }

  // The ledger of an uninterrupted run, less the entries of the files that
  // were withdrawn and of those that this run may not know.
  std::vector<HaveEntry> ExpectedEntries() const {
    std::vector<HaveEntry> expected;
    for (const HaveEntry& entry : scene_.final_entries()) {
      const auto delivery =
          std::ranges::find(scene_.deliveries(), entry.name, &Delivery::name);
      const bool left_out =
          delivery != scene_.deliveries().end() &&
          (Withdrawn(*delivery) ||
           (MayGoUnrecorded(*delivery) && !Recorded(*delivery)));
      if (!left_out) expected.push_back(entry);
    }
    return expected;
  }

  const Scene& scene_;
  const Moment& moment_;
  // Declared after scene_, since members are initialized in declaration order and this one and the
  // log are read from the scene.
  const LedgerReading ledger_;
  const std::vector<std::string> log_;
  std::vector<std::string> problems_;
};

// The deliveries that lie whole in TOSS.
std::set<std::string> DeliveriesWholeInToss(const Scene& scene) {
  std::set<std::string> names;
  for (const Delivery& delivery : scene.deliveries()) {
    if (scene.Tossed(delivery.name) == delivery.bytes) {
      names.insert(delivery.name);
    }
  }
  return names;
}

// The last rename onto `name` that the run stopped at operation `k` of
// `trace` made; rend() when it made none.
std::vector<std::string>::const_reverse_iterator LastMoveOnto(
    const std::vector<std::string>& trace, int k, std::string_view name) {
  return std::find_if(
      std::make_reverse_iterator(trace.begin() + (k - 1)), trace.rend(),
      [&](const std::string& entry) { return RenamesOnto(entry, name); });
}

// Whether the stop at operation `k` of `trace` fell after the last rename
// onto `name` and before the mark of that move was made: the mark of a
// rename comes right after the steps that end it, that of a copy right
// after the sync of TOSS that follows its commit, before the operation that
// follows, so a stop at that operation or later finds it made.
bool StopCutMarkOff(const std::vector<std::string>& trace, int k,
                    std::string_view name) {
  // Operations 1 to k - 1 were made; the one at k was not, or not wholly.
  const auto made = trace.begin() + (k - 1);
  const auto move = LastMoveOnto(trace, k, name);
  if (move == trace.rend()) return false;
  if (CommitsACopy(*move)) {
    const auto sync =
        std::find_if(move.base(), trace.end(), [](const std::string& entry) {
          return OperationOf(entry) == "SyncDirectoryOf";
        });
    return sync >= made;
  }
  const auto after_the_move = std::find_if_not(
      move.base(), trace.end(),
      [](const std::string& entry) { return EndsTheRename(entry); });
  return after_the_move > made;
}

// Whether the record of moves on disk holds the mark of `delivery`'s move.
bool MarkedOnDisk(const Scene& scene, const Delivery& delivery) {
  const std::vector<std::string> lines =
      SplitDosLines(scene.Here(kMoveRecordFile).value_or(""));
  return std::ranges::any_of(lines, [&](const std::string& line) {
    const std::optional<MoveMark> mark = ParseMoveMark(line);
    return mark && mark->name == delivery.name && mark->stamp == delivery.stamp;
  });
}

// The new files that the stopped run left whole in TOSS, unrecorded, and
// without a mark that the next run finds.
std::set<std::string> UnmarkedMoves(const Scene& scene,
                                    const std::vector<std::string>& trace,
                                    int k, MarksLeft marks) {
  const LedgerReading ledger = ReadLedger(scene);
  std::set<std::string> names;
  for (const Delivery& delivery : scene.deliveries()) {
    if (delivery.second_delivery ||
        scene.Tossed(delivery.name) != delivery.bytes ||
        Records(ledger.entries, delivery)) {
      continue;
    }
    const bool unmarked = marks == MarksLeft::kAsOnDisk
                              ? !MarkedOnDisk(scene, delivery)
                              : delivery.moved_without_mark ||
                                    StopCutMarkOff(trace, k, delivery.name);
    if (unmarked) names.insert(delivery.name);
  }
  return names;
}

}  // namespace

void AppendProblems(std::vector<std::string>& problems,
                    std::string_view context,
                    const std::vector<std::string>& more) {
  for (const std::string& problem : more) {
    problems.push_back(std::string(context) + problem);
  }
}

std::vector<std::string> BrokenInvariants(const Scene& scene,
                                          const Moment& moment) {
  return Checker(scene, moment).Problems();
}

StoppedRun StopThenConsume(const Scene& scene, FileSystem& stopping,
                           const std::vector<std::string>& trace, int k,
                           MarksLeft marks, const Consumer& consumer) {
  StoppedRun stopped;
  Moment moment;
  moment.end = scene.RunInChild(stopping);
  if (moment.end.way != RunEnd::Way::kStopped) {
    stopped.problems.push_back("the run was not stopped at operation " +
                               std::to_string(k));
    return stopped;
  }
  stopped.stopped = true;
  // The operations before the stop are those of the clean run, whose
  // writes CleanTrace checked in its own scene.
  moment.stale_reports_allowed = ReportsDeletedFrom(trace, k);
  AppendProblems(stopped.problems,
                 "after the stop: ", BrokenInvariants(scene, moment));
  const std::set<std::string> in_toss = DeliveriesWholeInToss(scene);
  stopped.rerun.unmarked_moves = UnmarkedMoves(scene, trace, k, marks);
  for (const std::string& name : stopped.rerun.unmarked_moves) {
    const auto move = LastMoveOnto(trace, k, name);
    if (move != trace.rend() && CommitsACopy(*move)) {
      stopped.rerun.unmarked_copies.insert(name);
    }
  }
  stopped.rerun.consumer = Consume(scene, consumer);
  for (const std::string& name : in_toss) {
    if (scene.Inbound(name)) stopped.rerun.inbound_again.insert(name);
  }
  return stopped;
}

std::vector<std::string> BrokenAfterStop(const Scene& scene,
                                         FileSystem& stopping,
                                         const std::vector<std::string>& trace,
                                         int k, MarksLeft marks,
                                         const Consumer& consumer) {
  StoppedRun stopped =
      StopThenConsume(scene, stopping, trace, k, marks, consumer);
  if (!stopped.stopped) return stopped.problems;
  AppendProblems(stopped.problems, "",
                 BrokenAfterRerun(scene, std::move(stopped.rerun)));
  return stopped.problems;
}

std::vector<std::string> BrokenAfterRerun(const Scene& scene, Moment allowed) {
  Moment moment = std::move(allowed);
  moment.expect_reference_state = true;
  PosixFileSystem real;
  FaultyFileSystem tracing(real);
  moment.end = scene.Run(tracing);
  moment.trace = tracing.trace();
  std::vector<std::string> problems;
  AppendProblems(problems,
                 "after the rerun: ", BrokenInvariants(scene, moment));
  return problems;
}

std::set<std::string> ReportsDeletedFrom(const std::vector<std::string>& trace,
                                         int k) {
  std::set<std::string> reports;
  // Operations count from 1 and the trace from 0, so k = 3 starts at index 2. Operation k itself
  // is included, as the stop may come before its deletion takes effect.
  for (size_t i = static_cast<size_t>(k - 1); i < trace.size(); ++i) {
    for (std::string_view report : {kMissingReport, kCriticalReport}) {
      if (OperationOf(trace[i]) == "Delete" &&
          trace[i].ends_with(' ' + std::string(report))) {
        reports.insert(std::string(report));
      }
    }
  }
  return reports;
}

}  // namespace kestrove
