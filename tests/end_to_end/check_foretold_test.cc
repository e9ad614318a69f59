// kestrove --check foretells the run. On each scene of the table the check
// changes nothing under its directory; a run with the same options at the
// same time then does to every file what the check's line for it said, as
// one table of what each fate and reason means on disk and in the log, and
// ends with the status of the check's last line. Each scene names the lines
// it is about as well, so that it shows its case foretold, not only a check
// and a run that agree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "testing/tree_listing.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kNow[] = "2026-12-22 10:00:00";
constexpr char kDelivered[] = "2026-12-22 08:00:00";
// The DOS stamp of kDelivered and the day number of kNow.
constexpr int kDeliveredStamp = 1570127872;
constexpr int kToday = 46377;
// Listed, critical and never delivered: every audit reports it.
constexpr char kNeverDelivered[] = "LATE.ZIP";
// The most ledger entries a run loads, and the most its table holds.
constexpr size_t kLoadedEntries = 1500;
constexpr size_t kLedgerTable = 2500;

// What a scene needs beyond a scratch directory and the program.
enum class Needs {
  kNothing,
  // A write lease, a link, a FIFO or two spellings of a name: Linux's own,
  // which the Windows program under Wine cannot show.
  kLinux,
  // A second user or a mount, which only root can make, on Linux.
  kRoot,
};

struct Delivery {
  std::string path;  // below the scratch directory
  size_t size = 0;   // 0 for a line of its own
};

class Scene;

struct Row {
  std::string name;
  // The directories that FILES and TOSS name, below the scratch directory.
  std::string files_dir;
  std::string toss_dir;
  std::vector<Delivery> deliveries;  // dated kDelivered
  // Names that the ledger saw delivered at kDelivered today.
  std::vector<std::string> ledger = {};
  std::vector<std::string> more_config = {};
  // Done last, on the scene that the rest made.
  std::function<void(Scene&)> arrange = nullptr;
  RunOptions options = {};
  Needs needs = Needs::kNothing;
  // A clock a minute ahead of now rather than kNow, so that a file written
  // now is younger than a MINAGE.
  bool clock_ahead_of_now = false;
  // Lines the check must print, whole.
  std::vector<std::string> foretold = {};
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Where a row runs, with what its arrangement keeps in force until the row
// is done: descriptors held open and mounts. The mounts are made in a mount
// namespace of the test's own, which the check and the run it starts
// inherit and no other process sees; they go before the directory does.
class Scene {
 public:
  explicit Scene(const Row& row)
      : files_(dir_.path() / row.files_dir),
        toss_(dir_.path() / row.toss_dir) {}
  ~Scene() {
    for (const int fd : held_) close(fd);
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) {
      umount2(mount->c_str(), MNT_DETACH);
    }
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const ScratchDirectory& dir() const { return dir_; }
  const fs::path& root() const { return dir_.path(); }
  const fs::path& files() const { return files_; }
  const fs::path& toss() const { return toss_; }

  // Opens `path` for writing, as a sender still writing it would have it.
  void HoldOpenForWriting(const fs::path& path) {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
      ADD_FAILURE() << "cannot open " << path;
      return;
    }
    held_.push_back(fd);
  }
  void MountTmpfs(const fs::path& path, const std::string& options) {
    Mount("kestrove", path, "tmpfs", 0, options.c_str());
  }
  // `lower` seen in `target` too, through an overlay whose other
  // directories lie in the scratch directory.
  void MountOverlay(const fs::path& lower, const fs::path& target) {
    const fs::path upper = dir_.path() / "UPPER";
    const fs::path work = dir_.path() / "WORK";
    fs::create_directory(upper);
    fs::create_directory(work);
    const std::string options = "lowerdir=" + lower.string() +
                                ",upperdir=" + upper.string() +
                                ",workdir=" + work.string();
    Mount("kestrove", target, "overlay", 0, options.c_str());
  }
  // `path` seen through a read-only bind mount of itself.
  void MountReadOnly(const fs::path& path) {
    Mount(path.c_str(), path, nullptr, MS_BIND, nullptr);
    Mount(nullptr, path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
  }

 private:
  void Mount(const char* source, const fs::path& target, const char* type,
             unsigned long flags, const char* options) {
    // Once for the test process; mounts propagate neither way from then on.
    static const bool in_own_namespace =
        unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!in_own_namespace ||
        mount(source, target.c_str(), type, flags, options) != 0) {
      ADD_FAILURE() << "cannot mount on " << target;
      return;
    }
    if ((flags & MS_REMOUNT) == 0) mounts_.push_back(target);
  }

  ScratchDirectory dir_;
  fs::path files_;
  fs::path toss_;
  std::vector<int> held_;
  std::vector<fs::path> mounts_;
};

// Bytes that tell one delivery from another.
std::string ContentOf(const Delivery& delivery) {
  if (delivery.size == 0) return "delivered as " + delivery.path + "\r\n";
  std::string bytes;
  while (bytes.size() < delivery.size) bytes += delivery.path + "|";
  bytes.resize(delivery.size);
  return bytes;
}

// The expected list: the names delivered into FILES, and one never
// delivered.
std::vector<std::string> ListedNames(const Row& row) {
  std::vector<std::string> names;
  for (const Delivery& delivery : row.deliveries) {
    const fs::path path(delivery.path);
    if (path.parent_path() == row.files_dir) {
      names.push_back(path.filename().string());
    }
  }
  names.push_back(kNeverDelivered);
  return names;
}

