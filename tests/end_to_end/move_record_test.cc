// No record of a move is lost, whatever stops the run: a failure after some
// moves, or the run killed at any moment. The next run then records every
// file that reached the destination, so it neither calls one missing nor
// passes a second delivery of it on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/dos_lines.h"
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
};

// A run killed at a random moment of its work, then a normal run: every
// file is in TOSS with its bytes, every one recorded, none called missing.
TEST(MoveRecord, KilledRunLosesNoRecord) {
  constexpr int kFiles = 200;
  constexpr int kKills = 4;
  const std::vector<Path> paths = {{"rename path", "INSTORE"},
                                   {"copy path", "OUT"}};
  std::mt19937 random(20261222);
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    std::chrono::steady_clock::duration whole_run{};
    for (int kill = 0; kill <= kKills; ++kill) {
      SCOPED_TRACE("kill " + std::to_string(kill));
      ScratchDirectory dir;
      std::vector<std::string> names;
      for (int i = 0; i < kFiles; ++i) {
        names.push_back('F' + std::to_string(i) + ".DAT");
        WriteDelivery(dir, "IN/" + names.back(), names.back() + " bytes",
                      kDeliveryTime);
      }
      Configure(dir, path.toss, names);
      // The first run goes uninterrupted and tells how long a run takes.
      const auto start = std::chrono::steady_clock::now();
      StartedProgram started = StartProgram(dir.path(), kRunTime);
      if (kill > 0) {
        std::this_thread::sleep_for(
            std::uniform_int_distribution<long>(0, whole_run.count())(random) *
            std::chrono::steady_clock::duration(1));
        started.Kill();
      }
      started.Wait();
      if (kill == 0) whole_run = std::chrono::steady_clock::now() - start;

      const ProgramRun rerun = RunProgram(dir.path(), kRunTime);

      EXPECT_EQ(rerun.status, 0) << rerun.output;
      EXPECT_TRUE(fs::is_empty(dir.path() / "IN"));
      const std::string ledger = dir.Read("Kestrove.Hav");
      for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(dir.Exists(std::string(path.toss) + "/" + name));
        EXPECT_EQ(dir.Read(std::string(path.toss) + "/" + name),
                  name + " bytes");
        EXPECT_NE(ledger.find(LedgerLine(name, kDeliveryStamp, kToday)),
                  std::string::npos);
      }
      EXPECT_FALSE(dir.Exists("Kestrove.Mis"));
      EXPECT_FALSE(dir.Exists("Kestrove.Hav.journal"));
    }
  }
}

}  // namespace
}  // namespace kestrove
