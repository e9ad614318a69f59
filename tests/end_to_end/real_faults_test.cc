// Real operating-system faults met by the built program, with no wrapper in
// between: full devices, a file-size limit, a small file system, an
// unprivileged user and a move across two file systems. Every row checks the
// status, the report line, the log, the reports and the ledger, and that
// every delivered file is whole, with its time, in the inbound or the
// destination directory. These catch what a wrapper of the file system
// cannot see: errors that only the kernel gives, at the moment it gives them.
//
// Reports are deleted at start-up, so a report that is a link to /dev/full
// is gone before a byte is written; the report rows therefore show that
// deletion, a report that cannot be deleted, and a report that cannot be
// created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sweeps/sweep_tally.h"
#include "testing/dos_lines.h"
#include "testing/program_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

constexpr char kRunTime[] = "2026-12-22 10:00:00";
constexpr char kDeliveryTime[] = "2026-12-22 08:00:00";
constexpr int kToday = 46377;
// The DOS stamp of kDeliveryTime.
constexpr int kDeliveryStamp = 1570127872;

// A ledger line of yesterday, which every full run keeps.
constexpr char kOldEntry[] = "OLD.ZIP";
constexpr int kOldStamp = 1570062336;
constexpr int kYesterday = kToday - 1;

// Listed, audited as critical, and never delivered: every run that gets as
// far as the audit reports it missing.
constexpr char kNeverDelivered[] = "LATE.ZIP";

constexpr char kCompare[] =
    " Compare EXPECTED.LST with Files Received and Audit/Critical names";

std::string Critical(std::string_view name) {
  return " Critical Missing File      " + std::string(name);
}
std::string Moved(std::string_view from, std::string_view to) {
  return " Moved         " + std::string(from) + " to " + std::string(to);
}
std::string MissingCount(int count) {
  return ' ' + std::to_string(count) + " File(s) Missing";
}
std::string CriticalCount(int count) {
  return ' ' + std::to_string(count) +
         " Critical File(s), ExitCode=" + std::to_string(count);
}

std::string LogOf(const std::vector<std::string>& body) {
  return LogHeader() + DosLines(body);
}

enum class Place { kInbound, kDestination };

struct Delivery {
  std::string name;
  size_t size;
  Place expected;  // where the run must leave it
};

// Bytes that tell one file and one length from another.
std::string ContentOf(const Delivery& delivery) {
  std::string bytes;
  while (bytes.size() < delivery.size) bytes += delivery.name + "|";
  bytes.resize(delivery.size);
  return bytes;
}

void ReplaceAll(std::string& text, std::string_view token,
                std::string_view value) {
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size())) {
    text.replace(at, token.size(), value);
  }
}

// Where a row runs. In its texts {SHM} stands for a fresh directory on
// /dev/shm and {HERE} for the scratch directory.
class Scene {
 public:
  Scene(const ScratchDirectory& dir, fs::path shm)
      : dir_(dir), shm_(std::move(shm)) {}

  const ScratchDirectory& dir() const { return dir_; }

  // The row's text with the places filled in, upper-cased as the program
  // writes what it was configured with.
  std::string Expand(std::string text, bool upper_case) const {
    std::string shm = shm_.string();
    std::string here = dir_.path().string();
    if (upper_case) {
      for (std::string* place : {&shm, &here}) {
        for (char& c : *place) c = static_cast<char>(std::toupper(c));
      }
    }
    ReplaceAll(text, "{SHM}", shm);
    ReplaceAll(text, "{HERE}", here);
    return text;
  }
  // The host directory of a FILES or TOSS value.
  fs::path HostDirectory(const std::string& prefix) const {
    std::string host = Expand(prefix, false);
    std::ranges::replace(host, '\\', '/');
    return dir_.path() / host;
  }

 private:
  const ScratchDirectory& dir_;
  fs::path shm_;
};

void SetMode(const fs::path& path, fs::perms mode) {
  fs::permissions(path, mode, fs::perm_options::replace);
}
constexpr fs::perms kEveryone = fs::perms::all;
constexpr fs::perms kOwnerWrites =
    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
    fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kEveryoneWrites =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;

