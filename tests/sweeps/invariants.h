// The invariants of the sweeps; invariants_test.cc proves that each of them
// catches its fault.
#ifndef KESTROVE_TESTS_SWEEPS_INVARIANTS_H_
#define KESTROVE_TESTS_SWEEPS_INVARIANTS_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "sweeps/consumer.h"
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
  // What the consumer and the senders did between a stopped run and this
  // run. What the consumer took from TOSS counts as passed on; what a
  // sender withdrew from FILES is not lost, and never arrived: the run must
  // not record it.
  ConsumerDoings consumer;
  // The files that the stopped run left in TOSS, unrecorded and without a
  // mark of their move that this run finds: one that the consumer took may
  // be moved again, as nothing tells this run that it moved, and one that
  // was renamed may go unrecorded, reported missing.
  std::set<std::string> unmarked_moves;
  // Of those, the copies: their sources stay in FILES until their marks
  // are made, so this run records every one of them, the copy that the
  // consumer took made anew.
  std::set<std::string> unmarked_copies;
  // The files that lay whole in TOSS after the stop and lie in FILES again
  // before this run, left there by a copy whose source was not deleted yet
  // or delivered again: second deliveries, which this run deletes rather
  // than moves, unless it may not know them (above).
  std::set<std::string> inbound_again;
};

// Every invariant that the scene's directories, ledger, reports and log
// break at `moment`, one text each; empty when all hold:
//  - every delivered file is whole in the inbound or the destination
//    directory or with the consumer, or it was a second delivery of a file
//    whole in TOSS or with the consumer;
//  - every file under its final name in TOSS is a whole delivery, and no
//    more temporary copies stand there than a batch of copies holds
//    (kReferenceCopyBatch);
//  - "Kestrove.Hav" is the earlier ledger or a ledger of whole lines, each
//    an entry that a run makes, the kept earlier entries among them; a file
//    it records is whole in TOSS or was taken from there, or the next run
//    would delete it;
//  - no report of the earlier run stands that the moment does not allow;
//  - no operation of the trace writes outside the current, inbound,
//    destination and PATHLST directories;
//  - the log names no move that did not happen;
//  - a run that returned left records that agree with what it did: the
//    log ends with its status, the reports name exactly the audited names
//    that the saved ledger lacks (the critical ones also in "Kestrove.Cri",
//    as many as the status), every moved file is recorded, and status 0
//    means that every new file was passed on and recorded;
//  - in the reference state, every file in TOSS is recorded, and so is
//    every file that the stopped run moved and the consumer took, unless
//    the moment allows it to go unrecorded; no file withdrawn from FILES
//    is recorded; and no second delivery is moved again.
std::vector<std::string> BrokenInvariants(const Scene& scene,
                                          const Moment& moment);

// What tells which moves of a stopped run carry a mark that the next run
// finds: the trace of the operations before the stop, which the stop left
// as they were; or, after a power cut that took back what had not reached
// the disk, the record of moves that the cut left.
enum class MarksLeft { kAsTraced, kAsOnDisk };

// A run stopped at operation `k` of the clean `trace`, and the world after
// it until the rerun.
struct StoppedRun {
  // Whether the run stopped where it was told to.
  bool stopped = false;
  // The invariants that the state after the stop breaks.
  std::vector<std::string> problems;
  // What the rerun's checks must allow.
  Moment rerun;
};

// Runs `stopping`, which ends the run at operation `k` of `trace`, in a
// child; checks the state it left, then lets `consumer` act.
StoppedRun StopThenConsume(const Scene& scene, FileSystem& stopping,
                           const std::vector<std::string>& trace, int k,
                           MarksLeft marks, const Consumer& consumer);

// StopThenConsume, then a normal rerun, checked.
std::vector<std::string> BrokenAfterStop(const Scene& scene,
                                         FileSystem& stopping,
                                         const std::vector<std::string>& trace,
                                         int k, MarksLeft marks,
                                         const Consumer& consumer);

// Reruns the scene normally, in this process, and checks that it recovers
// the reference state, as far as `allowed` says: stamps that may differ,
// what happened since a stopped run.
std::vector<std::string> BrokenAfterRerun(const Scene& scene,
                                          Moment allowed = {});

// Appends `more` to `problems`, each behind `context`.
void AppendProblems(std::vector<std::string>& problems,
                    std::string_view context,
                    const std::vector<std::string>& more);

// The reports whose deletion comes at operation `k` of `trace` or later.
std::set<std::string> ReportsDeletedFrom(const std::vector<std::string>& trace,
                                         int k);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_SWEEPS_INVARIANTS_H_
