/*
 * Foretells what a run would do and writes it as plan lines, asking the host and the file system
 * about each change instead of making it. PlanRun goes through the ledger's writes, the
 * collection, the audit and the end in a run's order, and the first stop in CheckState keeps the
 * later phases from being planned. Planned moves are entered in the HaveList in memory, so later
 * files and the audit are judged as if the moves had happened. PlanStatus turns the stop or the
 * audit's outcome into the closing status line.
 */
#include "check/check_plan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "dos/text_helpers.h"
#include "run/collection.h"
#include "run/comparison.h"
#include "run/ledger.h"
#include "run/program_files.h"
#include "run/reports.h"
#include "run/run_counts.h"
#include "support/dos_text_file.h"
#include "support/file_copy.h"
#include "support/foreseen_changes.h"
#include "support/held_file.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// The words of a "file: leave" line for a file that a run leaves for a
// later one: the reason its metrics count it under.
std::string Leave(LeftInPlace reason) {
  return "leave " + std::string(LeftInPlaceWord(reason));
}

// The words of a "file:" line; a new action of the collection is one more
// case here.
std::string ActionWords(InboundAction action) {
  // There is no default case, so a compiler that warns about switches can point out an action
  // without words here.
  switch (action) {
    case InboundAction::kLeaveUnsettled:
      return Leave(LeftInPlace::kYoungerThanMinAge);
    case InboundAction::kDeleteDuplicate:
      return "delete second-delivery";
    case InboundAction::kLeaveLedgerFull:
      return Leave(LeftInPlace::kLedgerFull);
    case InboundAction::kLeaveProgramName:
      return Leave(LeftInPlace::kProgramFileName);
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

void StopAtRename(CheckState& check, const IoError& error,
                  const std::string& source, std::string_view why) {
  // The failure goes three ways: a plan line, a problem for the report, and the stop that
  // PlanCollection tests after each PlanMove to end its loop.
  const RunFailure failure(error);
  check.Plan("file: stop " + std::string(why) + " " + source);
  check.Problem(source + ": " + std::string(why) + ", the rename fails: " +
                failure.ReportLine() + " A run stops here.");
  check.Stop(failure.code(), source + ": " + failure.ReportLine());
}

// Why a rename fails, in the words of a "file: stop" line.
std::string_view RenameFailureWords(FileSystem& files, const IoError& error,
                                    const std::string& source,
                                    const std::string& dest) {
  // The look-alike error alone does not say which path has two spellings, so the source is
  // resolved by itself to find out.
  if (error.code == kErrorLookAlikeNames && !files.HostPath(source).ok()) {
    return "two-spellings";
  }
  if (error.code != kErrorAccessDenied) return "toss-missing";
  // Access denied has two causes to tell apart: a file of that name already in TOSS, or a
  // directory that may not be changed.
  return NameTaken(files, dest) ? "name-in-toss" : "not-writable";
}

// How MakeCopy would end for the file, judged by the copy's own
// rules through a handle that only reads: the words of the file's line
// when it would not copy the file anew, empty when it would.
std::string CopyWords(CheckState& check, const ListedFile& file,
                      const std::string& source, const std::string& dest,
                      int64_t& promised_bytes) {
  FileSystem& files = check.run.services.files;
  // The copy asks for write access to its source, which keeps read-only
  // files out as DOS did.
  if (!ForeseeOpenForUpdate(files, check.host, source).ok()) {
    return Leave(LeftInPlace::kSourceRefused);
  }
  Result<RawFile> opened =
      files.Open(source, {OpenPurpose::kReading, Links::kRefused});
  // This test must come before the general one below, or a file that another process holds would
  // be called refused instead of still being written.
  if (!opened.ok() && IsHeldElsewhere(opened.error().code)) {
    return Leave(LeftInPlace::kStillBeingWritten);
  }
  if (!opened.ok()) return Leave(LeftInPlace::kSourceRefused);
  HeldFile from(files, opened.value());
  const WriteSigns before = OrFail(files.WriteSignsOf(from.get()));
  // The bytes promised to files planned earlier go into this judgement, because none of those
  // copies has taken up any room on the disk yet.
  const CopyStart start =
      JudgeCopyStart(files, from.get(), before, file, dest, promised_bytes);
  switch (start.refusal) {
    case CopyRefusal::kNone:
      break;
    case CopyRefusal::kStillBeingWritten:
      return Leave(LeftInPlace::kStillBeingWritten);
    case CopyRefusal::kChangedSinceListed:
      return Leave(LeftInPlace::kChangedSinceListed);
    case CopyRefusal::kNoRoom:
      return Leave(LeftInPlace::kNoRoom);
  }
  // Each listed answer returns, so the code below is reached only when the name is free in TOSS. A
  // file copied before counts as a move and adds nothing to promised_bytes, as no new copy is
  // made.
  if (NameTaken(files, dest)) {
    switch (WhatIsInToss(files, from.get(), file, dest)) {
      case InToss::kCopiedBefore:
        return "move copied-before";
      case InToss::kSourceItself:
        return Leave(LeftInPlace::kSameFileInToss);
      case InToss::kSomethingElse:
        return Leave(LeftInPlace::kNameInToss);
    }
  }
  if (!ForeseeCreate(files, check.host, check.run.settings.toss_dir, dest)
           .ok()) {
    return Leave(LeftInPlace::kCopyFails);
  }
  // Only a file that would be copied anew adds its length. After files of 1000 and 500 bytes, the
  // third is judged with 1500 bytes promised; a file left in place leaves the sum as it was.
  promised_bytes += file.identity.length;
  return "";
}

// A new file: renamed or copied into TOSS, as the run's judgements of a
// rename and a copy take what the file system shows now.
void PlanMove(CheckState& check, MoveRoute route, const ListedFile& file,
              int64_t& promised_bytes) {
  RunContext& run = check.run;
  FileSystem& files = run.services.files;
  const AuditSettings& settings = run.settings;
  const std::string source = settings.files_dir + file.name;
  const std::string dest = settings.toss_dir + file.name;
  const std::string to = " " + source + " to " + dest;
  if (route == MoveRoute::kRename) {
    if (StillBeingWritten(run.services, source)) {
      check.Plan("file: " + Leave(LeftInPlace::kStillBeingWritten) + to);
      return;
    }
    // Only a kStop verdict ends the plan; with any other the file counts as moved and is recorded.
    const Status renamed = ForeseeRename(files, check.host, settings.files_dir,
                                         source, settings.toss_dir, dest);
    if (JudgeRename(renamed) == RenameEnd::kStop) {
      return StopAtRename(
          check, renamed.error(), source,
          RenameFailureWords(files, renamed.error(), source, dest));
    }
    check.Plan("file: move rename" + to);
    // Changes only the HaveList in memory. Without it the audit would not know of this move and
    // could call the name missing, and the choices for later files would miss it as well.
    RecordReceived(run.clock, run.have_list, file);
    return;
  }
  const std::string refused =
      CopyWords(check, file, source, dest, promised_bytes);
  if (!refused.empty()) {
    check.Plan("file: " + refused + to);
    // Tied to the wording in CopyWords: "move copied-before" is its only answer that begins with
    // "move", and the file counts as received although nothing is copied. An answer reworded there
    // must keep this beginning, and no "leave" answer may take it.
    if (refused.starts_with("move")) {
      RecordReceived(run.clock, run.have_list, file);
    }
    return;
  }
  // The copy is already known to work here, so a source that cannot be deleted changes only the
  // words of the line; the file is recorded as received either way.
  if (!ForeseeDelete(files, check.host, settings.files_dir, source).ok()) {
    check.Plan("file: copy source-stays" + to);
  } else if (route == MoveRoute::kCopyAcrossFileSystems) {
    check.Plan("file: move copy-across-file-systems" + to);
  } else {
    check.Plan("file: move copy" + to);
  }
  RecordReceived(run.clock, run.have_list, file);
}

// A second delivery goes, unless the file system keeps it.
void PlanDuplicate(CheckState& check, const ListedFile& file) {
  const std::string source = check.run.settings.files_dir + file.name;
  // A refused delete does not stop the run: the file stays, and the collection goes on with the
  // next one.
  if (ForeseeDelete(check.run.services.files, check.host,
                    check.run.settings.files_dir, source)
          .ok()) {
    check.Plan("file: delete second-delivery " + source);
  } else {
    check.Plan("file: " + Leave(LeftInPlace::kSecondDeliveryStays) + " " +
               source);
  }
}

// The record of moves, written before the first move when a file is new.
void PlanMoveRecord(CheckState& check, const std::vector<ListedFile>& files) {
  const HaveList& have_list = check.run.have_list;
  // A file is new when the HaveList lacks its name with this very stamp, so a known name with
  // another stamp counts as new. An empty listing, or one of known files only, needs no record and
  // cannot stop here.
  if (std::ranges::none_of(files, [&](const ListedFile& file) {
        return !have_list.Contains(file.name, file.stamp);
      })) {
    return;
  }
  RunServices& run = check.run.services;
  // The read-only ledger is tested first, and its failure is the one reported; the replacement of
  // the record is foreseen only when that test finds nothing.
  std::optional<RunFailure> failure = ReadOnlyLedgerFailure(run);
  if (!failure)
    failure = ForeseeReplaceWithLines(run, check.host, kMoveRecordFile);
  if (failure) check.StopAt(*failure, "the record of moves");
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
  const std::vector<ListedFile> files =
      InboundFiles(run.services, run.settings, around);
  // Comes before the lines for the listed files: if the record cannot be written, no file is
  // moved, and the plan must not promise any move.
  PlanMoveRecord(check, files);
  if (check.stop) return;
  const MoveRoute route = ChooseMoveRoute(run.services, run.settings);
  // Kept across the loop, as the copies share the room in TOSS.
  int64_t promised_bytes = 0;
  for (const ListedFile& file : files) {
    // Each choice sees the HaveList with the moves planned so far, so the order of the files
    // matters: an earlier move can take up the room in the ledger that a later file would need.
    const InboundAction action = ChooseInboundAction(
        run.clock, run.settings, run.have_list, around, file);
    if (action == InboundAction::kMove) {
      PlanMove(check, route, file, promised_bytes);
      if (check.stop) return;
    } else if (action == InboundAction::kDeleteDuplicate) {
      PlanDuplicate(check, file);
    } else {
      check.Plan("file: " + ActionWords(action) + " " + run.settings.files_dir +
                 file.name);
    }
  }
}

// The critical test sees the name as the MissingList holds it.
void PlanMissing(CheckState& check, const std::string& name) {
  const RunContext& run = check.run;
  // Takes the last entry for the one that belongs to this name. That holds only while
  // ReadExpectedList enters a missing name before it calls back; with an empty list, size() - 1
  // would wrap around.
  const std::string& entered =
      run.outcome.missing_list[run.outcome.missing_list.size() - 1];
  check.Plan((IsCritical(run.settings, entered) ? "name: critical "
                                                : "name: missing ") +
             name);
}

void PlanListLine(CheckState& check, const ListSearch& search,
                  const ListLineVerdict& judged) {
  switch (judged.verdict) {
    // A line without a name gets no plan line. The path index is used for kFoundElsewhere alone.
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
  // The HaveList handed over here already holds the planned moves, so PlanCollection has to run
  // before the audit.
  ListSearch search{run.services, run.clock, run.settings, run.have_list, {}};
  TextFile list = OrFail(OpenTextForReading(files, up_list, Links::kFollowed,
                                            ByteOrderMark::kSkip));
  // Names judged before a failure keep their plan lines. The stop does not return at once, so the
  // byte order mark is still noted and the list closed.
  if (std::optional<RunFailure> full = ReadExpectedList(
          search, list, run.outcome, [&](const ListLineVerdict& judged) {
            PlanListLine(check, search, judged);
          })) {
    check.Problem(full->ReportLine() + " A run stops here.");
    check.Stop(full->code(), up_list + ": " + full->ReportLine());
  }
  if (list.skipped_byte_order_mark()) {
    check.Problem("UPLIST " + up_list + ": " + kByteOrderMarkProblem);
  }
  OrFail(list.Close());
}

void StopUnlessSaved(CheckState& check, std::string_view at) {
  RunServices& run = check.run.services;
  // The same pair of tests as for the record of moves, here for the ledger itself; `at` tells the
  // reader of the report at which save the run would stop.
  std::optional<RunFailure> failure = ReadOnlyLedgerFailure(run);
  if (!failure) failure = ForeseeReplaceWithLines(run, check.host, kLedgerFile);
  if (failure) check.StopAt(*failure, at);
}

// A ledger that is not there is created before the collection, and one
// that a stopped run's record of moves adds to is saved then.
void PlanLedgerWrites(CheckState& check) {
  FileSystem& files = check.run.services.files;
  if (!files.Attributes(kLedgerFile).ok()) {
    if (Status created = ForeseeCreate(files, check.host, "", kLedgerFile);
        !created.ok()) {
      // Returns so that a later save cannot report a second stop after this one.
      check.StopAt(RunFailure(created.error()), "the ledger's creation");
      return;
    }
  }
  if (files.Attributes(kMoveRecordFile).ok()) {
    StopUnlessSaved(check, "the save of the recorded moves");
  }
}

// The reports of missing names, then the ledger's save.
void PlanEnd(CheckState& check) {
  const AuditOutcome& outcome = check.run.outcome;
  FileSystem& files = check.run.services.files;
  // Pairs each report with the names that would fill it. An empty list needs no report and so
  // cannot fail, and the first report that cannot be created ends the plan before the ledger's
  // save.
  for (const auto& [report, names] :
       {std::pair{kMissingReport, &outcome.missing_list},
        std::pair{kCriticalReport, &outcome.critical_missing_list}}) {
    if (names->empty()) continue;
    if (Status created = ForeseeCreate(files, check.host, "", report);
        !created.ok()) {
      check.StopAt(RunFailure(created.error()), "the reports");
      return;
    }
  }
  StopUnlessSaved(check, "the save of the ledger");
}

// Keeps the low 8 bits, which is all of an exit status that a POSIX parent gets from wait: 300
// shows as 44.
std::string StatusText(int status) { return IntToText(status & 0xFF); }

}  // namespace

void PlanStart(CheckState& check) {
  FileSystem& files = check.run.services.files;
  // Runs before the configuration is read, so it relies only on fixed names in the current
  // directory. A report that exists has to be deletable; one that does not is passed over.
  for (const std::string_view report : {kMissingReport, kCriticalReport}) {
    if (!files.Attributes(report).ok()) continue;
    if (Status deleted = ForeseeDelete(files, check.host, "", report);
        !deleted.ok()) {
      check.StopAt(RunFailure(deleted.error()), "the start");
      return;
    }
  }
  // A log that exists needs no creation, so only a missing one is foreseen.
  if (files.Attributes(kLogFile).ok()) return;
  if (Status created = ForeseeCreate(files, check.host, "", kLogFile);
      !created.ok()) {
    check.StopAt(RunFailure(created.error()), "the start");
  }
}

void PlanRun(CheckState& check) {
  // The stop may have been set while the configuration was read, before any phase began. One set
  // by PlanEnd needs no test here, as PlanStatus picks it up.
  if (check.stop) return;
  PlanLedgerWrites(check);
  if (check.stop) return;
  PlanCollection(check);
  if (check.stop) return;
  PlanAudit(check);
  if (check.stop) return;
  PlanEnd(check);
}

void PlanStatus(CheckState& check) {
  const RunContext& run = check.run;
  check.Plan(kCannotForeseeLine);
  // A stop outranks the other endings: it is shown even when the list is not current or names are
  // already missing.
  if (check.stop) {
    check.Plan("status: " + StatusText(check.stop->code) + " stops " +
               check.stop->text);
  } else if (!check.current_list) {
    check.Plan("status: " + StatusText(kNotCurrentExitCode) +
               " list-not-current");
  } else {
    // Counts with the test that PlanMissing uses for its lines, so the total agrees with them:
    // three missing names of which one is critical give missing=3 critical=1.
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
