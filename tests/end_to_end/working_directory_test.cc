// A run started in a current directory that cannot be named: one deeper
// than the system's longest path, or one removed while the batch job stood
// in it. Every file of a run is looked up there, so the run stops with the
// reason, touching nothing, rather than reading as a directory without
// Kestrove.Cfg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kConfig[] = "FILES IN\\\r\nTOSS OUT\\\r\n";

// A chain of directories below `base`, each named by 200 letters, deeper
// in all than PATH_MAX, made and removed through descriptors, as no path
// can name its bottom; the bottom holds Kestrove.Cfg, IN\FOO.ZIP and OUT.
class DeepDirectory {
 public:
  static constexpr int kLevels = PATH_MAX / 200 + 2;

  explicit DeepDirectory(const std::filesystem::path& base) {
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
      descriptors_.push_back(fd);
      mkdirat(fd, kName.c_str(), 0755);
      fd = openat(fd, kName.c_str(), O_RDONLY | O_DIRECTORY);
    }
    EXPECT_GE(fd, 0) << "cannot make the deep directory";
    bottom_ = fd;
    WriteAt("Kestrove.Cfg", kConfig);
    mkdirat(bottom_, "IN", 0755);
    mkdirat(bottom_, "OUT", 0755);
    WriteAt("IN/FOO.ZIP", "foo");
  }
  ~DeepDirectory() {
    for (const char* file : {"Kestrove.Cfg", "IN/FOO.ZIP", "OUT/FOO.ZIP"}) {
      unlinkat(bottom_, file, 0);
    }
    for (const char* directory : {"IN", "OUT"}) {
      unlinkat(bottom_, directory, AT_REMOVEDIR);
    }
    close(bottom_);
    while (!descriptors_.empty()) {
      unlinkat(descriptors_.back(), kName.c_str(), AT_REMOVEDIR);
      close(descriptors_.back());
      descriptors_.pop_back();
    }
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  // A wrap that steps down the chain one name at a time before the run;
  // bash's cd -P changes by the name itself where a whole path is too long.
  std::vector<std::string> Wrap() const {
    return {"bash", "-c",
            "i=0; while [ $i -lt " + std::to_string(kLevels) + " ]; do cd -P " +
                kName + " || exit 125; i=$((i + 1)); done; exec \"$@\"",
            "sh"};
  }

  // The bytes of `relative` at the bottom, "(none)" when it is not there.
  std::string Read(const char* relative) const {
    const int fd = openat(bottom_, relative, O_RDONLY);
    if (fd < 0) return "(none)";
    std::string bytes;
    char block[4096];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) bytes.append(block, got);
    close(fd);
    return bytes;
  }

 private:
  inline static const std::string kName = std::string(200, 'd');

  void WriteAt(const char* relative, std::string_view bytes) const {
    const int fd = openat(bottom_, relative, O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << relative;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
  }

  std::vector<int> descriptors_;
  int bottom_ = -1;
};

TEST(WorkingDirectory, TooDeepToNameStopsTheRunAndTheCheck) {
  ScratchDirectory dir;
  const DeepDirectory deep(dir.path());
  RunOptions options;
  options.wrap = deep.Wrap();

  const ProgramRun run = RunProgram(dir.path(), kRunTime, options);

  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.output, "Runtime error 005 at get the current directory.\n");
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(deep.Read("Kestrove.Cfg"), kConfig);
  EXPECT_EQ(deep.Read("Kestrove.Log"), "(none)");
  EXPECT_EQ(deep.Read("IN/FOO.ZIP"), "foo");

  options.arguments = {"--check"};
  const ProgramRun check = RunProgram(dir.path(), kRunTime, options);

  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.output,
            "problem: cannot read: Runtime error 005 at get the current "
            "directory.\n");
  EXPECT_EQ(deep.Read("Kestrove.Log"), "(none)");
}

// The batch job's directory is removed under it, Kestrove.Cfg with it.
TEST(WorkingDirectory, RemovedStopsTheRunAndTheCheck) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
    SCOPED_TRACE(arguments.empty() ? "run" : "check");
    ScratchDirectory dir;
    RunOptions options;
    options.arguments = arguments;
    options.wrap = {"sh", "-c",
                    "mkdir GONE && cd GONE && rmdir ../GONE && exec \"$@\"",
                    "sh"};

    const ProgramRun run = RunProgram(dir.path(), kRunTime, options);

    const std::string stop = "Runtime error 003 at get the current directory.";
    if (arguments.empty()) {
      EXPECT_EQ(run.status, 3);
      EXPECT_EQ(run.output, stop + "\n");
      EXPECT_EQ(run.console, "");
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.output, "problem: cannot read: " + stop + "\n");
    }
    EXPECT_FALSE(dir.Exists("GONE"));
  }
}

}  // namespace
}  // namespace kestrove
