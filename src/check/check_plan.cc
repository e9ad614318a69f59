#include "check/check_plan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "run/collection.h"
#include "run/comparison.h"
#include "run/reports.h"
#include "support/dos_text_file.h"
#include "support/run_failure.h"
#include "support/text_helpers.h"

namespace kestrove {
namespace {

// The words of a "file:" line; a new action of the collection is one more
// case here.
std::string_view ActionWords(InboundAction action) {
  switch (action) {
    case InboundAction::kLeaveUnsettled:
      return "leave younger-than-minage";
    case InboundAction::kDeleteDuplicate:
      return "delete second-delivery";
    case InboundAction::kLeaveLedgerFull:
      return "leave ledger-full";
    case InboundAction::kLeaveProgramName:
      return "leave program-file-name";
    case InboundAction::kMove:
      return "move";
  }
  return "";
}

// The words of a "file: leave" line for an entry no run ever touches.
std::string_view LeftOutWords(LeftOutKind kind) {
  switch (kind) {
    case LeftOutKind::kDirectory:
      return "directory";
    case LeftOutKind::kLink:
      return "link";
    case LeftOutKind::kSystem:
      return "system-file";
    case LeftOutKind::kHidden:
      return "hidden";
    case LeftOutKind::kNotDosName:
      return "not-8.3-name";
    case LeftOutKind::kOtherSpelling:
      return "other-spelling";
  }
  return "";
}

void StopAtRename(CheckState& check, int code, const std::string& source,
                  const std::string& dest, const std::string& why) {
  const RunFailure failure(code, "rename " + source + " to " + dest);
  check.Plan("file: stop " + why + " " + source);
  check.Problem(source + ": " + why + ", the rename fails: " +
                failure.ReportLine() + " A run stops here.");
  check.Stop(code, source + ": " + failure.ReportLine());
}

// A new file: renamed or copied into TOSS, as the run would try it. A name
// already in TOSS, or a TOSS that is not there, stops a rename; a copy
// refuses both and leaves the file.
void PlanMove(CheckState& check, const ListedFile& file) {
  RunContext& run = check.run;
  const std::string source = run.settings.files_dir + file.name;
  const std::string dest = run.settings.toss_dir + file.name;
  const Result<std::string> toss =
      run.services.files.HostPath(run.settings.toss_dir);
  const bool in_toss = toss.ok() && run.services.files.Attributes(dest).ok();
  const std::string to = " " + source + " to " + dest;
  // The listing names one of several spellings of a name; a look-up of the
  // name by itself refuses to choose among them, so a run cannot reach it.
  const Result<std::string> spelled = run.services.files.HostPath(source);
  const bool look_alike =
      !spelled.ok() && spelled.error().code == kErrorLookAlikeNames;
  if (MovesByRename(run.settings)) {
    if (look_alike) {
      return StopAtRename(check, kErrorLookAlikeNames, source, dest,
                          "two-spellings");
    }
    if (!toss.ok()) {
      return StopAtRename(check, toss.error().code, source, dest,
                          "toss-missing");
    }
    if (in_toss) {
      return StopAtRename(check, kErrorAccessDenied, source, dest,
                          "name-in-toss");
    }
    check.Plan("file: move rename" + to);
  } else if (!toss.ok() || look_alike) {
    check.Plan("file: leave copy-fails" + to);
    return;
  } else if (in_toss) {
    check.Plan("file: leave name-in-toss" + to);
    return;
  } else {
    check.Plan("file: move copy" + to);
  }
  RecordReceived(run.clock, run.have_list, file);
}

void PlanCollection(CheckState& check) {
  RunContext& run = check.run;
  if (CollectionSkipped(run.services, run.settings)) {
    check.Plan("collection: skipped, FILES and TOSS are the same directory");
    return;
  }
  // Entries the listing passes over stay whatever the run does.
  for (const LeftOutEntry& entry :
       run.services.files.ListLeftOut(run.settings.files_dir)) {
    check.Plan("file: leave " + std::string(LeftOutWords(entry.kind)) + " " +
               run.settings.files_dir + entry.name);
  }
  const InboundSurroundings around = SurroundingsOf(run.services, run.settings);
  for (const ListedFile& file :
       InboundFiles(run.services, run.settings, around)) {
    const InboundAction action = ChooseInboundAction(
        run.clock, run.settings, run.have_list, around, file);
    if (action == InboundAction::kMove) {
      PlanMove(check, file);
      if (check.stop) return;
    } else {
      check.Plan("file: " + std::string(ActionWords(action)) + " " +
                 run.settings.files_dir + file.name);
    }
  }
}

void PlanMissing(CheckState& check, const std::string& name) {
  RunContext& run = check.run;
  if (std::optional<RunFailure> full = RecordMissing(run.outcome, name)) {
    check.Problem(full->ReportLine() + " A run stops here.");
    check.Stop(full->code(), run.settings.up_list + ": " + full->ReportLine());
    return;
  }
  // The critical test sees the name as the MissingList holds it.
  const std::string& entered =
      run.outcome.missing_list[run.outcome.missing_list.size() - 1];
  check.Plan((IsCritical(run.settings, entered) ? "name: critical "
                                                : "name: missing ") +
             name);
}

void PlanListLine(CheckState& check, ListSearch& search, std::string line) {
  const ListLineVerdict judged = JudgeListLine(search, std::move(line));
  switch (judged.verdict) {
    case ListVerdict::kNoName:
      return;
    case ListVerdict::kReceived:
      check.Plan("name: received " + judged.name);
      return;
    case ListVerdict::kNotAudited:
      check.Plan("name: not-audited " + judged.name);
      return;
    case ListVerdict::kFoundElsewhere:
      check.Plan("name: found " + search.settings.path_list[judged.path_index] +
                 " " + judged.name);
      return;
    case ListVerdict::kMissing:
      PlanMissing(check, judged.name);
      return;
  }
}

void PlanAudit(CheckState& check) {
  RunContext& run = check.run;
  const std::string& up_list = run.settings.up_list;
  if (!check.current_list) {
    check.Plan("list: not current, nothing is audited");
    return;
  }
  check.Plan("list: " + up_list + " dated " + DateText(*check.current_list) +
             " current");
  FileSystem& files = run.services.files;
  ListSearch search{run.services, run.clock, run.settings, run.have_list, {}};
  TextFile list = OrFail(OpenTextForReading(files, up_list, Links::kFollowed,
                                            ByteOrderMark::kSkip));
  while (!check.stop && !OrFail(list.AtEnd())) {
    PlanListLine(check, search, OrFail(list.ReadLine(kListLineLength)));
  }
  if (list.skipped_byte_order_mark()) {
    check.Problem("UPLIST " + up_list + ": " + kByteOrderMarkProblem);
  }
  OrFail(list.Close());
}

std::string StatusText(int status) { return IntToText(status & 0xFF); }

}  // namespace

void PlanRun(CheckState& check) {
  if (check.stop) return;
  PlanCollection(check);
  if (check.stop) return;
  PlanAudit(check);
}

void PlanStatus(CheckState& check) {
  const RunContext& run = check.run;
  if (check.stop) {
    check.Plan("status: " + StatusText(check.stop->code) + " stops " +
               check.stop->text);
  } else if (!check.current_list) {
    check.Plan("status: " + StatusText(kNotCurrentExitCode) +
               " list-not-current");
  } else {
    const size_t critical = static_cast<size_t>(std::count_if(
        run.outcome.missing_list.begin(), run.outcome.missing_list.end(),
        [&](const std::string& name) {
          return IsCritical(run.settings, name);
        }));
    check.Plan(
        "status: " + StatusText(OutcomeExitCode(critical)) + " missing=" +
        IntToText(static_cast<int32_t>(run.outcome.missing_list.size())) +
        " critical=" + IntToText(static_cast<int32_t>(critical)));
  }
}

}  // namespace kestrove
