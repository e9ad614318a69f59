// No record of a move is lost, whatever stops the run: a failure after some
// moves, a break (SIGTERM) or a kill at any moment, and a consumer
// downstream that takes files out of TOSS before the next run. The next run
// then records every file that reached the destination, so it neither calls
// one missing nor passes a second delivery of it on. The one file that a
// kill catches between its move and the mark of it in the record may go
// unrecorded, and is then called missing: a loud false alarm, never a loss.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/inotify_trigger.h"
#include "testing/program_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kDeliveryTime[] = "2026-12-22 08:00:00";
constexpr char kListTime[] = "2026-12-22 07:00:00";
// The DOS stamp of kDeliveryTime, and the day of kRunTime.
constexpr int kDeliveryStamp = 1570127872;
constexpr int kToday = 46377;
constexpr char kCompare[] =
    " Compare EXPECTED.LST with Files Received and Audit/Critical names";
constexpr char kNoneMissing[] = " No Audit/Critical files missing";
constexpr char kAllFound[] = " All audited Files have been found, ExitCode=0";
constexpr int kBreakStatus = 255;
constexpr char kRecord[] = "Kestrove.Hav.journal";
// Where the consumer downstream puts what it takes out of TOSS.
constexpr char kTaken[] = "TAKEN";

void Configure(const ScratchDirectory& dir, const std::string& toss,
               const std::vector<std::string>& expected) {
  dir.Write("Kestrove.Cfg",
            DosLines({"FILES IN\\", "TOSS " + toss + "\\",
                      "UPLIST EXPECTED.LST", "CRITICAL *.DAT"}));
  dir.MakeDirectory("IN");
  dir.MakeDirectory(toss);
  dir.Write("EXPECTED.LST", DosLines(expected));
  SetFileTime(dir.path() / "EXPECTED.LST", kListTime);
}

// B.DAT finds its name taken in TOSS, which ends the run; A.DAT had moved
// by then and is recorded all the same.
// The failed run leaves the ledger as it was, and its record of moves for
// the next run, which takes it in before anything else.
TEST(MoveRecord, RunThatFailsAfterAMoveLeavesItsRecordToTheNext) {
  ScratchDirectory dir;
  Configure(dir, "INSTORE", {"A.DAT", "B.DAT"});
  WriteDelivery(dir, "IN/A.DAT", "a", kDeliveryTime);
  WriteDelivery(dir, "IN/B.DAT", "b", kDeliveryTime);
  dir.Write("INSTORE/B.DAT", "an older b");
  const std::string kStop =
      "Runtime error 005 at rename IN\\B.DAT to INSTORE\\B.DAT.\n";

  ProgramRun run = RunProgram(dir.path(), kRunTime);

  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, kStop);
  EXPECT_EQ(dir.Read("Kestrove.Hav"), "");
  EXPECT_TRUE(dir.Exists("Kestrove.Hav.journal"));
  EXPECT_EQ(dir.Read("INSTORE/A.DAT"), "a");
  EXPECT_EQ(dir.Read("IN/B.DAT"), "b");

  run = RunProgram(dir.path(), kRunTime);

  EXPECT_EQ(run.output, kStop);
  EXPECT_EQ(dir.Read("Kestrove.Hav"),
            LedgerLine("A.DAT", kDeliveryStamp, kToday));
}

struct Path {
  const char* name;
  const char* toss;
  // The moves that a kill can leave without their marks: a rename whose
  // mark was still to come, or the copies of a batch whose marks wait for
  // their names to be on disk.
  size_t unmarked_after_a_kill;
  // Whether a move without a mark is recorded all the same: a copy's
  // source stays in FILES until its mark is made.
  bool unmarked_recorded;
};
// The copy path puts its copies on disk in batches of at most this many
// files, as README tells.
constexpr size_t kCopyBatchFiles = 64;
constexpr Path kPaths[] = {{"rename path", "INSTORE", 1, false},
                           {"copy path", "OUT", kCopyBatchFiles, true}};