void SetUpScene(const Row& row, Scene& scene, const std::string& clock) {
  const ScratchDirectory& dir = scene.dir();
  std::vector<std::string> config = {"FILES " + row.files_dir + "\\",
                                     "TOSS " + row.toss_dir + "\\",
                                     "UPLIST EXPECTED.LST", "CRITICAL *.ZIP"};
  config.insert(config.end(), row.more_config.begin(), row.more_config.end());
  dir.Write("Kestrove.Cfg", DosLines(config));
  fs::create_directories(scene.files());
  fs::create_directories(scene.toss());
  for (const Delivery& delivery : row.deliveries) {
    WriteDelivery(dir, delivery.path, ContentOf(delivery), kDelivered);
  }
  dir.Write("EXPECTED.LST", DosLines(ListedNames(row)));
  SetFileTime(dir.path() / "EXPECTED.LST", clock);
  std::string ledger;
  for (const std::string& name : row.ledger) {
    ledger += LedgerLine(name, kDeliveredStamp, kToday);
  }
  dir.Write("Kestrove.Hav", ledger);
  if (row.arrange) row.arrange(scene);
}

// Arrangements.

// For an unprivileged run: it may write everything that the row uses, but
// can neither add nor remove a name in `closed`. The log is there already,
// so that a spool directory that takes no new file still has one.
void OpenToNobodyBut(Scene& scene, const fs::path& closed) {
  scene.dir().Write("Kestrove.Log", "");
  for (const char* file : {"Kestrove.Log", "Kestrove.Hav"}) {
    fs::permissions(scene.root() / file,
                    fs::perms::owner_read | fs::perms::owner_write |
                        fs::perms::group_read | fs::perms::group_write |
                        fs::perms::others_read | fs::perms::others_write,
                    fs::perm_options::replace);
  }
  for (const fs::directory_entry& entry :
       fs::directory_iterator(scene.files())) {
    if (entry.is_regular_file()) {
      fs::permissions(entry.path(),
                      fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::add);
    }
  }
  for (const fs::path& directory :
       {scene.root(), scene.files(), scene.toss()}) {
    fs::permissions(directory, fs::perms::all, fs::perm_options::replace);
  }
  fs::permissions(closed, fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

RunOptions AsNobody() {
  RunOptions options;
  options.as_nobody = true;
  return options;
}

// A run stopped by a name already in TOSS after A.ZIP moved, which leaves
// its record of moves to the next; then the name is freed, and A.ZIP is
// delivered once more, the same file.
void StopARunAfterItsFirstMove(Scene& scene) {
  const ProgramRun stopped = RunProgram(scene.root(), kNow);
  if (stopped.status != 5) ADD_FAILURE() << "the run did not stop";
  fs::remove(scene.toss() / "B.ZIP");
  fs::copy_file(scene.toss() / "A.ZIP", scene.files() / "A.ZIP");
  SetFileTime(scene.files() / "A.ZIP", kDelivered);
}

// Entries no run touches: a directory, a link, a FIFO, a hidden file and a
// name that is no DOS name.
void PlaceEntriesNoRunTouches(Scene& scene) {
  fs::create_directory(scene.files() / "SUB");
  fs::create_symlink("NEW.ZIP", scene.files() / "LINK.ZIP");
  mkfifo((scene.files() / "PIPE").c_str(), 0666);
  scene.dir().Write((scene.files() / ".HIDDEN").string(), "hidden\r\n");
  scene.dir().Write((scene.files() / "LONGNAME.ZIPX").string(), "long\r\n");
}

// `first` then the number `n` and `rest`, built by appending: GCC 12 takes
// a literal put before a temporary string for an overlapping copy.
std::string Numbered(std::string first, size_t n, std::string_view rest) {
  first += std::to_string(n);
  first += rest;
  return first;
}

void FillTheLedger(Scene& scene) {
  std::string ledger;
  for (size_t n = 0; n < kLoadedEntries; ++n) {
    ledger += LedgerLine(Numbered("F", n, ".DAT"), kDeliveredStamp, kToday);
  }
  scene.dir().Write("Kestrove.Hav", ledger);
  for (size_t n = kLoadedEntries; n < kLedgerTable; ++n) {
    WriteDelivery(scene.dir(), Numbered("IN/N", n, ".ZIP"), "new\r\n",
                  kDelivered);
  }
}

// The check's problem line for a directory that this user may not change.
std::string MayNotChange(std::string_view where) {
  return "problem: " + std::string(where) +
         ": this user may not add or remove names there (its permissions, or "
         "a read-only mount)";
}

// The check's last line for a run that stops at the rename of IN\NAME.
std::string StopAtRename(std::string_view name) {
  const std::string source = "IN\\" + std::string(name);
  return "status: 5 stops " + source + ": Runtime error 005 at rename " +
         source + " to INSTORE\\" + std::string(name) + ".";
}

// The rows. A row for both paths spells TOSS as {TOSS}: INSTORE, which
// begins as IN does and is renamed into, and OUT, which is copied into.
const std::vector<Row>& TemplateRows() {
  static const std::vector<Row> rows = {
      {.name = "Demo",
       .files_dir = "INBOUND",
       .toss_dir = "INSTORE",
       .deliveries = {},
       .arrange = [](Scene& scene) { SetUpDemo(scene.dir()); },
       .foretold = {"file: move rename INBOUND\\FOO.ZIP to INSTORE\\FOO.ZIP",
                    "file: move rename INBOUND\\HELLO.TXT to "
                    "INSTORE\\HELLO.TXT",
                    "file: delete second-delivery INBOUND\\REPEAT.ZIP",
                    "status: 1 missing=2 critical=1"}},
      {.name = "NewFilesAndASecondDeliveryOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/NEW.ZIP"}, {"IN/NOTE.TXT"}, {"IN/REPEAT.ZIP"}},
       .ledger = {"REPEAT.ZIP"},
       .foretold = {"file: move copy IN\\NEW.ZIP to OUT\\NEW.ZIP",
                    "file: move copy IN\\NOTE.TXT to OUT\\NOTE.TXT",
                    "file: delete second-delivery IN\\REPEAT.ZIP",
                    "status: 1 missing=1 critical=1"}},
      {.name = "UnsettledFile",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/NEW.ZIP"}},
       .more_config = {"MINAGE 3600"},
       .clock_ahead_of_now = true,
       .foretold = {"file: leave younger-than-minage IN\\NEW.ZIP",
                    "status: 2 missing=2 critical=2"}},
      {.name = "NameInTossOnTheRenamePath",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries =
           {{"IN/A.ZIP"}, {"IN/B.ZIP"}, {"IN/C.ZIP"}, {"INSTORE/B.ZIP"}},
       .foretold = {"file: move rename IN\\A.ZIP to INSTORE\\A.ZIP",
                    "file: stop name-in-toss IN\\B.ZIP",
                    StopAtRename("B.ZIP")}},
      {.name = "NameInTossOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/A.ZIP"}, {"IN/B.ZIP"}, {"IN/C.ZIP"}, {"OUT/B.ZIP"}},
       .foretold = {"file: move copy IN\\A.ZIP to OUT\\A.ZIP",
                    "file: leave name-in-toss IN\\B.ZIP to OUT\\B.ZIP",
                    "file: move copy IN\\C.ZIP to OUT\\C.ZIP",
                    "status: 2 missing=2 critical=2"}},
      // Both prefixes begin alike, so the check foretells a rename, which
      // the mount turns into a copy; a copy never replaces a name.
      {.name = "TossOnAnotherFileSystemOnTheRenamePath",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/NEW.ZIP"}, {"IN/TAKEN.ZIP"}},
       .arrange =
           [](Scene& scene) {
             scene.MountTmpfs(scene.toss(), "size=1m");
             WriteDelivery(scene.dir(), "INSTORE/TAKEN.ZIP", "older\r\n",
                           kDelivered);
           },
       .needs = Needs::kRoot,
       .foretold = {"file: move copy-across-file-systems IN\\NEW.ZIP to "
                    "INSTORE\\NEW.ZIP",
                    "file: leave name-in-toss IN\\TAKEN.ZIP to "
                    "INSTORE\\TAKEN.ZIP"}},
      // Found before the first move: nothing moves that the ledger could
      // not record.
      {.name = "ReadOnlyLedger",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/NEW.ZIP"}},
       .arrange =
           [](Scene& scene) { MakeReadOnly(scene.root() / "Kestrove.Hav"); },
       .foretold = {"status: 5 stops the record of moves: Runtime error 005 "
                    "at create Kestrove.Hav."}},
      {.name = "OldMissingReportThatCannotBeDeleted",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/NEW.ZIP"}},
       .arrange =
           [](Scene& scene) {
             scene.dir().Write("Kestrove.Mis", DosLines({"OLD.ZIP"}));
             MakeReadOnly(scene.root() / "Kestrove.Mis");
           },
       .foretold = {"status: 5 stops the start: Runtime error 005 at delete "
                    "Kestrove.Mis."}},
      {.name = "ReadOnlySourceOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/NEW.ZIP"}, {"IN/RO.ZIP"}},
       .arrange = [](Scene& scene) { MakeReadOnly(scene.files() / "RO.ZIP"); },
       .foretold = {"file: move copy IN\\NEW.ZIP to OUT\\NEW.ZIP",
                    "file: leave source-refused IN\\RO.ZIP to OUT\\RO.ZIP"}},
      {.name = "ReadOnlySecondDelivery",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/REPEAT.ZIP"}},
       .ledger = {"REPEAT.ZIP"},
       .arrange =
           [](Scene& scene) { MakeReadOnly(scene.files() / "REPEAT.ZIP"); },
       .foretold = {"file: leave second-delivery-stays IN\\REPEAT.ZIP"}},
      // 64 KiB, of which A.ZIP takes one 4 KiB page.
      {.name = "CopyTooLargeForTheSpaceInToss",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/A.ZIP", 1000}, {"IN/B.ZIP", 100000}},
       .arrange =
           [](Scene& scene) { scene.MountTmpfs(scene.toss(), "size=64k"); },
       .needs = Needs::kRoot,
       .foretold = {"file: move copy IN\\A.ZIP to OUT\\A.ZIP",
                    "file: leave no-room IN\\B.ZIP to OUT\\B.ZIP"}},
      // The test holds the file open for writing across the check and the
      // run, as a sender that is still writing it.
      {.name = "FileStillBeingWritten",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/GROW.ZIP"}},
       .arrange =
           [](Scene& scene) {
             scene.HoldOpenForWriting(scene.files() / "GROW.ZIP");
           },
       .needs = Needs::kLinux,
       .foretold = {"file: leave still-being-written IN\\GROW.ZIP to "
                    "{TOSS}\\GROW.ZIP"}},
      {.name = "DanglingLinkInTossOnTheRenamePath",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/FOO.ZIP"}, {"IN/ZED.ZIP"}},
       .arrange =
           [](Scene& scene) {
             fs::create_symlink("NOWHERE", scene.toss() / "FOO.ZIP");
           },
       .needs = Needs::kLinux,
       .foretold = {"file: stop name-in-toss IN\\FOO.ZIP",
                    StopAtRename("FOO.ZIP")}},
      {.name = "DanglingLinkInTossOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/FOO.ZIP"}, {"IN/ZED.ZIP"}},
       .arrange =
           [](Scene& scene) {
             fs::create_symlink("NOWHERE", scene.toss() / "FOO.ZIP");
           },
       .needs = Needs::kLinux,
       .foretold = {"file: leave name-in-toss IN\\FOO.ZIP to OUT\\FOO.ZIP",
                    "file: move copy IN\\ZED.ZIP to OUT\\ZED.ZIP"}},
      {.name = "InboundNotWritableOnTheRenamePath",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { OpenToNobodyBut(scene, scene.files()); },
       .options = AsNobody(),
       .needs = Needs::kRoot,
       .foretold = {MayNotChange("FILES IN\\"),
                    "file: stop not-writable IN\\FOO.ZIP",
                    StopAtRename("FOO.ZIP")}},
      {.name = "InboundNotWritableOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { OpenToNobodyBut(scene, scene.files()); },
       .options = AsNobody(),
       .needs = Needs::kRoot,
       .foretold = {MayNotChange("FILES IN\\"),
                    "file: copy source-stays IN\\FOO.ZIP to OUT\\FOO.ZIP"}},
      {.name = "TossNotWritableOnTheRenamePath",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { OpenToNobodyBut(scene, scene.toss()); },
       .options = AsNobody(),
       .needs = Needs::kRoot,
       .foretold = {MayNotChange("TOSS INSTORE\\"),
                    "file: stop not-writable IN\\FOO.ZIP",
                    StopAtRename("FOO.ZIP")}},
      {.name = "TossNotWritableOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { OpenToNobodyBut(scene, scene.toss()); },
       .options = AsNobody(),
       .needs = Needs::kRoot,
       .foretold = {MayNotChange("TOSS OUT\\"),
                    "file: leave copy-fails IN\\FOO.ZIP to OUT\\FOO.ZIP"}},
      // The run gets as far as writing its record of moves.
      {.name = "SpoolNotWritable",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { OpenToNobodyBut(scene, scene.root()); },
       .options = AsNobody(),
       .needs = Needs::kRoot,
       .foretold = {MayNotChange("the current directory"),
                    "status: 5 stops the record of moves: Runtime error 005 "
                    "at create Kestrove.Hav.new."}},
      // Asking for write access keeps a source on a read-only mount out.
      {.name = "InboundOnAReadOnlyMountOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { scene.MountReadOnly(scene.files()); },
       .needs = Needs::kRoot,
       .foretold = {MayNotChange("FILES IN\\"),
                    "file: leave source-refused IN\\FOO.ZIP to OUT\\FOO.ZIP"}},
      // On the rename path the mount makes the rename a copy, which the
      // mount then refuses.
      {.name = "TossOnAReadOnlyMount",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { scene.MountReadOnly(scene.toss()); },
       .needs = Needs::kRoot,
       .foretold = {MayNotChange("TOSS {TOSS}\\"),
                    "file: leave copy-fails IN\\FOO.ZIP to {TOSS}\\FOO.ZIP"}},
      {.name = "SpoolOnAReadOnlyMount",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange = [](Scene& scene) { scene.MountReadOnly(scene.root()); },
       .needs = Needs::kRoot,
       .foretold = {"status: 5 stops the start: Runtime error 005 at create "
                    "Kestrove.Log."}},
      {.name = "IdenticalCopyInToss",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange =
           [](Scene& scene) {
             fs::copy_file(scene.files() / "FOO.ZIP", scene.toss() / "FOO.ZIP");
             SetFileTime(scene.toss() / "FOO.ZIP", kDelivered);
           },
       .foretold = {"file: move copied-before IN\\FOO.ZIP to OUT\\FOO.ZIP"}},
      // Another name of the file is no other file.
      {.name = "HardLinkInToss",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange =
           [](Scene& scene) {
             fs::create_hard_link(scene.files() / "FOO.ZIP",
                                  scene.toss() / "FOO.ZIP");
           },
       .needs = Needs::kLinux,
       .foretold = {"file: move copied-before IN\\FOO.ZIP to OUT\\FOO.ZIP"}},
      // TOSS shows FILES through an overlay, with devices and inodes of its
      // own: deleting the source would take what TOSS shows along.
      {.name = "InboundSeenInTossThroughAnOverlay",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/FOO.ZIP"}},
       .arrange =
           [](Scene& scene) {
             scene.MountOverlay(scene.files(), scene.toss());
           },
       .needs = Needs::kRoot,
       .foretold =
           {"file: leave same-file-in-toss IN\\FOO.ZIP to OUT\\FOO.ZIP"}},
      // The record makes the new A.ZIP a second delivery.
      {.name = "RecordOfAStoppedRun",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/A.ZIP"}, {"IN/B.ZIP"}, {"INSTORE/B.ZIP"}},
       .arrange = StopARunAfterItsFirstMove,
       .foretold = {"ledger: recorded-moves=1 of a stopped run, a run adds "
                    "them first",
                    "file: delete second-delivery IN\\A.ZIP",
                    "file: move rename IN\\B.ZIP to INSTORE\\B.ZIP",
                    "status: 1 missing=1 critical=1"}},
      // Neither spelling is the one the configuration spells: the run
      // reaches neither.
      {.name = "TwoSpellingsOfANameOnTheRenamePath",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/Foo.zip"}, {"IN/foo.zip"}},
       .needs = Needs::kLinux,
       .foretold = {"file: leave other-spelling IN\\foo.zip",
                    "file: stop two-spellings IN\\FOO.ZIP",
                    StopAtRename("FOO.ZIP")}},
      {.name = "TwoSpellingsOfANameOnTheCopyPath",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/Foo.zip"}, {"IN/foo.zip"}},
       .needs = Needs::kLinux,
       .foretold = {"file: leave other-spelling IN\\foo.zip",
                    "file: leave source-refused IN\\FOO.ZIP to "
                    "OUT\\FOO.ZIP"}},
      {.name = "SecondDeliveryWithoutExtension",
       .files_dir = "IN",
       .toss_dir = "{TOSS}",
       .deliveries = {{"IN/README"}},
       .ledger = {"README"},
       .foretold = {"file: delete second-delivery IN\\README"}},
      {.name = "EntriesNoRunTouches",
       .files_dir = "IN",
       .toss_dir = "OUT",
       .deliveries = {{"IN/NEW.ZIP"}},
       .arrange = PlaceEntriesNoRunTouches,
       .needs = Needs::kLinux,
       .foretold = {"file: leave directory IN\\SUB",
                    "file: leave link IN\\LINK.ZIP",
                    "file: leave system-file IN\\PIPE",
                    "file: leave hidden IN\\.HIDDEN",
                    "file: leave not-8.3-name IN\\LONGNAME.ZIPX",
                    "file: move copy IN\\NEW.ZIP to OUT\\NEW.ZIP"}},
      // The ledger brings the most entries a run loads, and the files before
      // ZZ.ZIP fill the rest of the table.
      {.name = "LedgerFull",
       .files_dir = "IN",
       .toss_dir = "INSTORE",
       .deliveries = {{"IN/ZZ.ZIP"}},
       .arrange = FillTheLedger,
       .foretold = {"file: leave ledger-full IN\\ZZ.ZIP"}},
      // TOSS is the run's own directory.
      {.name = "NamedLikeAFileOfTheProgram",
       .files_dir = "IN",
       .toss_dir = ".",
       .deliveries = {{"IN/KESTROVE.LOG"}, {"IN/NEW.ZIP"}},
       .foretold = {"file: leave program-file-name IN\\KESTROVE.LOG",
                    "file: move copy IN\\NEW.ZIP to .\\NEW.ZIP"}},
  };
  return rows;
}