// The destination directory OUT on a tmpfs of its own for the run. After the
// run what the tmpfs held is put back into OUT on the disk, stamps kept, so
// that the row can look at it.
RunOptions OnSmallTmpfs(const std::string& mount_options) {
  RunOptions options;
  options.wrap = {"unshare", "-m", "sh", "-c",
                  "mount -t tmpfs -o " + mount_options +
                      " kestrove OUT || exit 125\n"
                      "\"$0\" \"$@\"; status=$?\n"
                      "cp -a OUT/. .left && umount OUT && cp -a .left/. OUT"
                      " && rm -r .left || exit 125\n"
                      "exit $status"};
  return options;
}

RunOptions AsNobody() {
  RunOptions options;
  options.as_nobody = true;
  return options;
}

RunOptions WithFileSizeLimit(uint64_t bytes) {
  RunOptions options;
  options.file_size_limit = bytes;
  return options;
}

struct RealFault {
  std::string name;
  std::string files_dir;  // FILES and TOSS as configured
  std::string toss_dir;
  std::vector<Delivery> deliveries;  // in name order
  void (*arrange)(const Scene&);     // the fault itself
  RunOptions options = {};
  int status;
  std::string output = {};  // the report line, if any
  // The whole log; nullopt when the log is no file.
  std::optional<std::string> log;
  std::vector<std::string> reported = {};  // the names in both reports
  bool ledger_saved;                       // else it keeps its earlier content
  // The permission bits of every file delivered to the destination.
  std::optional<fs::perms> delivered_mode = std::nullopt;
};

void NoFault(const Scene&) {}

// The run's directory lets an unprivileged user write the program's files
// that are there, and the inbound and destination directories, but neither
// add nor remove a name in it.
void MakeDirectoryTakeNoNames(const Scene& scene) {
  const fs::path& here = scene.dir().path();
  scene.dir().Write("Kestrove.Log", "");
  SetMode(here / "Kestrove.Log", kEveryoneWrites);
  SetMode(here / "Kestrove.Hav", kEveryoneWrites);
  SetMode(here / "IN", kEveryone);
  SetMode(here / "INSTORE", kEveryone);
  SetMode(here, kOwnerWrites);
}

// A row whose copy of FOO.ZIP from IN into OUT is refused: the file stays
// for a later run, and the audit finds it missing.
RealFault CopyOfFooRefused(std::string name, void (*arrange)(const Scene&),
                           RunOptions options = {}) {
  return {.name = std::move(name),
          .files_dir = "IN\\",
          .toss_dir = "OUT\\",
          .deliveries = {{"FOO.ZIP", 100, Place::kInbound}},
          .arrange = arrange,
          .options = std::move(options),
          .status = 2,
          .log = LogOf({" Copy Routine could not Creat OUT\\FOO.ZIP", kCompare,
                        Critical("FOO.ZIP"), Critical(kNeverDelivered),
                        MissingCount(2), CriticalCount(2)}),
          .reported = {"FOO.ZIP", kNeverDelivered},
          .ledger_saved = true};
}

