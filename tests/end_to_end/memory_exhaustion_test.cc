// A run that memory fails, as under `ulimit -v` or a container's limit: it
// stops as after any failure, with its report line and status 203 (the heap
// overflow of the DOS run-time), instead of being aborted by an exception
// that nobody caught.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kOutOfMemory[] = "Runtime error 203 at allocate memory.";
constexpr uint64_t kKiB = 1024;

void Prepare(const ScratchDirectory& dir) {
  dir.Write("Kestrove.Cfg", DosLines({"FILES IN\\", "TOSS OUT\\"}));
  dir.Write("IN/FOO.ZIP", "foo");
  dir.MakeDirectory("OUT");
}

// What a run stopped for memory leaves: the file in one place or the other,
// and its move recorded when it was made.
void ExpectLeftAsAfterAFailure(const ScratchDirectory& dir) {
  const bool moved = dir.Exists("OUT/FOO.ZIP");
  EXPECT_NE(moved, dir.Exists("IN/FOO.ZIP"));
  EXPECT_EQ(dir.Read(moved ? "OUT/FOO.ZIP" : "IN/FOO.ZIP"), "foo");
  if (moved) {
    EXPECT_TRUE(dir.Exists("Kestrove.Hav.journal") ||
                dir.Read("Kestrove.Hav").starts_with("FOO.ZIP"));
  }
  if (!dir.Exists("Kestrove.Log")) return;
  const std::vector<std::string> log = SplitDosLines(dir.Read("Kestrove.Log"));
  if (log.size() > 3) {
    EXPECT_EQ(log.back(), std::string(" ") + kOutOfMemory);
  }
}

struct LimitedRun {
  ProgramRun run;
  bool whole = false;  // ended as a run with enough memory ends
  bool stopped_for_memory = false;
};

LimitedRun RunLimitedTo(uint64_t limit, bool check) {
  SCOPED_TRACE(limit / kKiB);
  ScratchDirectory dir;
  Prepare(dir);
  RunOptions options;
  if (check) options.arguments = {"--check"};
  options.address_space_limit = limit;
  LimitedRun limited{RunProgram(dir.path(), kRunTime, options)};
  const ProgramRun& run = limited.run;
  EXPECT_EQ(run.console.find("after throwing"), std::string::npos)
      << run.console;
  limited.whole =
      check ? run.status == 1 &&
                  run.output.ends_with("status: 231 list-not-current\n")
            : run.status == 231 && run.output.empty();
  limited.stopped_for_memory =
      run.output.find("Runtime error 203") != std::string::npos;
  if (limited.stopped_for_memory) {
    EXPECT_EQ(run.output,
              check
                  ? "problem: cannot read: " + std::string(kOutOfMemory) + "\n"
                  : kOutOfMemory + std::string("\n"));
    EXPECT_EQ(run.status, check ? 2 : 203);
    ExpectLeftAsAfterAFailure(dir);
  }
  return limited;
}

// The limit grows in coarse steps to the first under which the run ends as
// it should, and then in fine steps through the mebibyte below it, so that
// every place where memory first fails is met whatever the build needs.
// Far below the run's needs the loader fails, or the C++ run-time finds no
// memory for its exceptions and ends the process with "terminate called
// without an active exception": nothing the program can catch.
TEST(MemoryExhaustion, EachLimitEndsInTheReportLineOrAWholeRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any "
                  "limit that lets the run start";
#endif
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "check" : "run");
    uint64_t enough = 2048 * kKiB;
    while (enough < 64 * 1024 * kKiB && !RunLimitedTo(enough, check).whole) {
      enough += 128 * kKiB;
    }
    ASSERT_LT(enough, 64 * 1024 * kKiB) << "no limit let the run through";
    int stopped = 0;
    for (uint64_t limit = enough - 1024 * kKiB; limit < enough;
         limit += 16 * kKiB) {
      if (RunLimitedTo(limit, check).stopped_for_memory) ++stopped;
    }
    EXPECT_GT(stopped, 0) << "no limit stopped the run for memory";
  }
}

}  // namespace
}  // namespace kestrove