void ReplaceAll(std::string& text, std::string_view token,
                std::string_view value) {
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

// A row that spells TOSS as {TOSS} becomes one for each path.
std::vector<Row> Rows() {
  struct Path {
    const char* suffix;
    const char* toss;
  };
  constexpr Path kPaths[] = {{"OnTheRenamePath", "INSTORE"},
                             {"OnTheCopyPath", "OUT"}};
  std::vector<Row> rows;
  for (const Row& row : TemplateRows()) {
    if (row.toss_dir != "{TOSS}") {
      rows.push_back(row);
      continue;
    }
    for (const Path& path : kPaths) {
      Row on_path = row;
      on_path.name += path.suffix;
      on_path.toss_dir = path.toss;
      for (Delivery& delivery : on_path.deliveries) {
        ReplaceAll(delivery.path, "{TOSS}", path.toss);
      }
      for (std::string& line : on_path.foretold) {
        ReplaceAll(line, "{TOSS}", path.toss);
      }
      rows.push_back(std::move(on_path));
    }
  }
  return rows;
}

// Reading the check.

// "file: FATE REASON SOURCE[ to DEST]".
struct FileLine {
  std::string line;
  std::string fate = {};
  std::string reason = {};
  std::string source = {};
  std::string dest = {};  // empty when the line names none
};

std::optional<FileLine> ParseFileLine(const std::string& line) {
  constexpr std::string_view kKind = "file: ";
  if (!line.starts_with(kKind)) return std::nullopt;
  FileLine parsed{.line = line};
  const size_t fate_end = line.find(' ', kKind.size());
  if (fate_end == std::string::npos) return parsed;
  const size_t reason_end = line.find(' ', fate_end + 1);
  if (reason_end == std::string::npos) return parsed;
  parsed.fate = line.substr(kKind.size(), fate_end - kKind.size());
  parsed.reason = line.substr(fate_end + 1, reason_end - fate_end - 1);
  const std::string paths = line.substr(reason_end + 1);
  const size_t to = paths.find(" to ");
  parsed.source = paths.substr(0, to);
  if (to != std::string::npos) parsed.dest = paths.substr(to + 4);
  return parsed;
}

// "status: N ...", the check's last line.
struct StatusLine {
  int status = -1;
  std::optional<std::string> stop = {};  // the text after "stops "
};

std::optional<StatusLine> ParseStatusLine(
    const std::vector<std::string>& lines) {
  constexpr std::string_view kKind = "status: ";
  if (lines.empty() || !lines.back().starts_with(kKind)) return std::nullopt;
  const std::string rest = lines.back().substr(kKind.size());
  StatusLine parsed{.status = std::atoi(rest.c_str())};
  constexpr std::string_view kStops = " stops ";
  const size_t stops = rest.find(kStops);
  if (stops != std::string::npos) {
    parsed.stop = rest.substr(stops + kStops.size());
  }
  return parsed;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The table: what a run does with a file, by the fate and the reason of its
// check line.

enum class Source { kGone, kStays };

struct Outcome {
  std::string_view fate;
  std::string_view reason;
  Source source;
  bool arrives;  // the destination then holds what the source held
  // Consecutive lines of the run's log, with {S} and {D} for the source and
  // the destination; a line ending in "..." only begins so.
  std::vector<std::string_view> log = {};
  bool quiet = false;  // no line of the log names the source
};

// The rows of the table, by kind.
Outcome Arrives(std::string_view fate, std::string_view reason, Source source) {
  return {fate, reason, source, true, {" Moved         {S} to {D}"}};
}
Outcome Logged(std::string_view fate, std::string_view reason, Source source,
               std::vector<std::string_view> log) {
  return {fate, reason, source, false, std::move(log)};
}
Outcome Left(std::string_view reason, std::string_view log) {
  return Logged("leave", reason, Source::kStays, {log});
}
// An entry that no run touches.
Outcome Untouched(std::string_view kind) {
  return {"leave", kind, Source::kStays, false, {}, true};
}
// The run stops there, with the status of the check's last line; what comes
// after the file in name order has no line and stays.
Outcome Stops(std::string_view reason) {
  return {"stop", reason, Source::kStays, false};
}

const std::vector<Outcome>& Outcomes() {
  static const std::vector<Outcome> table = {
      Arrives("move", "rename", Source::kGone),
      Arrives("move", "copy", Source::kGone),
      Arrives("move", "copy-across-file-systems", Source::kGone),
      Arrives("move", "copied-before", Source::kGone),
      Arrives("copy", "source-stays", Source::kStays),
      Logged("delete", "second-delivery", Source::kGone,
             {" Deleted Dup   {S}"}),
      Logged("leave", "second-delivery-stays", Source::kStays,
             {" Deleted Dup   {S}", " Not deleted, left in place {S}"}),
      Left("younger-than-minage", " Younger than MINAGE, left in place {S}"),
      Left("ledger-full", " Ledger full, left in place {S}"),
      Left("program-file-name",
           " Named like a file of the program, left in place {S}"),
      Left("still-being-written", " Still being written, left in place {S}"),
      Left("source-refused", " Copy Routine could not find {S}"),
      Left("no-room", " Not enough Space On Disk, Only ..."),
      Left("name-in-toss", " Copy Routine could not Creat {D}"),
      Left("copy-fails", " Copy Routine could not Creat {D}"),
      Left("same-file-in-toss", " Same file as in TOSS, left in place {S}"),
      Untouched("directory"),
      Untouched("link"),
      Untouched("system-file"),
      Untouched("hidden"),
      Untouched("not-8.3-name"),
      Untouched("other-spelling"),
      Stops("name-in-toss"),
      Stops("toss-missing"),
      Stops("two-spellings"),
      Stops("not-writable"),
  };
  return table;
}

const Outcome* OutcomeOf(const FileLine& line) {
  for (const Outcome& outcome : Outcomes()) {
    if (outcome.fate == line.fate && outcome.reason == line.reason) {
      return &outcome;
    }
  }
  return nullptr;
}

// Finding on disk what a line names.

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) ==
           std::toupper(static_cast<unsigned char>(y));
  });
}