const std::vector<RealFault>& RealFaults() {
  static const std::vector<RealFault> rows = {
      // The log is never opened through a link: the run stops before it
      // writes a byte anywhere.
      {.name = "log is a link to /dev/full",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kInbound}},
       .arrange =
           [](const Scene& scene) {
             fs::create_symlink("/dev/full",
                                scene.dir().path() / "Kestrove.Log");
           },
       .status = 5,
       .output = "Runtime error 005 at open for appending Kestrove.Log.\n",
       .log = std::nullopt,
       .ledger_saved = false},
      // Reports are deleted at start-up, links and all, so links to a full
      // device never see a byte: the run writes real reports.
      {.name = "reports are links to /dev/full",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kDestination}},
       .arrange =
           [](const Scene& scene) {
             fs::create_symlink("/dev/full",
                                scene.dir().path() / "Kestrove.Mis");
             fs::create_symlink("/dev/full",
                                scene.dir().path() / "Kestrove.Cri");
           },
       .status = 1,
       .log = LogOf({Moved("IN\\FOO.ZIP", "INSTORE\\FOO.ZIP"), kCompare,
                     Critical(kNeverDelivered), MissingCount(1),
                     CriticalCount(1)}),
       .reported = {kNeverDelivered},
       .ledger_saved = true},
      // In a directory that the user may not change, the old report cannot
      // be deleted; the run stops before it does anything, as the report
      // would otherwise stand beside this run's outcome.
      {.name = "report link that an unprivileged user cannot delete",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kInbound}},
       .arrange =
           [](const Scene& scene) {
             fs::create_symlink("/dev/full",
                                scene.dir().path() / "Kestrove.Mis");
             MakeDirectoryTakeNoNames(scene);
           },
       .options = AsNobody(),
       .status = 5,
       .output = "Runtime error 005 at delete Kestrove.Mis.\n",
       .log = "",
       .ledger_saved = false},
      // The same directory without old reports: the run gets as far as
      // writing its record of moves, which finds the directory closed
      // before the first file moves.
      {.name = "unprivileged user, directory that takes no new file",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kInbound}},
       .arrange = MakeDirectoryTakeNoNames,
       .options = AsNobody(),
       .status = 5,
       .output = "Runtime error 005 at create Kestrove.Hav.new.\n",
       .log =
           LogOf({" Runtime error 005 at create Kestrove.Hav.new. (Permission "
                  "denied)"}),
       .ledger_saved = false},
      // A temporary ledger left behind is removed before the save, so a
      // link in its place is never written through.
      {.name = "temporary ledger is a link to /dev/full",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kDestination}},
       .arrange =
           [](const Scene& scene) {
             fs::create_symlink("/dev/full",
                                scene.dir().path() / "Kestrove.Hav.new");
           },
       .status = 1,
       .log = LogOf({Moved("IN\\FOO.ZIP", "INSTORE\\FOO.ZIP"), kCompare,
                     Critical(kNeverDelivered), MissingCount(1),
                     CriticalCount(1)}),
       .reported = {kNeverDelivered},
       .ledger_saved = true},
      // The log fits under 1000 bytes, the new ledger of 61 lines does not:
      // its temporary file fails part way and the ledger stays whole.
      {.name = "file-size limit below the new ledger's size",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kDestination}},
       .arrange =
           [](const Scene& scene) {
             std::string ledger;
             for (int n = 10; n < 70; ++n) {
               ledger += LedgerLine("OLD" + std::to_string(n) + ".ZIP",
                                    kOldStamp, kYesterday);
             }
             scene.dir().Write("Kestrove.Hav", ledger);
           },
       .options = WithFileSizeLimit(1000),
       .status = 101,
       .output = "Runtime error 101 at write Kestrove.Hav.new.\n",
       .log =
           LogOf({Moved("IN\\FOO.ZIP", "INSTORE\\FOO.ZIP"), kCompare,
                  Critical(kNeverDelivered), MissingCount(1), CriticalCount(1),
                  " Runtime error 101 at write Kestrove.Hav.new."}),
       .reported = {kNeverDelivered},
       .ledger_saved = false},
      // 120000 bytes end the third 50000-byte block of BIG.ZIP part way.
      {.name = "file-size limit on the copy path",
       .files_dir = "IN\\",
       .toss_dir = "OUT\\",
       .deliveries = {{"BIG.ZIP", 150000, Place::kInbound},
                      {"SMALL.ZIP", 1000, Place::kDestination}},
       .arrange = NoFault,
       .options = WithFileSizeLimit(120000),
       .status = 2,
       .log = LogOf({" Copy Routine could not write OUT\\BIG.ZIP",
                     Moved("IN\\SMALL.ZIP", "OUT\\SMALL.ZIP"), kCompare,
                     Critical("BIG.ZIP"), Critical(kNeverDelivered),
                     MissingCount(2), CriticalCount(2)}),
       .reported = {"BIG.ZIP", kNeverDelivered},
       .ledger_saved = true},
      // 64 KiB, of which A.ZIP takes one 4 KiB page. Its copy waits for
      // the commit of its batch, and B.ZIP is refused meanwhile.
      {.name = "destination on a tmpfs without space",
       .files_dir = "IN\\",
       .toss_dir = "OUT\\",
       .deliveries = {{"A.ZIP", 1000, Place::kDestination},
                      {"B.ZIP", 100000, Place::kInbound}},
       .arrange = NoFault,
       .options = OnSmallTmpfs("size=64k"),
       .status = 2,
       .log = LogOf({" Not enough Space On Disk, Only 61440",
                     Moved("IN\\A.ZIP", "OUT\\A.ZIP"), kCompare,
                     Critical("B.ZIP"), Critical(kNeverDelivered),
                     MissingCount(2), CriticalCount(2)}),
       .reported = {"B.ZIP", kNeverDelivered},
       .ledger_saved = true},
      // Two inodes: the root directory's and A.ZIP's, taken by its copy,
      // which waits for the commit of its batch.
      {.name = "destination on a tmpfs without inodes",
       .files_dir = "IN\\",
       .toss_dir = "OUT\\",
       .deliveries = {{"A.ZIP", 1000, Place::kDestination},
                      {"B.ZIP", 1000, Place::kInbound}},
       .arrange = NoFault,
       .options = OnSmallTmpfs("size=1m,nr_inodes=2"),
       .status = 2,
       .log = LogOf({" Copy Routine could not Creat OUT\\B.ZIP",
                     Moved("IN\\A.ZIP", "OUT\\A.ZIP"), kCompare,
                     Critical("B.ZIP"), Critical(kNeverDelivered),
                     MissingCount(2), CriticalCount(2)}),
       .reported = {"B.ZIP", kNeverDelivered},
       .ledger_saved = true},
      {.name = "unprivileged user, read-only inbound directory",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kInbound}},
       .arrange =
           [](const Scene& scene) {
             SetMode(scene.dir().path(), kEveryone);
             SetMode(scene.dir().path() / "INSTORE", kEveryone);
           },
       .options = AsNobody(),
       .status = 5,
       .output = "Runtime error 005 at rename IN\\FOO.ZIP to "
                 "INSTORE\\FOO.ZIP.\n",
       .log = LogOf({" Runtime error 005 at rename IN\\FOO.ZIP to "
                     "INSTORE\\FOO.ZIP. (Permission denied)"}),
       .ledger_saved = false},
      // On the copy path a destination that takes no file is tolerated: the
      // file stays for the next run.
      CopyOfFooRefused(
          "unprivileged user, read-only destination directory",
          [](const Scene& scene) {
            SetMode(scene.dir().path(), kEveryone);
            SetMode(scene.dir().path() / "IN", kEveryone);
            SetMode(scene.dir().path() / "IN/FOO.ZIP", kEveryoneWrites);
          },
          AsNobody()),
      // Found before the first move: nothing moves that the ledger could
      // not record.
      {.name = "unprivileged user, read-only ledger",
       .files_dir = "IN\\",
       .toss_dir = "INSTORE\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kInbound}},
       .arrange =
           [](const Scene& scene) {
             SetMode(scene.dir().path(), kEveryone);
             SetMode(scene.dir().path() / "IN", kEveryone);
             SetMode(scene.dir().path() / "INSTORE", kEveryone);
             SetMode(scene.dir().path() / "Kestrove.Hav",
                     fs::perms::owner_read | fs::perms::group_read |
                         fs::perms::others_read);
           },
       .options = AsNobody(),
       .status = 5,
       .output = "Runtime error 005 at create Kestrove.Hav.\n",
       .log = LogOf({" Runtime error 005 at create Kestrove.Hav."}),
       .ledger_saved = false},
      // A link that someone planted in TOSS under the file's name is never
      // written through: here it points at the ledger.
      CopyOfFooRefused("link in TOSS under the file's name",
                       [](const Scene& scene) {
                         fs::create_symlink(scene.dir().path() / "Kestrove.Hav",
                                            scene.dir().path() / "OUT/FOO.ZIP");
                       }),
      // Nor is a FIFO there opened, which would wait for a reader.
      CopyOfFooRefused("FIFO in TOSS under the file's name",
                       [](const Scene& scene) {
                         mkfifo((scene.dir().path() / "OUT/FOO.ZIP").c_str(),
                                0666);
                       }),
      // The copy reaches the other file system whole, with its time, and
      // leaves no temporary copy behind.
      {.name = "destination on a tmpfs",
       .files_dir = "IN\\",
       .toss_dir = "OUT\\",
       .deliveries = {{"FOO.ZIP", 120000, Place::kDestination}},
       .arrange = NoFault,
       .options = OnSmallTmpfs("size=1m"),
       .status = 1,
       .log = LogOf({Moved("IN\\FOO.ZIP", "OUT\\FOO.ZIP"), kCompare,
                     Critical(kNeverDelivered), MissingCount(1),
                     CriticalCount(1)}),
       .reported = {kNeverDelivered},
       .ledger_saved = true},
      // A private file stays private: its copy is no more readable than it.
      {.name = "unprivileged user copies a private file",
       .files_dir = "IN\\",
       .toss_dir = "OUT\\",
       .deliveries = {{"FOO.ZIP", 100, Place::kDestination}},
       .arrange =
           [](const Scene& scene) {
             const fs::path& here = scene.dir().path();
             SetMode(here, kEveryone);
             SetMode(here / "IN", kEveryone);
             SetMode(here / "OUT", kEveryone);
             SetMode(here / "IN/FOO.ZIP",
                     fs::perms::owner_read | fs::perms::owner_write);
             if (chown((here / "IN/FOO.ZIP").c_str(), 65534, 65534) != 0) {
               ADD_FAILURE() << "cannot give FOO.ZIP to nobody";
             }
           },
       .options = AsNobody(),
       .status = 1,
       .log = LogOf({Moved("IN\\FOO.ZIP", "OUT\\FOO.ZIP"), kCompare,
                     Critical(kNeverDelivered), MissingCount(1),
                     CriticalCount(1)}),
       .reported = {kNeverDelivered},
       .ledger_saved = true,
       .delivered_mode = fs::perms::owner_read | fs::perms::owner_write},
      // Both prefixes begin with "/", so the rename is tried and meets
      // EXDEV; the copy path takes over.
      {.name = "move across two file systems",
       .files_dir = "{SHM}/",
       .toss_dir = "{HERE}/OUT/",
       .deliveries = {{"FOO.ZIP", 120000, Place::kDestination}},
       .arrange = NoFault,
       .status = 1,
       .log = LogOf({Moved("{SHM}/FOO.ZIP", "{HERE}/OUT/FOO.ZIP"), kCompare,
                     Critical(kNeverDelivered), MissingCount(1),
                     CriticalCount(1)}),
       .reported = {kNeverDelivered},
       .ledger_saved = true},
  };
  return rows;
}

