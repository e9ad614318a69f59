// A run started by root in a directory that an uploader can write, as the
// inbound directory is the current one when FILES is empty: whatever the
// uploader puts under the names of the program's own files, before the run
// or while it runs, never makes the run write anywhere else or wait.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kListTime[] = "2026-12-22 07:00:00";
constexpr uid_t kUploader = 65534;
// Root's own file elsewhere, which a link planted by the uploader points
// to; its Ctrl-Z near the end would invite the log's cut.
constexpr char kTarget[] = "ROOTONLY/secret";
constexpr char kTargetBytes[] = "root's own\r\n\x1A\r\n";

enum class Plant { kLink, kFifo };

// Becomes the uploader: no groups, its group and its user.
void BecomeUploader() {
  if (setgroups(0, nullptr) != 0 || setgid(kUploader) != 0 ||
      setuid(kUploader) != 0) {
    _exit(70);
  }
}

// Puts a link to the target, or a FIFO, under `name`, as the uploader.
bool PlantAs(const fs::path& dir, const std::string& name, Plant plant) {
  const std::string path = (dir / name).string();
  const std::string target = (dir / kTarget).string();
  return plant == Plant::kLink ? symlink(target.c_str(), path.c_str()) == 0
                               : mkfifo(path.c_str(), 0666) == 0;
}

// An upload directory: writable by all, holding the configuration of a run
// whose one audited name is missing and critical, so that it writes both
// reports, and root's file in a directory of its own.
class OwnFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root and a second user";
    dir_.Write("Kestrove.Cfg",
               DosLines({"FILES", "TOSS INSTORE\\", "UPLIST LISTS\\LIST.TXT",
                         "AUDIT *.ZIP", "CRITICAL *.ZIP"}));
    dir_.MakeDirectory("INSTORE");
    WriteDelivery(dir_, "LISTS/LIST.TXT", "GONE.ZIP\r\n", kListTime);
    dir_.Write(kTarget, kTargetBytes);
    fs::permissions(dir_.path() / "ROOTONLY", fs::perms::owner_all);
    fs::permissions(dir_.path(), fs::perms::all);
  }

  // Plants before the run, as the uploader.
  void PlantBefore(const std::string& name, Plant plant) {
    const pid_t child = fork();
    if (child == 0) {
      BecomeUploader();
      _exit(PlantAs(dir_.path(), name, plant) ? 0 : 71);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Runs the program while the uploader watches the directory and plants
  // `planted` the moment an entry named `trigger` is created or deleted
  // (`mask`). The watcher is ended, and waited for, when the run is over,
  // whether or not it planted anything.
  ProgramRun RunWhilePlanting(uint32_t mask, const std::string& trigger,
                              const std::string& planted) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t watcher = fork();
    if (watcher == 0) {
      close(ready[0]);
      BecomeUploader();
      const int watch = inotify_init();
      if (watch < 0 || inotify_add_watch(watch, ".", mask) < 0) _exit(72);
      (void)!write(ready[1], "r", 1);
      alignas(inotify_event) char events[4096];
      while (true) {
        const ssize_t got = read(watch, events, sizeof events);
        if (got <= 0) _exit(73);
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<inotify_event*>(events + at);
          if (event->len > 0 && trigger == event->name) {
            _exit(PlantAs(dir_.path(), planted, Plant::kLink) ? 0 : 74);
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const ProgramRun run = RunProgram(dir_.path(), kRunTime);
    kill(watcher, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(watcher, &status, 0), watcher);
    return run;
  }

  void ExpectTargetUntouched() { EXPECT_EQ(dir_.Read(kTarget), kTargetBytes); }

  ScratchDirectory dir_;
};

// What stands under one of the program's names before the run: a link or
// a FIFO is refused where the run would open it, at once; a report or a
// temporary ledger in the way is passed by, as the run deletes the one and
// never opens the other.
TEST_F(OwnFilesTest, WhatIsPlantedBeforeTheRunIsNeverWrittenThrough) {
  struct Case {
    std::string name;
    Plant plant;
    int status;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"Kestrove.Log", Plant::kLink, 5,
       "Runtime error 005 at open for appending Kestrove.Log.\n"},
      {"Kestrove.Log", Plant::kFifo, 5,
       "Runtime error 005 at open for appending Kestrove.Log.\n"},
      {"Kestrove.Hav", Plant::kLink, 5,
       "Runtime error 005 at open for reading Kestrove.Hav.\n"},
      {"Kestrove.Hav", Plant::kFifo, 5,
       "Runtime error 005 at open for reading Kestrove.Hav.\n"},
      {"Kestrove.Hav.journal", Plant::kLink, 5,
       "Runtime error 005 at open for reading Kestrove.Hav.journal.\n"},
      {"Kestrove.Hav.journal", Plant::kFifo, 5,
       "Runtime error 005 at open for reading Kestrove.Hav.journal.\n"},
      {"Kestrove.Hav.new", Plant::kLink, 1, ""},
      {"Kestrove.Hav.new", Plant::kFifo, 1, ""},
      {"Kestrove.Mis", Plant::kLink, 1, ""},
      {"Kestrove.Cri", Plant::kFifo, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.plant == Plant::kLink ? " link" : " FIFO"));
    // What the case before left under the program's names goes.
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("Kestrove.") && name != "Kestrove.Cfg") {
        fs::remove(entry.path());
      }
    }
    PlantBefore(c.name, c.plant);
    const ProgramRun run = RunProgram(dir_.path(), kRunTime);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    ExpectTargetUntouched();
    if (c.status == 1) {
      EXPECT_EQ(dir_.Read("Kestrove.Mis"), "GONE.ZIP\r\n");
      EXPECT_EQ(dir_.Read("Kestrove.Cri"), "GONE.ZIP\r\n");
      EXPECT_TRUE(fs::is_regular_file(
          fs::symlink_status(dir_.path() / "Kestrove.Hav")));
    }
  }
}

