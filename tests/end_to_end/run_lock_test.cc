// One run at a time in a directory: a second run, started while another
// holds the directory, touches nothing and says so; runs started in pairs,
// as an overlapping cron job starts them, deliver every file once and keep
// every ledger entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kDeliveryTime[] = "2026-12-22 08:00:00";
constexpr char kListTime[] = "2026-12-22 07:00:00";
constexpr int kDirectoryBusyStatus = 250;
constexpr char kBusyLine[] =
    "Another kestrove run holds this directory; this run did nothing.\n";

TEST(RunLock, RunWhileAnotherHoldsTheDirectoryTouchesNothing) {
  ScratchDirectory dir;
  dir.Write("Kestrove.Cfg", DosLines({"FILES IN\\", "TOSS INSTORE\\"}));
  dir.MakeDirectory("INSTORE");
  WriteDelivery(dir, "IN/FOO.ZIP", "foo", kDeliveryTime);
  dir.Write("Kestrove.Mis", "OLD.ZIP\r\n");
  dir.Write("Kestrove.Cri", "OLD.ZIP\r\n");
  // This test process holds the directory as a run in progress would.
  PosixFileSystem holder;
  const Result<bool> locked = holder.LockCurrentDirectory();
  ASSERT_TRUE(locked.ok() && locked.value());

  const ProgramRun run = RunProgram(dir.path(), kRunTime);

  EXPECT_EQ(run.status, kDirectoryBusyStatus);
  EXPECT_EQ(run.output, kBusyLine);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(dir.Read("Kestrove.Mis"), "OLD.ZIP\r\n");
  EXPECT_EQ(dir.Read("Kestrove.Cri"), "OLD.ZIP\r\n");
  EXPECT_FALSE(dir.Exists("Kestrove.Log"));
  EXPECT_FALSE(dir.Exists("Kestrove.Hav"));
  EXPECT_EQ(dir.Read("IN/FOO.ZIP"), "foo");
  EXPECT_TRUE(fs::is_empty(dir.path() / "INSTORE"));

  // A question needs no lock.
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    RunOptions options;
    options.arguments = {argument};
    EXPECT_EQ(RunProgram(dir.path(), kRunTime, options).status, 0);
  }

  holder.UnlockCurrentDirectory();
  EXPECT_EQ(RunProgram(dir.path(), kRunTime).status, 231);
  EXPECT_EQ(dir.Read("INSTORE/FOO.ZIP"), "foo");
}

struct Path {
  const char* name;
  const char* toss_dir;
};

std::string NameOf(int round, int file) {
  return 'R' + std::to_string(round) + 'F' + std::to_string(file) + ".DAT";
}

// What lies downstream of TOSS: nobody, or a consumer that takes every file
// out of TOSS into TAKEN between rounds, so that only the ledger tells a
// second delivery.
struct Downstream {
  const char* name;
  bool consumer;
};
constexpr char kTaken[] = "TAKEN";

// Takes every file out of TOSS, as a consumer downstream would.
void EmptyToss(const ScratchDirectory& dir, const std::string& toss) {
  fs::create_directories(dir.path() / kTaken);
  for (const auto& entry : fs::directory_iterator(dir.path() / toss)) {
    fs::rename(entry.path(), dir.path() / kTaken / entry.path().filename());
  }
}

// Round after round, new files and second deliveries of the last round's
// arrive, and two runs start at once. One of them does the work; the other
// finds the directory held, or starts when the first is done and finds
// nothing new. Every file must then be delivered once, into TOSS or to the
// consumer, with its first delivery's bytes, every entry be in the ledger,
// every second delivery be deleted, and no name be missing: the list names
// every file delivered so far, all critical.
void RunRoundsInPairs(const Path& path, const Downstream& downstream) {
  constexpr int kRounds = 8;
  constexpr int kFilesPerRound = 40;
  constexpr int kSecondDeliveriesPerRound = 2;
  ScratchDirectory dir;
  const std::string toss =
      std::string(path.toss_dir, 0, std::string(path.toss_dir).size() - 1);
  dir.Write("Kestrove.Cfg",
            DosLines({"FILES IN\\", std::string("TOSS ") + path.toss_dir,
                      "UPLIST EXPECTED.LST", "CRITICAL *.DAT"}));
  dir.MakeDirectory("IN");
  dir.MakeDirectory(toss);
  std::vector<std::string> delivered;
  int busy_runs = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (int file = 0; file < kFilesPerRound; ++file) {
      const std::string name = NameOf(round, file);
      WriteDelivery(dir, "IN/" + name, name + " first delivery", kDeliveryTime);
      delivered.push_back(name);
      if (round > 0 && file < kSecondDeliveriesPerRound) {
        WriteDelivery(dir, "IN/" + NameOf(round - 1, file), "second delivery",
                      kDeliveryTime);
      }
    }
    dir.Write("EXPECTED.LST", DosLines(delivered));
    SetFileTime(dir.path() / "EXPECTED.LST", kListTime);

    StartedProgram first = StartProgram(dir.path(), kRunTime);
    StartedProgram second = StartProgram(dir.path(), kRunTime);
    int worked = 0;
    for (const ProgramRun& run : {first.Wait(), second.Wait()}) {
      if (run.status == kDirectoryBusyStatus) {
        EXPECT_EQ(run.output, kBusyLine);
        ++busy_runs;
      } else {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        ++worked;
      }
    }
    EXPECT_GE(worked, 1);

    EXPECT_TRUE(fs::is_empty(dir.path() / "IN"));
    const std::string ledger = dir.Read("Kestrove.Hav");
    for (const std::string& name : delivered) {
      SCOPED_TRACE(name);
      const std::string in_toss = toss + "/" + name;
      const std::string taken = std::string(kTaken) + "/" + name;
      ASSERT_NE(dir.Exists(in_toss), dir.Exists(taken)) << "not delivered once";
      EXPECT_EQ(dir.Read(dir.Exists(in_toss) ? in_toss : taken),
                name + " first delivery");
      EXPECT_NE(ledger.find(name + std::string(12 - name.size(), ' ')),
                std::string::npos);
    }
    EXPECT_FALSE(dir.Exists("Kestrove.Mis"));
    EXPECT_FALSE(dir.Exists("Kestrove.Cri"));
    if (downstream.consumer) EmptyToss(dir, toss);
  }
  // Without an overlap the pairs would prove nothing about the lock.
  EXPECT_GT(busy_runs, 0);
  const std::vector<std::string> log = SplitDosLines(dir.Read("Kestrove.Log"));
  EXPECT_EQ(
      std::ranges::count_if(log,
                            [](const std::string& line) {
                              return line.starts_with(" Deleted Dup   IN\\");
                            }),
      (kRounds - 1) * kSecondDeliveriesPerRound);
}

TEST(RunLock, RunsStartedInPairsDeliverEveryFileOnceAndKeepEveryEntry) {
  const std::vector<Path> paths = {{"rename path", "INSTORE\\"},
                                   {"copy path", "OUT\\"}};
  const std::vector<Downstream> downstreams = {{"TOSS kept", false},
                                               {"TOSS emptied", true}};
  for (const Path& path : paths) {
    for (const Downstream& downstream : downstreams) {
      SCOPED_TRACE(std::string(path.name) + ", " + downstream.name);
      RunRoundsInPairs(path, downstream);
    }
  }
}

}  // namespace
}  // namespace kestrove