bool NeedsRoot(const RealFault& row) {
  return row.options.as_nobody || !row.options.wrap.empty();
}

void SetUpScene(const RealFault& row, const Scene& scene) {
  const ScratchDirectory& dir = scene.dir();
  dir.Write("Kestrove.Cfg",
            DosLines({"FILES " + scene.Expand(row.files_dir, false),
                      "TOSS " + scene.Expand(row.toss_dir, false),
                      "UPLIST EXPECTED.LST", "CRITICAL *.ZIP"}));
  std::vector<std::string> listed;
  for (const Delivery& delivery : row.deliveries)
    listed.push_back(delivery.name);
  listed.push_back(kNeverDelivered);
  dir.Write("EXPECTED.LST", DosLines(listed));
  SetFileTime(dir.path() / "EXPECTED.LST", "2026-12-22 07:00:00");
  dir.Write("Kestrove.Hav", LedgerLine(kOldEntry, kOldStamp, kYesterday));
  fs::create_directories(scene.HostDirectory(row.toss_dir));
  const fs::path inbound = scene.HostDirectory(row.files_dir);
  fs::create_directories(inbound);
  for (const Delivery& delivery : row.deliveries) {
    dir.Write((inbound / delivery.name).string(), ContentOf(delivery));
    SetFileTime(inbound / delivery.name, kDeliveryTime);
  }
  row.arrange(scene);
}

