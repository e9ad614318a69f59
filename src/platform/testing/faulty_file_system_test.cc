/*
 * Runs one fixed script of file operations through the faulty file system and compares what each
 * call reported with the bytes left on disk. A test sets a failure or stop, calls Run, then reads
 * the files with Content, which goes round the faulty layer and so is neither counted nor failed.
 * Both tables of cases rest on the operation numbers in Run: adding or moving a call there shifts
 * them. A stop ends the process, so those cases run in a child and the parent inspects the files.
 */
#include "platform/testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/system_file_system.h"
#include "support/listed_names.h"
#include "testing/linux_only_tests.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

// Turns results of different value types into strings that fit in one list. Error 101 at "write
// LOG.TXT" becomes "101 write LOG.TXT"; the error's reason is left out.
template <typename T>
std::string Outcome(const Result<T>& result) {
  if (result.ok()) return "ok";
  return std::to_string(result.error().code) + " " + result.error().place;
}

// Eight operations in a fresh directory: two lines into a new file, a
// block into an existing raw file, and the deletion of a file. Operations on
// a handle that did not open are skipped.
class Script {
 public:
  // Written through scratch_ directly, so these files use up no operation numbers and the first
  // call in Run is operation 1.
  Script() {
    scratch_.Write("DATA.BIN", "");
    scratch_.Write("OLD.TXT", "OLD");
  }

  // With nothing failing, 1 creates LOG.TXT, 2 and 3 write to it, 4 closes it, 5 opens DATA.BIN, 6
  // writes, 7 closes and 8 deletes OLD.TXT. A failed open drops the calls on its handle and moves
  // later ones up: if 5 fails, the deletion is operation 6 and six outcomes come back.
  std::vector<std::string> Run() {
    std::vector<std::string> outcomes;
    const Result<RawFile> log = faulty_.CreateOrTruncate("LOG.TXT");
    outcomes.push_back(Outcome(log));
    if (log.ok()) {
      // The string_view keeps the block to its five characters; a bare literal would convert to a
      // span that takes in the terminating zero too.
      outcomes.push_back(Outcome(
          faulty_.WriteBlock(log.value(), std::string_view("ONE\r\n"))));
      outcomes.push_back(Outcome(
          faulty_.WriteBlock(log.value(), std::string_view("TWO\r\n"))));
      outcomes.push_back(Outcome(faulty_.CloseRaw(log.value())));
    }
    const Result<RawFile> data =
        faulty_.Open("DATA.BIN", {OpenPurpose::kUpdating});
    outcomes.push_back(Outcome(data));
    if (data.ok()) {
      outcomes.push_back(Outcome(
          faulty_.WriteBlock(data.value(), std::string_view("ABCDEFGH"))));
      outcomes.push_back(Outcome(faulty_.CloseRaw(data.value())));
    }
    outcomes.push_back(Outcome(faulty_.Delete("OLD.TXT", Durability::kAtOnce)));
    return outcomes;
  }

  // The bytes of `name`, or "<none>" when it does not exist.
  std::string Content(std::string_view name) const {
    return scratch_.Exists(name) ? scratch_.Read(name) : "<none>";
  }

  FaultyFileSystem& faulty() { return faulty_; }

 private:
  ScratchDirectory scratch_;
  SystemFileSystem real_;
  FaultyFileSystem faulty_{real_};
};

struct FailureCase {
  const char* name;
  std::function<void(FaultyFileSystem&)> inject;
  std::vector<std::string> outcomes;
  std::string log;
  std::string data;
  std::string old;
};