// The entries below `root` that `spelled`, a path as the configuration
// spells it, names: each part found ignoring case, as the program finds it,
// so a name with look-alikes names them all.
std::vector<fs::path> EntriesNamed(const fs::path& root,
                                   std::string_view spelled) {
  std::vector<fs::path> found = {root};
  size_t start = 0;
  while (start <= spelled.size()) {
    const size_t end =
        std::min(spelled.find_first_of("\\/", start), spelled.size());
    const std::string_view part = spelled.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    std::vector<fs::path> next;
    for (const fs::path& directory : found) {
      std::error_code unreadable;
      for (const fs::directory_entry& entry :
           fs::directory_iterator(directory, unreadable)) {
        if (EqualIgnoringCase(entry.path().filename().string(), part)) {
          next.push_back(entry.path());
        }
      }
    }
    found = std::move(next);
  }
  return found;
}

bool Exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

using Files = std::map<std::string, std::string>;  // as Snapshot gives them

// What a check line named, as it stood before the run.
struct Told {
  FileLine line;
  std::vector<fs::path> sources;
};

// Each line filled with the source and destination.
std::vector<std::string> LogLinesOf(const Outcome& outcome,
                                    const FileLine& line) {
  std::vector<std::string> filled;
  for (const std::string_view pattern : outcome.log) {
    std::string text(pattern);
    ReplaceAll(text, "{S}", line.source);
    ReplaceAll(text, "{D}", line.dest);
    filled.push_back(text);
  }
  return filled;
}