std::string Under(std::string_view directory, std::string_view name) {
  return std::string(directory) + "/" + std::string(name);
}

// Takes `name` out of TOSS into kTaken, as a consumer downstream would.
void Take(const ScratchDirectory& dir, std::string_view toss,
          std::string_view name) {
  fs::create_directories(dir.path() / kTaken);
  fs::rename(dir.path() / Under(toss, name), dir.path() / Under(kTaken, name));
}

// Ends the run with `signal`: SIGKILL ends all of it, SIGTERM (the break)
// goes to the program.
void EndWith(StartedProgram& run, int signal) {
  signal == SIGKILL ? run.Kill() : run.Break();
}
void EndWith(TriggerMoment& moment, int signal) {
  signal == SIGKILL ? moment.KillRun() : moment.BreakRun();
}

// Runs the program and ends it with `signal` at the moment `watch` tells
// of, held still from the event to the signal; the test fails when that
// moment never comes.
ProgramRun RunEndedAt(const ScratchDirectory& dir, TriggerWatch watch,
                      int signal) {
  InotifyTrigger trigger(std::move(watch), [signal](TriggerMoment& moment) {
    moment.StopRun();
    EndWith(moment, signal);
    return moment.name();
  });
  StartedProgram started =
      StartProgram(dir.path(), kRunTime, trigger.OnItsProcessor({}));
  trigger.Aim(started.process_group());
  ProgramRun run = started.Wait();
  EXPECT_TRUE(trigger.Finish().has_value()) << "the moment never came";
  return run;
}

// The moment the `n`-th file of the run takes its name in TOSS: its rename,
// or the commit of its copy. The move's mark is still to be written.
TriggerWatch Arrival(const ScratchDirectory& dir, std::string_view toss,
                     int n) {
  return {dir.path() / toss, IN_MOVED_TO,
          [n, arrived = 0](std::string_view name) mutable {
            return !name.starts_with(".") && ++arrived == n;
          }};
}

constexpr int kFiles = 200;

std::vector<std::string> DeliverFiles(const ScratchDirectory& dir) {
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back('F' + std::to_string(i) + ".DAT");
    WriteDelivery(dir, "IN/" + names.back(), names.back() + " bytes",
                  kDeliveryTime);
  }
  return names;
}

// How long a whole run of the files takes, to pick the random moments in.
std::chrono::steady_clock::duration WholeRunTime(const Path& path) {
  ScratchDirectory dir;
  Configure(dir, path.toss, DeliverFiles(dir));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunProgram(dir.path(), kRunTime).status, 0);
  return std::chrono::steady_clock::now() - start;
}

// When the run is ended: at a random moment of a whole run's length, or as
// the n-th file takes its name in TOSS, for an n picked at random.
enum class Moment { kRandom, kArrival };

struct Ending {
  int signal;
  Moment moment;
  std::chrono::steady_clock::duration whole_run;
};

// Runs the program in `dir` and ends it as `ending` says.
void RunEnded(const ScratchDirectory& dir, const Path& path,
              const Ending& ending, std::mt19937& random) {
  if (ending.moment == Moment::kRandom) {
    StartedProgram started = StartProgram(dir.path(), kRunTime);
    std::this_thread::sleep_for(std::uniform_int_distribution<long>(
                                    0, ending.whole_run.count())(random) *
                                std::chrono::steady_clock::duration(1));
    EndWith(started, ending.signal);
    return;
  }
  // One of the first half, so that the run has moves still to make: a
  // break must wait for the move's mark, then end the run.
  const int arrival = std::uniform_int_distribution<int>(1, kFiles / 2)(random);
  EXPECT_EQ(
      RunEndedAt(dir, Arrival(dir, path.toss, arrival), ending.signal).status,
      ending.signal == SIGKILL ? 128 + SIGKILL : kBreakStatus);
}

