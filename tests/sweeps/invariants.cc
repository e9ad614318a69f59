#include "sweeps/invariants.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "run/program_files.h"
#include "testing/dos_lines.h"
#include "testing/program_run.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr int kNotCurrentStatus = 999;
constexpr std::string_view kMovedLabel = " Moved         ";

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
    reading.entries = scene.kept_entries();
    return reading;
  }
  reading.torn_end = !bytes->empty() && !bytes->ends_with("\r\n");
  for (const std::string& line : SplitDosLines(*bytes)) {
    const std::optional<HaveEntry> entry = ParseLedgerLine(line, scene.today());
    if (entry && FormatLedgerLine(*entry) == line) {
      reading.entries.push_back(*entry);
    } else {
      reading.damaged.push_back(line);
    }
  }
  return reading;
}

bool Records(const std::vector<HaveEntry>& entries, const Delivery& delivery) {
  return std::ranges::any_of(entries, [&](const HaveEntry& entry) {
    return entry.name == delivery.name && entry.stamp == delivery.stamp;
  });
}

// The entries in an order of their own: which of them a run sees first
// depends on what went before it.
std::vector<HaveEntry> Sorted(std::vector<HaveEntry> entries) {
  std::ranges::sort(entries, {}, [](const HaveEntry& entry) {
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
                                                     "OpenRawForUpdate",
                                                     "WriteBlock",
                                                     "Flush",
                                                     "SetStamp",
                                                     "Rename",
                                                     "Replace",
                                                     "Delete",
                                                     "DeleteIfSame",
                                                     "DeleteIfAbandoned",
                                                     "RestoreSetAsideFiles"};
  return writing.contains(operation);
}

// The paths of a trace entry ("12 Rename IN\A.ZIP OUT\A.ZIP").
std::vector<std::string> PathsOf(std::string_view trace_entry) {
  std::vector<std::string> paths;
  size_t start = trace_entry.find(' ');
  start = trace_entry.find(' ', start + 1);
  while (start != std::string_view::npos) {
    const size_t end = trace_entry.find(' ', start + 1);
    paths.emplace_back(trace_entry.substr(start + 1, end - start - 1));
    start = end;
  }
  return paths;
}

class Checker {
 public:
  Checker(const Scene& scene, const Moment& moment)
      : scene_(scene),
        moment_(moment),
        ledger_(ReadLedger(scene)),
        log_(SplitDosLines(scene.Here(kLogFile).value_or(""))) {}

  std::vector<std::string> Problems() && {
    CheckDeliveries();
    CheckToss();
    CheckLedger();
    CheckEarlierReports();
    CheckMovedLines();
    CheckWritesStayInside();
    if (moment_.end.way == RunEnd::Way::kReturned) CheckRecords();
    if (moment_.expect_reference_state) CheckReferenceState();
    return std::move(problems_);
  }

 private:
  void Fail(std::string problem) { problems_.push_back(std::move(problem)); }

  bool WholeInToss(const Delivery& delivery) const {
    return scene_.Tossed(delivery.name) == delivery.bytes;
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
        if (!WholeInToss(delivery)) {
          Fail(delivery.name +
               ", a second delivery, has no whole copy in TOSS");
        }
      } else if (inbound != delivery.bytes && !WholeInToss(delivery)) {
        Fail(delivery.name + " is lost: whole in neither directory");
      }
    }
  }

  // Under its final name a file is whole from the moment it appears there:
  // a downstream job may take it at any time. A copy under its temporary
  // name is no delivery yet; a run that went to its end leaves none.
  void CheckToss() {
    std::error_code ignored;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(scene_.toss_directory(), ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) {
        if (moment_.expect_reference_state) {
          Fail("a temporary copy is left in TOSS: " + name);
        }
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
          !WholeInToss(delivery)) {
        Fail(delivery.name +
             " is recorded but not whole in TOSS: the next run would delete "
             "it as a second delivery");
      }
    }
  }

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
      if (std::ranges::find(log_, moved) != log_.end() &&
          !WholeInToss(delivery)) {
        Fail("the log says " + delivery.name +
             " was moved, but it is not whole in TOSS");
      }
    }
  }

  void CheckWritesStayInside() {
    std::set<std::string> allowed;
    for (const fs::path& directory : scene_.RunDirectories()) {
      allowed.insert(fs::canonical(directory).string());
    }
    HostPaths paths;
    for (const std::string& entry : moment_.trace) {
      if (!Writes(OperationOf(entry))) continue;
      for (const std::string& path : PathsOf(entry)) {
        Result<HostEntry> host = paths.Locate(path);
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
      if (status == 0 && !(WholeInToss(delivery) && Recorded(delivery))) {
        Fail("status 0, but " + delivery.name +
             " was not passed on and recorded");
      }
    }
  }

  void ExpectReport(std::string_view report,
                    const std::vector<std::string>& names) {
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
      if (delivery.second_delivery) continue;
      if (!WholeInToss(delivery)) {
        Fail(delivery.name + " is not whole in TOSS");
      } else if (!Recorded(delivery)) {
        Fail(delivery.name + " is in TOSS, but the ledger does not record it");
      } else if (!moment_.stamps_may_differ.contains(delivery.name) &&
                 scene_.TossedStamp(delivery.name) != delivery.stamp) {
        Fail(delivery.name + " in TOSS does not carry its delivery's stamp");
      }
    }
    if (Sorted(ledger_.entries) != Sorted(scene_.final_entries())) {
      Fail("Kestrove.Hav is not that of an uninterrupted run: " +
           Shown(scene_.Here(kLedgerFile)));
    }
  }

  const Scene& scene_;
  const Moment& moment_;
  const LedgerReading ledger_;
  const std::vector<std::string> log_;
  std::vector<std::string> problems_;
};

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

std::vector<std::string> BrokenAfterStop(const Scene& scene,
                                         FileSystem& stopping,
                                         const std::vector<std::string>& trace,
                                         int k) {
  Moment moment;
  moment.end = scene.RunInChild(stopping);
  if (moment.end.way != RunEnd::Way::kStopped) {
    return {"the run was not stopped at operation " + std::to_string(k)};
  }
  // The operations before the stop are those of the clean run, whose
  // writes CleanTrace checked in its own scene.
  moment.stale_reports_allowed = ReportsDeletedFrom(trace, k);
  std::vector<std::string> problems;
  AppendProblems(problems, "after the stop: ", BrokenInvariants(scene, moment));
  AppendProblems(problems, "", BrokenAfterRerun(scene));
  return problems;
}

std::vector<std::string> BrokenAfterRerun(
    const Scene& scene, std::set<std::string> stamps_may_differ) {
  Moment moment;
  moment.expect_reference_state = true;
  moment.stamps_may_differ = std::move(stamps_may_differ);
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