bool LineMatches(const std::string& line, const std::string& pattern) {
  if (pattern.ends_with("...")) {
    return line.starts_with(pattern.substr(0, pattern.size() - 3));
  }
  return line == pattern;
}

bool HoldsInTurn(const std::vector<std::string>& log,
                 const std::vector<std::string>& expected) {
  if (expected.empty()) return true;
  for (size_t at = 0; at + expected.size() <= log.size(); ++at) {
    if (std::equal(expected.begin(), expected.end(), log.begin() + at,
                   [](const std::string& want, const std::string& have) {
                     return LineMatches(have, want);
                   })) {
      return true;
    }
  }
  return false;
}

class Comparison {
 public:
  Comparison(const Scene& scene, Files before, Files after,
             std::vector<std::string> log)
      : scene_(scene),
        before_(std::move(before)),
        after_(std::move(after)),
        log_(std::move(log)) {}

  std::vector<std::string>& problems() { return problems_; }

  void FileFate(const Told& told) {
    const FileLine& line = told.line;
    const Outcome* outcome = OutcomeOf(line);
    if (outcome == nullptr) {
      return Problem(line.line + ": no outcome for this fate and reason");
    }
    if (told.sources.empty()) {
      return Problem(line.line + ": names no entry before the run");
    }
    if (outcome->source == Source::kStays) {
      for (const fs::path& source : told.sources) Stayed(line.line, source);
    } else if (!EntriesNamed(scene_.root(), line.source).empty()) {
      Problem(line.line + ": the source is still there");
    }
    if (outcome->arrives) Arrived(told);
    const std::vector<std::string> expected = LogLinesOf(*outcome, line);
    if (!HoldsInTurn(log_, expected)) {
      std::string lines;
      for (const std::string& text : expected) lines += "\n  \"" + text + "\"";
      Problem(line.line + ": the log lacks" + lines);
    }
    if (outcome->quiet && std::ranges::any_of(log_, [&](const auto& text) {
          return text.find(line.source) != std::string::npos;
        })) {
      Problem(line.line + ": the log names it");
    }
  }