// The bytes of `path` when it is a regular file, not a link or a device.
std::optional<std::string> RegularFileBytes(const ScratchDirectory& dir,
                                            const fs::path& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(fs::symlink_status(path, ignored))) {
    return std::nullopt;
  }
  return dir.Read(path.string());
}

// A file's bytes as a problem shows them, with CR and LF escaped.
std::string Shown(const std::optional<std::string>& bytes) {
  if (!bytes) return "no regular file";
  std::string shown = "\"";
  for (const char c : *bytes) {
    shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  }
  return shown + "\"";
}

void CompareFile(std::vector<std::string>& problems, const Scene& scene,
                 std::string_view name,
                 const std::optional<std::string>& expected) {
  const std::optional<std::string> actual =
      RegularFileBytes(scene.dir(), scene.dir().path() / name);
  if (actual == expected) return;
  problems.push_back(std::string(name) + " holds " + Shown(actual) + ", not " +
                     Shown(expected));
}

// Nothing lost: each delivered file is whole, with its delivery time, where
// the row expects it, and nothing of it is left in the other place.
void CheckDeliveries(std::vector<std::string>& problems, const RealFault& row,
                     const Scene& scene) {
  const fs::path inbound = scene.HostDirectory(row.files_dir);
  const fs::path destination = scene.HostDirectory(row.toss_dir);
  // The even second of the delivery, which every copy keeps.
  const fs::path reference = scene.dir().path() / "TIME.REF";
  scene.dir().Write(reference.string(), "");
  SetFileTime(reference, kDeliveryTime);
  for (const Delivery& delivery : row.deliveries) {
    const bool at_inbound = delivery.expected == Place::kInbound;
    const std::string where = at_inbound ? "inbound" : "destination";
    const fs::path kept = (at_inbound ? inbound : destination) / delivery.name;
    const fs::path left = (at_inbound ? destination : inbound) / delivery.name;
    if (RegularFileBytes(scene.dir(), kept) != ContentOf(delivery)) {
      problems.push_back(delivery.name + " is not whole in the " + where +
                         " directory");
    }
    std::error_code missing;
    if (fs::last_write_time(kept, missing) != fs::last_write_time(reference)) {
      problems.push_back(delivery.name + " lost its time");
    }
    // A link that stood there before the run is no copy of the file.
    if (RegularFileBytes(scene.dir(), left)) {
      problems.push_back(delivery.name + " is also left outside the " + where +
                         " directory");
    }
  }
}