// The files in TOSS whose entry the ended run's record of moves holds
// without a mark: the one that a kill may catch between its move and its
// mark.
std::set<std::string> UnmarkedMoves(const ScratchDirectory& dir,
                                    std::string_view toss) {
  if (!dir.Exists(kRecord)) return {};
  std::set<std::string> entries;
  std::set<std::string> marked;
  for (const std::string& line : SplitDosLines(dir.Read(kRecord))) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "+R" || first == "+C") {
      marked.insert(second);
    } else {
      entries.insert(first);
    }
  }
  std::erase_if(entries, [&](const std::string& name) {
    return marked.contains(name) || !dir.Exists(Under(toss, name));
  });
  return entries;
}

// What the consumer takes out of TOSS before the next run.
enum class Takes { kEveryFile, kEveryOtherFile };

void Consume(const ScratchDirectory& dir, std::string_view toss,
             const std::vector<std::string>& names, Takes takes) {
  for (size_t i = 0; i < names.size(); ++i) {
    const bool wanted = takes == Takes::kEveryFile || i % 2 == 0;
    if (wanted && dir.Exists(Under(toss, names[i]))) {
      Take(dir, toss, names[i]);
    }
  }
}

// After the run that follows: each file delivered whole, into TOSS or to
// the consumer, once; recorded, and not called missing. A move without a
// mark is recorded where it is still to be found, else called missing, or,
// on the copy path, whose sources stay, copied again and recorded.
void ExpectEveryFileDeliveredAndRecorded(
    const ScratchDirectory& dir, const Path& path,
    const std::vector<std::string>& names,
    const std::set<std::string>& unmarked_moves) {
  const std::string_view toss = path.toss;
  const std::vector<std::string> missing =
      dir.Exists("Kestrove.Mis") ? SplitDosLines(dir.Read("Kestrove.Mis"))
                                 : std::vector<std::string>{};
  for (const std::string& name : missing) {
    EXPECT_TRUE(unmarked_moves.contains(name)) << name << " called missing";
  }
  EXPECT_TRUE(fs::is_empty(dir.path() / "IN"));
  const std::string ledger = dir.Read("Kestrove.Hav");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const bool in_toss = dir.Exists(Under(toss, name));
    const bool taken = dir.Exists(Under(kTaken, name));
    EXPECT_TRUE(in_toss || taken) << "lost";
    for (const std::string_view where : {toss, std::string_view(kTaken)}) {
      if (dir.Exists(Under(where, name))) {
        EXPECT_EQ(dir.Read(Under(where, name)), name + " bytes") << where;
      }
    }
    const bool recorded = ledger.find(LedgerLine(name, kDeliveryStamp,
                                                 kToday)) != std::string::npos;
    if (unmarked_moves.contains(name) && path.unmarked_recorded) {
      EXPECT_TRUE(recorded);
      EXPECT_EQ(std::ranges::count(missing, name), 0);
    } else if (unmarked_moves.contains(name)) {
      EXPECT_NE(recorded, std::ranges::count(missing, name) == 1);
    } else {
      EXPECT_FALSE(in_toss && taken) << "delivered twice";
      EXPECT_TRUE(recorded);
    }
  }
  EXPECT_FALSE(dir.Exists(kRecord));
}