  // An entry that stays is there as it was.
  void Stayed(const std::string& what, const fs::path& path) {
    if (!Exists(path)) {
      return Problem(what + ": " + Relative(path) + " is gone");
    }
    const auto before = before_.find(Relative(path));
    const auto after = after_.find(Relative(path));
    if (before != before_.end() &&
        (after == after_.end() || after->second != before->second)) {
      Problem(what + ": " + Relative(path) + " changed");
    }
  }

 private:
  // The key of `path` in Files.
  std::string Relative(const fs::path& path) const {
    return fs::relative(path, scene_.root()).string();
  }
  void Problem(std::string text) { problems_.push_back(std::move(text)); }

  // The destination holds what the one source held.
  void Arrived(const Told& told) {
    const std::vector<fs::path> dest =
        EntriesNamed(scene_.root(), told.line.dest);
    const auto source = before_.find(Relative(told.sources.front()));
    if (told.line.dest.empty() || dest.size() != 1 || source == before_.end() ||
        !after_.contains(Relative(dest.front())) ||
        after_.at(Relative(dest.front())) != source->second) {
      Problem(told.line.line + ": the destination does not hold the source");
    }
  }

  const Scene& scene_;
  Files before_;
  Files after_;
  std::vector<std::string> log_;
  std::vector<std::string> problems_;
};

