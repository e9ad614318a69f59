#include "run/run_driver.h"

#include <new>
#include <string>

#include "dos/text_helpers.h"
#include "run/collection.h"
#include "run/comparison.h"
#include "run/config_file.h"
#include "run/ledger.h"
#include "run/look_alikes.h"
#include "run/move_record.h"
#include "run/program_files.h"
#include "run/run_context.h"
#include "run/run_metrics.h"
#include "run/run_output.h"
#include "support/calendar.h"
#include "support/dos_text_file.h"
#include "support/file_presence.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

constexpr int kNoConfigurationStatus = 3;
constexpr int kDirectoryBusyStatus = 250;

// Holds the run lock of the current directory for the length of the run.
// Two runs at once in one directory would share the ledger, its temporary
// file and the reports, and lose entries; a second run therefore touches
// nothing, not even the first run's reports.
class RunLock {
 public:
  explicit RunLock(FileSystem& files) : files_(files) {
    if (OrFail(files_.LockCurrentDirectory())) return;
    throw RunFailure::WithReportLine(
        kDirectoryBusyStatus,
        "Another kestrove run holds this directory; this run did nothing.");
  }
  ~RunLock() { files_.UnlockCurrentDirectory(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  FileSystem& files_;
};

// Reports of an earlier run must never outlive the start of this one, so
// that a run that ends early leaves none behind. One that cannot be deleted
// ends the run: it would stand beside this run's outcome as if this run had
// written it.
void DeleteOldReports(FileSystem& files) {
  DeleteIfPresent(files, kMissingReport);
  DeleteIfPresent(files, kCriticalReport);
}

void EnsureLogExists(FileSystem& files) {
  if (FileExistsHere(files, kLogFile)) return;
  OrFail(OrFail(CreateText(files, kLogFile)).Close());
}

int ShortRun(RunServices& run) {
  run.log.Open(kLogFile);
  AppendLogLine(run, " Kestrove.Cfg not found");
  run.log.Close();
  ShowLine(run, "Kestrove.Cfg not found");
  return kNoConfigurationStatus;
}

std::string HeaderDateLine(const RunClock& clock) {
  return "          Log for " + std::string(kDayNames[DayOfWeek(clock.today)]) +
         "   " + IntToText(clock.now.month) + "/" + IntToText(clock.now.day) +
         "/" + IntToText(clock.now.year) + "   " + IntToText(clock.now.hour) +
         ":" + IntToText(clock.now.minute);
}

void WriteLogHeader(RunServices& run, const RunClock& clock) {
  AppendLogLine(run, " ");
  AppendLogLine(run, HeaderDateLine(clock));
  AppendLogLine(run, std::string(10, ' ') + std::string(68, '-'));
}

// The steps of a full run once its configuration is read.
int CollectAndAudit(RunContext& context) {
  RunServices& run = context.services;
  const RunClock& clock = context.clock;
  const AuditSettings& settings = context.settings;
  HaveList& have_list = context.have_list;
  // Before anything is taken from or put in a directory the settings name:
  // the directories judged here are the ones the run goes on to use.
  RefuseLookAlikes(run.files, settings);
  context.counts.ledger = LoadHaveList(run, clock, have_list);
  // A stop from here on leaves this run's moves to its record of moves,
  // which the next run takes in before it collects.
  context.counts.recovered_moves =
      RecoverRecordedMoves(run, clock, settings, have_list);
  ClearScreen(run);
  CollectInbound(run, clock, settings, have_list, context.copy_batch,
                 context.counts.collection);
  AuditUpList(run, clock, settings, have_list, context.outcome);
  SaveHaveList(run, have_list);
  return context.outcome.exit_code;
}

// Once the configuration has said where the metrics go, every run ends
// with them: one that a failure stops too, whose failure then goes on to
// main, which tells it.
int EndingWithMetrics(RunContext& context) {
  int status = 0;
  try {
    status = CollectAndAudit(context);
  } catch (const RunFailure& failure) {
    WriteRunMetrics(context, {ExitStatusOf(failure.code()), true});
    throw;
  } catch (const std::bad_alloc&) {
    WriteRunMetrics(context, {ExitStatusOf(kErrorOutOfMemory), true});
    throw;
  }
  WriteRunMetrics(context, {ExitStatusOf(status), false});
  return status;
}

int FullRun(RunContext& context) {
  RunServices& run = context.services;
  TextFile config = OpenConfig(run.files);
  // A failure from here on leaves the log open, for main to record it.
  run.log.Open(kLogFile);
  WriteLogHeader(run, context.clock);
  LoadConfig(run, std::move(config), context.settings);
  const int status = EndingWithMetrics(context);
  run.log.Close();
  return status;
}

}  // namespace

// The date comes from the day number rather than from the clock, so that the
// run's date and its Today always agree.
RunClock ReadRunClock(Clock& clock) {
  const ClockReading now = clock.Now();
  RunClock run_clock;
  run_clock.today = TodayNumber(now);
  run_clock.now = DaysToDate(run_clock.today);
  run_clock.now.hour = now.hour;
  run_clock.now.minute = now.minute;
  run_clock.epoch_seconds = now.epoch_seconds;
  run_clock.timer_milliseconds = clock.MonotonicMilliseconds();
  return run_clock;
}

void RequireCurrentDirectory(FileSystem& files) {
  OrFail(files.CurrentDirectory());
}

int RunKestrove(FileSystem& files, Clock& clock, Console& console, RunLog& log,
                const CopyBatchBounds& copy_batch) {
  const RunLock lock(files);
  RequireCurrentDirectory(files);
  DeleteOldReports(files);
  RunContext context(files, console, log, clock, ReadRunClock(clock));
  context.copy_batch = copy_batch;
  EnsureLogExists(files);
  if (!FileExistsHere(files, kConfigFile)) return ShortRun(context.services);
  return FullRun(context);
}

}  // namespace kestrove