// The second report's name is taken by a link the moment the first report
// appears, or the first report's the moment the old one is deleted at the
// start: whichever comes first, the link or the run's own file, nothing is
// written through a link, and a run that meets one stops on it.
TEST_F(OwnFilesTest, ReportLinkedDuringTheRunIsNeverWrittenThrough) {
  struct Case {
    uint32_t mask;
    std::string trigger;
    std::string planted;
  };
  const std::vector<Case> cases = {
      {IN_CREATE, "Kestrove.Mis", "Kestrove.Cri"},
      {IN_DELETE, "Kestrove.Mis", "Kestrove.Mis"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted + " at " + c.trigger);
    fs::remove(dir_.path() / "Kestrove.Cri");
    dir_.Write("Kestrove.Mis", "OLD.ZIP\r\n");
    const ProgramRun run = RunWhilePlanting(c.mask, c.trigger, c.planted);
    ExpectTargetUntouched();
    EXPECT_TRUE(
        fs::is_regular_file(fs::symlink_status(dir_.path() / "Kestrove.Hav")));
    if (fs::is_symlink(dir_.path() / c.planted)) {
      EXPECT_EQ(run.status, 5);
      EXPECT_EQ(run.output, "Runtime error 005 at create " + c.planted + ".\n");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(dir_.Read(c.planted), "GONE.ZIP\r\n");
    }
    fs::remove(dir_.path() / c.planted);
  }
}

// The uploader leaves a plain file under the ledger's temporary name, which
// the save removes as a leftover, and links the name to root's file the
// moment it is gone: the save never opens what stands there, and takes
// another name.
TEST_F(OwnFilesTest, TemporaryLedgerLinkedDuringTheSaveIsNeverWrittenThrough) {
  PlantBefore("Kestrove.Hav.new", Plant::kFifo);
  fs::remove(dir_.path() / "Kestrove.Hav.new");
  const pid_t child = fork();
  if (child == 0) {
    BecomeUploader();
    const int fd = open((dir_.path() / "Kestrove.Hav.new").c_str(),
                        O_WRONLY | O_CREAT | O_EXCL, 0666);
    _exit(fd >= 0 && write(fd, "left\r\n", 6) == 6 ? 0 : 75);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const ProgramRun run =
      RunWhilePlanting(IN_DELETE, "Kestrove.Hav.new", "Kestrove.Hav.new");

  ExpectTargetUntouched();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(
      fs::is_regular_file(fs::symlink_status(dir_.path() / "Kestrove.Hav")));
  // No temporary file of the run stays behind.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Kestrove.Hav.new")) {
      EXPECT_TRUE(fs::is_symlink(entry.symlink_status())) << name;
    }
  }
}

}  // namespace
}  // namespace kestrove