// The parts of two listings that differ, for a message.
std::string ListingDifference(const std::string& before,
                              const std::string& after) {
  const std::vector<std::string> old_lines = Lines(before);
  const std::vector<std::string> new_lines = Lines(after);
  std::string difference;
  for (const std::string& line : old_lines) {
    if (std::ranges::find(new_lines, line) == new_lines.end()) {
      difference += "\n  - " + line;
    }
  }
  for (const std::string& line : new_lines) {
    if (std::ranges::find(old_lines, line) == old_lines.end()) {
      difference += "\n  + " + line;
    }
  }
  return difference;
}

std::string ReadIfThere(const Scene& scene, const char* name) {
  return scene.dir().Exists(name) ? scene.dir().Read(name) : "";
}

std::vector<std::string> MissingNamesTold(
    const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    for (const std::string_view kind : {"name: missing ", "name: critical "}) {
      if (line.starts_with(kind)) names.push_back(line.substr(kind.size()));
    }
  }
  return names;
}

void CompareStatus(std::vector<std::string>& problems,
                   const std::optional<StatusLine>& told,
                   const ProgramRun& run) {
  if (!told) return problems.push_back("the check ends with no status line");
  if (told->status != run.status) {
    problems.push_back("the check tells status " +
                       std::to_string(told->status) + ", the run ended with " +
                       std::to_string(run.status));
  }
  std::string report = run.output;
  if (report.ends_with('\n')) report.pop_back();
  if (told->stop && *told->stop != report &&
      !told->stop->ends_with(": " + report)) {
    problems.push_back("the check tells a stop at \"" + *told->stop +
                       "\", the run printed \"" + report + "\"");
  }
}

