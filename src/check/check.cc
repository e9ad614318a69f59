/*
 * Carries out one check from start to status. It builds a RunContext whose console drops its
 * output, then passes one CheckState through steps that fill it in turn: settings and drives, the
 * ledger's entries, the recorded moves, the plan. Later steps read what earlier ones left there,
 * so their order must stay.
 */
#include "check/check.h"

#include <optional>
#include <string>
#include <vector>

#include "check/check_configuration.h"
#include "check/check_ledger.h"
#include "check/check_plan.h"
#include "check/check_settings.h"
#include "dos/text_helpers.h"
#include "platform/console.h"
#include "run/program_files.h"
#include "run/run_context.h"
#include "run/run_driver.h"
#include "support/file_presence.h"
#include "support/run_log.h"

namespace kestrove {
namespace {

// The run's rules write progress lines while they search; a check shows
// only its report.
class SilentConsole : public Console {
 public:
  Status Clear() override { return Ok(); }
  Status MoveCursor(int, int) override { return Ok(); }
  Status WriteLine(std::string_view) override { return Ok(); }
  Status ShowTransient(std::string_view) override { return Ok(); }
  Status ClearTransient() override { return Ok(); }
};

}  // namespace

int CheckKestrove(FileSystem& files, HostLooks& host, Clock& clock,
                  CheckReport& report) {
  SilentConsole console;
  // Never opened: a check writes no log.
  RunLog log(files);
  RunContext run(files, console, log, clock, ReadRunClock(clock));
  CheckState check{run, host, report, std::nullopt, std::nullopt};
  RequireCurrentDirectory(files);
  PlanStart(check);
  if (check.stop) {
    PlanStatus(check);
    return kCheckFoundProblems;
  }
  if (!FileExistsHere(files, kConfigFile)) {
    check.Problem(std::string(kConfigFile) +
                  " not found in the current directory");
    // The 3 is the status a run would end with; the check itself gives kCheckCouldNotRead, 2.
    check.Plan("status: 3 no-configuration");
    return kCheckCouldNotRead;
  }
  const std::vector<DriveMapping> drives = CheckConfigLines(check);
  CheckSettings(check, drives);
  // A stop found in the configuration does not end the check here: the ledger is still read for
  // its problems, and PlanRun then returns at once.
  CheckLedger(check);
  CheckRecordedMoves(check);
  PlanRun(check);
  PlanStatus(check);
  return report.problems.empty() ? kCheckFoundNothing : kCheckFoundProblems;
}

}  // namespace kestrove