// A run ended by a break or a kill at a random moment of its work, a
// consumer that takes some or all of what it moved out of TOSS, then a
// normal run: no file is lost, none delivered twice, every one recorded and
// none called missing. A break leaves no exception, as it waits for the
// move's mark; a kill may leave one renamed file, or the copies of one
// batch, moved without a mark, which the record tells.
TEST(MoveRecord, KilledRunLosesNoRecord) {
  constexpr int kSignals[] = {SIGTERM, SIGKILL};
  struct EndedRun {
    Moment moment;
    Takes takes;
  };
  constexpr EndedRun kEndedRuns[] = {
      {Moment::kRandom, Takes::kEveryFile},
      {Moment::kArrival, Takes::kEveryFile},
      {Moment::kRandom, Takes::kEveryOtherFile},
      {Moment::kArrival, Takes::kEveryOtherFile},
  };
  std::mt19937 random(20261222);
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    const auto whole_run = WholeRunTime(path);
    for (const int signal : kSignals) {
      SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
      for (const EndedRun& ended : kEndedRuns) {
        SCOPED_TRACE(ended.moment == Moment::kRandom ? "at random"
                                                     : "as a file arrives");
        ScratchDirectory dir;
        const std::vector<std::string> names = DeliverFiles(dir);
        Configure(dir, path.toss, names);
        RunEnded(dir, path, {signal, ended.moment, whole_run}, random);
        const std::set<std::string> unmarked_moves =
            UnmarkedMoves(dir, path.toss);
        EXPECT_LE(unmarked_moves.size(),
                  signal == SIGKILL ? path.unmarked_after_a_kill : 0u);
        Consume(dir, path.toss, names, ended.takes);

        const ProgramRun rerun = RunProgram(dir.path(), kRunTime);

        EXPECT_EQ(rerun.status, dir.Exists("Kestrove.Mis") ? 1 : 0)
            << rerun.output;
        ExpectEveryFileDeliveredAndRecorded(dir, path, names, unmarked_moves);
      }
    }
  }
}

// A break as FOO.DAT takes its name in TOSS waits for the move's mark, and
// the run ends with the break's status. A consumer then takes the file; the
// next run records it all the same, says so, does not call it missing and
// deletes a second delivery of it.
TEST(MoveRecord, FileTakenAfterABreakAsItArrivedIsRecorded) {
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    ScratchDirectory dir;
    Configure(dir, path.toss, {"FOO.DAT"});
    WriteDelivery(dir, "IN/FOO.DAT", "foo", kDeliveryTime);

    EXPECT_EQ(RunEndedAt(dir, Arrival(dir, path.toss, 1), SIGTERM).status,
              kBreakStatus);
    ASSERT_TRUE(dir.Exists(Under(path.toss, "FOO.DAT")));
    Take(dir, path.toss, "FOO.DAT");
    EXPECT_EQ(dir.Read(Under(kTaken, "FOO.DAT")), "foo");
    WriteDelivery(dir, "IN/FOO.DAT", "foo", kDeliveryTime);
    fs::remove(dir.path() / "Kestrove.Log");

    const ProgramRun next = RunProgram(dir.path(), kRunTime);

    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(
        dir.Read("Kestrove.Log"),
        LogHeader() +
            DosLines({" Recorded 1 file(s) moved by a run that was stopped",
                      " Recorded as moved, not found in TOSS " +
                          std::string(path.toss) + "\\FOO.DAT",
                      " Deleted Dup   IN\\FOO.DAT", kCompare, kNoneMissing,
                      kAllFound}));
    EXPECT_EQ(dir.Read("Kestrove.Hav"),
              LedgerLine("FOO.DAT", kDeliveryStamp, kToday));
    EXPECT_FALSE(dir.Exists("Kestrove.Mis"));
    EXPECT_FALSE(dir.Exists(kRecord));
    EXPECT_TRUE(fs::is_empty(dir.path() / "IN"));
    EXPECT_TRUE(fs::is_empty(dir.path() / path.toss));
  }
}