std::optional<std::string> WhyNotHere(const Row& row) {
  if (kWindowsProgram && row.needs != Needs::kNothing) {
    return "Linux's own, which Wine cannot show";
  }
  if (row.needs == Needs::kRoot && !RunningAsRoot()) {
    return "needs root for a second user or a mount";
  }
  return std::nullopt;
}

// What the check's "file:" lines named, found before the run, and the
// entries of FILES that none names.
struct Named {
  std::vector<Told> told;
  std::vector<fs::path> unnamed;
};

Named NamedByTheCheck(const Scene& scene,
                      const std::vector<std::string>& lines) {
  Named named;
  std::vector<fs::path> found;
  for (const std::string& line : lines) {
    if (std::optional<FileLine> file = ParseFileLine(line)) {
      named.told.push_back({*file, EntriesNamed(scene.root(), file->source)});
      found.insert(found.end(), named.told.back().sources.begin(),
                   named.told.back().sources.end());
    }
  }
  for (const fs::directory_entry& entry :
       fs::directory_iterator(scene.files())) {
    if (std::ranges::find(found, entry.path()) == found.end()) {
      named.unnamed.push_back(entry.path());
    }
  }
  return named;
}

// Runs the check and adds a problem for anything it changed under the
// scene's directory.
ProgramRun CheckTouchingNothing(const Scene& scene, const Row& row,
                                const std::string& clock,
                                std::vector<std::string>& problems) {
  RunOptions checking = row.options;
  checking.arguments = {"--check"};
  const std::string before = TreeListing(scene.root());
  ProgramRun check = RunProgram(scene.root(), clock, checking);
  const std::string after = TreeListing(scene.root());
  if (after != before) {
    problems.push_back("the check changed" + ListingDifference(before, after));
  }
  return check;
}

void ExpectForetold(std::vector<std::string>& problems, const Row& row,
                    const std::vector<std::string>& lines) {
  for (const std::string& expected : row.foretold) {
    if (std::ranges::find(lines, expected) == lines.end()) {
      problems.push_back("the check did not tell \"" + expected + "\"");
    }
  }
}

// What the scene held before the run: its files, and how long its log was.
struct BeforeTheRun {
  Files files;
  size_t log_length;
};

void CompareWithTheRun(std::vector<std::string>& problems, const Scene& scene,
                       const std::vector<std::string>& lines,
                       const Named& named, BeforeTheRun before,
                       const ProgramRun& run) {
  const std::optional<StatusLine> status = ParseStatusLine(lines);
  CompareStatus(problems, status, run);
  const std::string log = ReadIfThere(scene, "Kestrove.Log");
  Comparison comparison(
      scene, std::move(before.files), Snapshot(scene.dir()),
      SplitDosLines(log.substr(std::min(before.log_length, log.size()))));
  for (const Told& told : named.told) comparison.FileFate(told);
  for (const fs::path& entry : named.unnamed) {
    comparison.Stayed("an entry of FILES that no line names", entry);
  }
  problems.insert(problems.end(), comparison.problems().begin(),
                  comparison.problems().end());
  if (status && !status->stop && status->status == run.status &&
      MissingNamesTold(lines) !=
          SplitDosLines(ReadIfThere(scene, "Kestrove.Mis"))) {
    problems.push_back(
        "the names the check tells missing are not those of Kestrove.Mis");
  }
}

std::string FailureMessage(const std::vector<std::string>& problems,
                           const Scene& scene, const ProgramRun& check,
                           const ProgramRun& run) {
  std::string message;
  for (const std::string& problem : problems) message += problem + "\n";
  std::string log = ReadIfThere(scene, "Kestrove.Log");
  std::erase(log, '\r');
  return message + "--- kestrove --check printed:\n" + check.output +
         "--- Kestrove.Log:\n" + log + "--- the run printed:\n" + run.output +
         "--- Kestrove.Mis:\n" + ReadIfThere(scene, "Kestrove.Mis");
}

class CheckForetold : public ::testing::TestWithParam<Row> {};

TEST_P(CheckForetold, TheRunDoesWhatTheCheckTold) {
  const Row& row = GetParam();
  if (const std::optional<std::string> why = WhyNotHere(row)) {
    GTEST_SKIP() << *why;
  }
  const std::string clock = row.clock_ahead_of_now ? FromNow(60) : kNow;
  Scene scene(row);
  SetUpScene(row, scene, clock);
  std::vector<std::string> problems;

  const ProgramRun check = CheckTouchingNothing(scene, row, clock, problems);
  const std::vector<std::string> lines = Lines(check.output);
  ExpectForetold(problems, row, lines);
  const Named named = NamedByTheCheck(scene, lines);
  BeforeTheRun before{Snapshot(scene.dir()),
                      ReadIfThere(scene, "Kestrove.Log").size()};
  const ProgramRun run = RunProgram(scene.root(), clock, row.options);
  CompareWithTheRun(problems, scene, lines, named, std::move(before), run);

  EXPECT_TRUE(problems.empty()) << FailureMessage(problems, scene, check, run);
}

INSTANTIATE_TEST_SUITE_P(Scenes, CheckForetold, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrove
