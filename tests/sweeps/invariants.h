// The invariants of the sweeps; invariants_test.cc proves that each of them
// catches its fault.
#ifndef KESTROVE_TESTS_SWEEPS_INVARIANTS_H_
#define KESTROVE_TESTS_SWEEPS_INVARIANTS_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "sweeps/reference_runs.h"

namespace kestrove {

// What the checks may take for granted about the moment they look.
struct Moment {
  // How the run that was just made ended.
  RunEnd end;
  // The reports of the earlier run that may still stand, because the run
  // ended before their deletion was done. A run that returned deleted both.
  std::set<std::string> stale_reports_allowed;
  // Whether the state must be that of an uninterrupted run, as after a
  // rerun, except as the set below allows. Every file that an interrupted
  // run moved is then recorded: the next run finds it in the record of
  // moves.
  bool expect_reference_state = false;
  // New files whose stamp a tolerated failure kept from being set.
  std::set<std::string> stamps_may_differ;
  // The operations of the run, one trace entry each, as far as they are
  // known.
  std::vector<std::string> trace;
};

// Every invariant that the scene's directories, ledger, reports and log
// break at `moment`, one text each; empty when all hold:
//  - every delivered file is whole in the inbound or the destination
//    directory, or it was a second delivery of a file whole in TOSS;
//  - "Kestrove.Hav" is the earlier ledger or a ledger of whole lines, each
//    an entry that a run makes, the kept earlier entries among them; a file
//    it records is whole in TOSS, or the next run would delete it;
//  - no report of the earlier run stands that the moment does not allow;
//  - no operation of the trace writes outside the current, inbound,
//    destination and PATHLST directories;
//  - the log names no move that did not happen;
//  - a run that returned left records that agree with what it did: the
//    log ends with its status, the reports name exactly the audited names
//    that the saved ledger lacks (the critical ones also in "Kestrove.Cri",
//    as many as the status), every moved file is recorded, and status 0
//    means that every new file was passed on and recorded;
//  - in the reference state, every file in TOSS is recorded.
std::vector<std::string> BrokenInvariants(const Scene& scene,
                                          const Moment& moment);

// Runs `stopping`, which ends the run at operation `k` of `trace`, in a
// child; checks the state it left and then a normal rerun.
std::vector<std::string> BrokenAfterStop(const Scene& scene,
                                         FileSystem& stopping,
                                         const std::vector<std::string>& trace,
                                         int k);

// Reruns the scene normally, in this process, and checks that it recovers
// the reference state.
std::vector<std::string> BrokenAfterRerun(
    const Scene& scene, std::set<std::string> stamps_may_differ = {});

// Appends `more` to `problems`, each behind `context`.
void AppendProblems(std::vector<std::string>& problems,
                    std::string_view context,
                    const std::vector<std::string>& more);

// The reports whose deletion comes at operation `k` of `trace` or later.
std::set<std::string> ReportsDeletedFrom(const std::vector<std::string>& trace,
                                         int k);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_SWEEPS_INVARIANTS_H_