// A break as the run creates its temporary copy in TOSS: the copy goes with
// the run, nothing of it stays in TOSS, the source stays whole, and the next
// run delivers it.
TEST(MoveRecord, BreakAsTheTemporaryCopyIsCreatedLeavesNothingInToss) {
  ScratchDirectory dir;
  Configure(dir, "OUT", {"FOO.DAT"});
  // Large enough that the copy is still being made when the break comes.
  const std::string bytes(size_t{32} << 20, 'f');
  WriteDelivery(dir, "IN/FOO.DAT", bytes, kDeliveryTime);

  EXPECT_EQ(
      RunEndedAt(dir, TemporaryCopyIn(dir.path() / "OUT"), SIGTERM).status,
      kBreakStatus);
  EXPECT_TRUE(fs::is_empty(dir.path() / "OUT")) << "the break left a copy";
  EXPECT_TRUE(dir.Read("IN/FOO.DAT") == bytes);
  EXPECT_EQ(dir.Read("Kestrove.Hav"), "");

  EXPECT_EQ(RunProgram(dir.path(), kRunTime).status, 0);
  EXPECT_TRUE(dir.Read("OUT/FOO.DAT") == bytes);
  EXPECT_TRUE(fs::is_empty(dir.path() / "IN"));
  EXPECT_EQ(dir.Read("Kestrove.Hav"),
            LedgerLine("FOO.DAT", kDeliveryStamp, kToday));
  EXPECT_FALSE(dir.Exists(kRecord));
}

// A record of moves whose TOSS is out of reach (a drive letter that no
// DRIVE line leads to, a directory gone) tells nothing of an entry without
// a mark: the run leaves it out and says so, collects as usual, ends as its
// audit says and deletes the record. A mark still tells of the move.
TEST(MoveRecord, RecordOfATossOutOfReachStopsNoRun) {
  struct Case {
    const char* what;
    const char* toss;
    std::string mark;  // none when empty
    bool recorded;
  };
  const std::string stamp = std::to_string(kDeliveryStamp);
  const std::vector<Case> cases = {
      {"a drive without DRIVE line", "Q:\\OUT\\", "", false},
      {"a directory gone", "GONE\\", "", false},
      {"a drive without DRIVE line, copy marked", "Q:\\OUT\\",
       "+C A.DAT " + stamp, true},
      {"a drive without DRIVE line, rename marked", "Q:\\OUT\\",
       "+R A.DAT " + stamp + " 1 2 3 4 5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory dir;
    Configure(dir, "INSTORE", {"A.DAT", "B.DAT"});
    WriteDelivery(dir, "IN/B.DAT", "b", kDeliveryTime);
    std::string entry = LedgerLine("A.DAT", kDeliveryStamp, kToday);
    entry.resize(entry.size() - 2);
    std::vector<std::string> record = {entry + " " + c.toss};
    if (!c.mark.empty()) record.push_back(c.mark);
    dir.Write(kRecord, DosLines(record));

    const ProgramRun run = RunProgram(dir.path(), kRunTime);

    const std::string a_in_toss = std::string(c.toss) + "A.DAT";
    std::vector<std::string> log = {
        c.recorded ? " Recorded 1 file(s) moved by a run that was stopped"
                   : " Recorded 0 file(s) moved by a run that was stopped",
        c.recorded ? " Recorded as moved, not found in TOSS " + a_in_toss
                   : " Not recorded, cannot tell whether it moved " + a_in_toss,
        " Moved         IN\\B.DAT to INSTORE\\B.DAT", kCompare};
    std::string ledger = LedgerLine("B.DAT", kDeliveryStamp, kToday);
    if (c.recorded) {
      EXPECT_EQ(run.status, 0) << run.output;
      log.insert(log.end(), {kNoneMissing, kAllFound});
      ledger = LedgerLine("A.DAT", kDeliveryStamp, kToday) + ledger;
      EXPECT_FALSE(dir.Exists("Kestrove.Mis"));
    } else {
      EXPECT_EQ(run.status, 1) << run.output;
      log.insert(log.end(),
                 {" Critical Missing File      A.DAT", " 1 File(s) Missing",
                  " 1 Critical File(s), ExitCode=1"});
      EXPECT_EQ(dir.Read("Kestrove.Mis"), DosLines({"A.DAT"}));
    }
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(dir.Read("Kestrove.Log"), LogHeader() + DosLines(log));
    EXPECT_EQ(dir.Read("Kestrove.Hav"), ledger);
    EXPECT_EQ(dir.Read("INSTORE/B.DAT"), "b");
    EXPECT_FALSE(dir.Exists(kRecord));
  }
}

}  // namespace
}  // namespace kestrove