// No temporary copy is left in the destination, and what was delivered
// there has the row's permission bits.
void CheckDestination(std::vector<std::string>& problems, const RealFault& row,
                      const Scene& scene) {
  const fs::path destination = scene.HostDirectory(row.toss_dir);
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(destination, ignored)) {
    if (entry.path().filename().string().starts_with(".")) {
      problems.push_back("a temporary copy is left: " +
                         entry.path().filename().string());
    }
  }
  if (!row.delivered_mode) return;
  for (const Delivery& delivery : row.deliveries) {
    if (delivery.expected != Place::kDestination) continue;
    const fs::perms mode =
        fs::status(destination / delivery.name, ignored).permissions();
    if (mode != *row.delivered_mode) {
      problems.push_back(delivery.name + " was given other permission bits");
    }
  }
}

// `ledger_before` is the ledger as the row arranged it: a saved ledger holds
// its entries followed by one for each file that arrived.
void CheckProgramFiles(std::vector<std::string>& problems, const RealFault& row,
                       const Scene& scene, const std::string& ledger_before) {
  if (row.log) {
    CompareFile(problems, scene, "Kestrove.Log", scene.Expand(*row.log, true));
  }
  const std::optional<std::string> reports =
      row.reported.empty() ? std::nullopt
                           : std::optional<std::string>(DosLines(row.reported));
  CompareFile(problems, scene, "Kestrove.Mis", reports);
  CompareFile(problems, scene, "Kestrove.Cri", reports);
  std::string ledger = ledger_before;
  for (const Delivery& delivery : row.deliveries) {
    if (row.ledger_saved && delivery.expected == Place::kDestination) {
      ledger += LedgerLine(delivery.name, kDeliveryStamp, kToday);
    }
  }
  CompareFile(problems, scene, "Kestrove.Hav", ledger);
}

std::vector<std::string> ProblemsOfRow(const RealFault& row) {
  ScratchDirectory dir;
  ShmDirectory shm;
  const Scene scene(dir, shm.path());
  SetUpScene(row, scene);
  const std::string ledger_before = dir.Read("Kestrove.Hav");

  const ProgramRun run = RunProgram(dir.path(), kRunTime, row.options);

  std::vector<std::string> problems;
  if (run.status != row.status) {
    problems.push_back("status " + std::to_string(run.status) + ", not " +
                       std::to_string(row.status));
  }
  if (run.output != row.output) {
    problems.push_back("output " + Shown(run.output) + ", not " +
                       Shown(row.output));
  }
  CheckDeliveries(problems, row, scene);
  CheckDestination(problems, row, scene);
  CheckProgramFiles(problems, row, scene, ledger_before);
  return problems;
}

// With KESTROVE_SWEEP_FIGURES set the tally prints how many rows were tried
// and how many broke an expectation, beside the figures of the sweeps.
TEST(RealFaults, EveryFaultReportedAndNothingLost) {
  SweepTally tally("real-faults", "table");
  std::vector<std::string> skipped;
  for (const RealFault& row : RealFaults()) {
    if (NeedsRoot(row) && !RunningAsRoot()) {
      skipped.push_back(row.name);
      continue;
    }
    tally.Record(row.name, ProblemsOfRow(row));
  }
  if (!skipped.empty()) {
    GTEST_SKIP() << skipped.size()
                 << " rows need root, first: " << skipped.front();
  }
}

}  // namespace
}  // namespace kestrove