TEST(FaultyFileSystemTest, FailingOperationsReportTheErrorAndDoNothing) {
  const std::string ok = "ok";
  // When operation 2 fails, "ONE" is lost and "TWO" is written at the start of the log. With
  // failures from 6 on, the close at 7 reports error 100 as well, and OLD.TXT survives because the
  // deletion at 8 does nothing.
  const std::vector<FailureCase> cases = {
      {"nothing injected",
       [](FaultyFileSystem&) {},
       {ok, ok, ok, ok, ok, ok, ok, ok},
       "ONE\r\nTWO\r\n",
       "ABCDEFGH",
       "<none>"},
      {"the second operation",
       [](FaultyFileSystem& faulty) { faulty.FailOperation(2, 101); },
       {ok, "101 write LOG.TXT", ok, ok, ok, ok, ok, ok},
       "TWO\r\n",
       "ABCDEFGH",
       "<none>"},
      {"a block write transfers nothing",
       [](FaultyFileSystem& faulty) { faulty.FailOperation(6, 101); },
       {ok, ok, ok, ok, ok, "101 write DATA.BIN", ok, ok},
       "ONE\r\nTWO\r\n",
       "",
       "<none>"},
      {"two chosen operations",
       [](FaultyFileSystem& faulty) {
         faulty.FailOperation(3, 101);
         faulty.FailOperation(8, 5);
       },
       {ok, ok, "101 write LOG.TXT", ok, ok, ok, ok, "5 delete OLD.TXT"},
       "ONE\r\n",
       "ABCDEFGH",
       "OLD"},
      {"every operation from the sixth",
       [](FaultyFileSystem& faulty) { faulty.FailFrom(6, 100); },
       {ok, ok, ok, ok, ok, "100 write DATA.BIN", "100 close DATA.BIN",
        "100 delete OLD.TXT"},
       "ONE\r\nTWO\r\n",
       "",
       "OLD"},
      {"the next operation on a path",
       [](FaultyFileSystem& faulty) { faulty.FailNextOn("DATA.BIN", 5); },
       {ok, ok, ok, ok, "5 open for reading and writing DATA.BIN", ok},
       "ONE\r\nTWO\r\n",
       "",
       "<none>"},
      {"a path spelled otherwise is another path",
       [](FaultyFileSystem& faulty) { faulty.FailNextOn("old.txt", 5); },
       {ok, ok, ok, ok, ok, ok, ok, ok},
       "ONE\r\nTWO\r\n",
       "ABCDEFGH",
       "<none>"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    c.inject(script.faulty());
    EXPECT_EQ(script.Run(), c.outcomes);
    EXPECT_EQ(script.Content("LOG.TXT"), c.log);
    EXPECT_EQ(script.Content("DATA.BIN"), c.data);
    EXPECT_EQ(script.Content("OLD.TXT"), c.old);
  }
}

TEST(FaultyFileSystemTest, HandleOperationsNameTheirPathAndFailOnce) {
  Script script;
  FaultyFileSystem& faulty = script.faulty();
  faulty.MapDrive('D', "/");
  const RawFile log = faulty.CreateOrTruncate("Kestrove.Log").value();
  // Set after the create, which is on the same path and would otherwise have used up the failure.
  faulty.FailNextOn("Kestrove.Log", 101);
  EXPECT_EQ(Outcome(faulty.WriteBlock(log, std::string_view("ONE\r\n"))),
            "101 write Kestrove.Log");
  EXPECT_EQ(Outcome(faulty.WriteBlock(log, std::string_view("TWO\r\n"))), "ok");
  EXPECT_EQ(Outcome(faulty.CloseRaw(log)), "ok");
  EXPECT_EQ(script.Content("Kestrove.Log"), "TWO\r\n");
  EXPECT_EQ(faulty.operations(), 4);
  EXPECT_EQ(faulty.trace(), (std::vector<std::string>{
                                "1 CreateOrTruncate Kestrove.Log",
                                "2 WriteBlock Kestrove.Log",
                                "3 WriteBlock Kestrove.Log",
                                "4 CloseRaw Kestrove.Log",
                            }));
}

TEST(FaultyFileSystemTest, OperationsWithoutResultGiveTheirFailureValue) {
  Script script;
  FaultyFileSystem& faulty = script.faulty();
  EXPECT_FALSE(faulty.ListFiles("*.*", ListingDetail::kWithStamps).empty());
  EXPECT_FALSE(ListedNames(faulty, "*.*").empty());
  EXPECT_TRUE(faulty.SameDirectory("", ""));
  EXPECT_GE(faulty.FreeBytes("").value(), 0);
  // The first 5 is an operation number, the second the error. The calls above come before it, so
  // the same four now fail.
  faulty.FailFrom(5, 5);
  EXPECT_TRUE(faulty.ListFiles("*.*", ListingDetail::kWithStamps).empty());
  EXPECT_TRUE(ListedNames(faulty, "*.*").empty());
  EXPECT_FALSE(faulty.SameDirectory("", ""));
  EXPECT_EQ(faulty.FreeBytes("").error().code, 5);
}

struct StopCase {
  const char* name;
  std::function<void(FaultyFileSystem&)> stop;
  std::string log;
  std::string data;
  std::string old;
};

// Linux only: a death test whose child is a fork that keeps the scratch
// directory.
LINUX_TEST(FaultyFileSystemTest, StopEndsTheProcessBeforeTheOperation) {
  // Half a block is rounded down: of the 5 bytes of "TWO\r\n" 2 are written, so the log ends in
  // "TW", and of "ABCDEFGH" 4 are. StopMidWriteAt(8) acts as a plain stop, since WriteBlock clears
  // its first half on return and the deletion sets none.
  const std::vector<StopCase> cases = {
      {"at the first operation",
       [](FaultyFileSystem& faulty) { faulty.StopAt(1); }, "<none>", "", "OLD"},
      // Each block is in the file as soon as it is written.
      {"at a line", [](FaultyFileSystem& faulty) { faulty.StopAt(3); },
       "ONE\r\n", "", "OLD"},
      {"at the last operation",
       [](FaultyFileSystem& faulty) { faulty.StopAt(8); }, "ONE\r\nTWO\r\n",
       "ABCDEFGH", "OLD"},
      {"in mid-line",
       [](FaultyFileSystem& faulty) { faulty.StopMidWriteAt(3); }, "ONE\r\nTW",
       "", "OLD"},
      {"in mid-block",
       [](FaultyFileSystem& faulty) { faulty.StopMidWriteAt(6); },
       "ONE\r\nTWO\r\n", "ABCD", "OLD"},
      {"in mid-write at an operation that writes nothing",
       [](FaultyFileSystem& faulty) { faulty.StopMidWriteAt(8); },
       "ONE\r\nTWO\r\n", "ABCDEFGH", "OLD"},
      {"with an action run at the stop",
       [](FaultyFileSystem& faulty) {
         faulty.StopAt(8);
         faulty.OnStop([] { std::filesystem::remove("LOG.TXT"); });
       },
       "<none>", "ABCDEFGH", "OLD"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    c.stop(script.faulty());
    // The stop was set before the fork, so the child inherits it. The child ends through
    // std::_Exit without destroying its scratch_, which leaves the directory for the parent to
    // read. A Run that reached its end would fail this check.
    EXPECT_EXIT((void)script.Run(),
                ::testing::ExitedWithCode(FaultyFileSystem::kStoppedStatus),
                "");
    EXPECT_EQ(script.Content("LOG.TXT"), c.log);
    EXPECT_EQ(script.Content("DATA.BIN"), c.data);
    EXPECT_EQ(script.Content("OLD.TXT"), c.old);
  }
}

}  // namespace
}  // namespace kestrove
