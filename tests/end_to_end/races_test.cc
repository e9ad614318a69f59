// Others at work in the directories of a run, at the worst moment: a sender
// that renames a new version onto a listed name, an inbound directory
// swapped for another, a writer that still holds a file, one directory seen
// through two mounts, and a second spool that copies into the same TOSS. An
// inotify trigger (testing/inotify_trigger.h) acts on the event that comes
// just before the run's next step and holds the run still while it acts, so
// that the bad order is the likely one. Each test asserts only what must
// hold whichever order the race takes: no file is lost, none is delivered or
// recorded under a stamp that is not its own, and the log says why a file
// stayed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
constexpr int kToday = 46377;

// A file as it was delivered: its bytes and its time, with the DOS stamp of
// that time.
struct Version {
  std::string bytes;
  const char* time;
  int stamp;
};
constexpr char kOldTime[] = "2026-12-22 08:00:00";
constexpr int kOldStamp = 1570127872;
constexpr char kNewTime[] = "2026-12-22 09:00:00";
constexpr int kNewStamp = 1570129920;

Version Old(std::string bytes) {
  return {std::move(bytes), kOldTime, kOldStamp};
}
Version New(std::string bytes) {
  return {std::move(bytes), kNewTime, kNewStamp};
}

// Listed, audited as critical and never delivered, so that every whole run
// ends alike: status 1 and these lines after the collection's.
constexpr char kNeverDelivered[] = "LATE.ZIP";
const std::vector<std::string> kAuditLines = {
    " Compare EXPECTED.LST with Files Received and Audit/Critical names",
    " Critical Missing File      LATE.ZIP", " 1 File(s) Missing",
    " 1 Critical File(s), ExitCode=1"};
constexpr int kAuditedStatus = 1;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(c));
  return text;
}
std::string Moved(std::string_view files, std::string_view toss,
                  std::string_view name) {
  return " Moved         " + Upper(std::string(files) + std::string(name)) +
         " to " + Upper(std::string(toss) + std::string(name));
}
std::string DeletedDup(std::string_view files, std::string_view name) {
  return " Deleted Dup   " + Upper(std::string(files) + std::string(name));
}
std::string ChangedLeft(std::string_view files, std::string_view name) {
  return " Changed since listed, left in place " +
         Upper(std::string(files) + std::string(name));
}
std::string SameFileLeft(std::string_view files, std::string_view name) {
  return " Same file as in TOSS, left in place " +
         Upper(std::string(files) + std::string(name));
}
std::string StillWritten(std::string_view files, std::string_view name) {
  return " Still being written, left in place " +
         Upper(std::string(files) + std::string(name));
}

time_t UtcSeconds(const char* time) {
  struct tm parts = {};
  strptime(time, "%Y-%m-%d %H:%M:%S", &parts);
  return timegm(&parts);
}

void Deliver(const fs::path& path, const Version& version) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << version.bytes;
  SetFileTime(path, version.time);
}

std::optional<std::string> RegularFileBytes(const fs::path& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(fs::symlink_status(path, ignored))) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether `path` is a plain file with every byte of `version` and its time.
bool Holds(const fs::path& path, const Version& version) {
  struct stat status;
  return RegularFileBytes(path) == version.bytes &&
         lstat(path.c_str(), &status) == 0 &&
         status.st_mtime == UtcSeconds(version.time);
}

bool Exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// The spool of one run: its directory, configuration and ledger. FILES and
// TOSS are given as configured; relative ones lie in the spool.
class Spool {
 public:
  Spool(std::string files, std::string toss,
        std::vector<std::string> more_settings = {})
      : files_(std::move(files)), toss_(std::move(toss)) {
    std::vector<std::string> settings = {"FILES " + files_, "TOSS " + toss_,
                                         "UPLIST EXPECTED.LST",
                                         "CRITICAL *.ZIP"};
    settings.insert(settings.end(), more_settings.begin(), more_settings.end());
    dir_.Write("Kestrove.Cfg", DosLines(settings));
    dir_.Write("EXPECTED.LST", DosLines({kNeverDelivered}));
    SetFileTime(dir_.path() / "EXPECTED.LST", "2026-12-22 07:00:00");
    fs::create_directories(inbound());
    fs::create_directories(toss_path());
  }

  const ScratchDirectory& dir() const { return dir_; }
  // Runs from now on at `time`, with the expected list dated then.
  void RunAt(std::string time) {
    run_time_ = std::move(time);
    SetFileTime(dir_.path() / "EXPECTED.LST", run_time_);
  }
  const std::string& files() const { return files_; }
  const std::string& toss() const { return toss_; }
  fs::path inbound() const { return HostPath(files_); }
  fs::path toss_path() const { return HostPath(toss_); }

  void Deliver(std::string_view name, const Version& version) const {
    kestrove::Deliver(inbound() / name, version);
  }
  void Record(std::string_view name, int stamp) const {
    dir_.Write("Kestrove.Hav",
               ReadOr("Kestrove.Hav") + LedgerLine(name, stamp, kToday));
  }
  // The ledger's lines, in order.
  std::vector<std::string> Ledger() const {
    return SplitDosLines(ReadOr("Kestrove.Hav"));
  }
  // Starts a run with a fresh log, so that the log holds that run's alone.
  StartedProgram Start(const RunOptions& options = {}) const {
    std::error_code ignored;
    fs::remove(dir_.path() / "Kestrove.Log", ignored);
    return StartProgram(dir_.path(), run_time_, options);
  }
  ProgramRun Run(const RunOptions& options = {}) const {
    return Start(options).Wait();
  }
  // The run's log lines of the collection; the test fails unless the log
  // has its header and the audit lines after them.
  std::vector<std::string> CollectionLines() const {
    std::vector<std::string> lines = SplitDosLines(ReadOr("Kestrove.Log"));
    // The header's date and time are those of the run.
    const std::vector<std::string> header = SplitDosLines(LogHeader());
    const bool whole = lines.size() >= header.size() + kAuditLines.size() &&
                       lines[0] == header[0] &&
                       lines[1].starts_with("          Log for ") &&
                       lines[2] == header[2] &&
                       std::equal(kAuditLines.begin(), kAuditLines.end(),
                                  lines.end() - kAuditLines.size());
    EXPECT_TRUE(whole) << "the log is not that of a whole run:\n"
                       << ReadOr("Kestrove.Log");
    if (!whole) return {};
    return {lines.begin() + header.size(), lines.end() - kAuditLines.size()};
  }

 private:
  fs::path HostPath(std::string prefix) const {
    std::ranges::replace(prefix, '\\', '/');
    return fs::path(prefix).is_absolute() ? fs::path(prefix)
                                          : dir_.path() / prefix;
  }
  std::string ReadOr(std::string_view name) const {
    return dir_.Exists(name) ? dir_.Read(name) : std::string();
  }

  ScratchDirectory dir_;
  std::string files_;
  std::string toss_;
  std::string run_time_ = kRunTime;
};

// Runs the program with the trigger aimed at it; what the trigger's action
// returned, or nullopt when its event never came.
std::optional<std::string> RunTriggered(const Spool& spool,
                                        InotifyTrigger& trigger,
                                        ProgramRun& run,
                                        const RunOptions& options = {}) {
  StartedProgram started = spool.Start(trigger.OnItsProcessor(options));
  trigger.Aim(started.process_group());
  run = started.Wait();
  return trigger.Finish();
}

// Who sends the files: the run's own user, or an uploader of another
// account, as nobody, who may write in the inbound directory.
enum class Sender { kRunsUser, kOtherUser };

constexpr uid_t kNobody = 65534;

// Renames `from` onto `to` as `sender`: 0 or the errno of the failure.
int RenameAs(Sender sender, const fs::path& from, const fs::path& to) {
  if (sender == Sender::kRunsUser) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(EPERM);
    }
    _exit(rename(from.c_str(), to.c_str()) == 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
}

// Renames `from` onto `to` as `sender` with the run held still, and says
// what happened.
InotifyTrigger::Action RenameOnto(fs::path from, fs::path to,
                                  Sender sender = Sender::kRunsUser) {
  return [from, to, sender](TriggerMoment& moment) {
    moment.StopRun();
    const int error = RenameAs(sender, from, to);
    return error != 0 ? "rename failed: " + std::string(strerror(error))
                      : "renamed onto " + to.filename().string();
  };
}

// The senders a test runs with: another user only where the tests may
// become one.
std::vector<Sender> Senders() {
  if (!RunningAsRoot()) return {Sender::kRunsUser};
  return {Sender::kRunsUser, Sender::kOtherUser};
}

// Lets `sender` write in `inbound`.
void OpenTo(Sender sender, const fs::path& inbound) {
  if (sender == Sender::kOtherUser) {
    fs::permissions(inbound, fs::perms::all, fs::perm_options::add);
  }
}

TriggerWatch NameIn(const fs::path& directory, uint32_t events,
                    std::string name) {
  return {directory, events,
          [name](std::string_view event) { return event == name; }};
}

// The end of the run's listing of the inbound directory `inbound`: its
// second reading, after the one that puts back what a deletion that a stop
// cut short set aside.
TriggerWatch ListingOf(const fs::path& inbound) {
  return {inbound, IN_CLOSE_NOWRITE,
          [readings = 0](std::string_view name) mutable {
            return name.empty() && ++readings == 2;
          }};
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::ranges::find(lines, line) != lines.end();
}

// `lines` holds every line of `required` and otherwise only lines of
// `optional`, each once.
void ExpectLines(const std::vector<std::string>& lines,
                 const std::vector<std::string>& required,
                 const std::vector<std::string>& optional = {}) {
  for (const std::string& line : required) {
    EXPECT_TRUE(Contains(lines, line)) << "no line \"" << line << "\"";
  }
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    EXPECT_TRUE(Contains(required, line) || Contains(optional, line))
        << "unexpected line \"" << line << "\"";
    EXPECT_TRUE(seen.insert(line).second) << "line twice \"" << line << "\"";
  }
}

std::string LedgerText(std::string_view name, int stamp, int day = kToday) {
  std::string line = LedgerLine(name, stamp, day);
  return line.substr(0, line.size() - 2);
}

// A receiver downstream takes what was delivered away, as it would before
// the next delivery of the same name.
void TakeAway(const fs::path& delivered) {
  std::error_code ignored;
  fs::remove(delivered, ignored);
}

// The rename path: FILES and TOSS begin alike. The copy path: they do not.
struct Paths {
  const char* what;
  const char* files;
  const char* toss;
};
constexpr Paths kRenamePath = {"rename path", "IN\\", "INSTORE\\"};
constexpr Paths kCopyPath = {"copy path", "IN\\", "OUT\\"};

// The next run moves the new version that took FOO.ZIP's name, and records
// it beside the old one.
void ExpectNewVersionMovedByTheNextRun(const Spool& spool,
                                       const Version& new_version) {
  EXPECT_EQ(spool.Run().status, kAuditedStatus);
  EXPECT_TRUE(Holds(spool.toss_path() / "FOO.ZIP", new_version));
  EXPECT_FALSE(Exists(spool.inbound() / "FOO.ZIP"));
  ExpectLines(spool.CollectionLines(),
              {Moved(spool.files(), spool.toss(), "FOO.ZIP")});
  EXPECT_EQ(spool.Ledger(),
            (std::vector<std::string>{LedgerText("FOO.ZIP", kOldStamp),
                                      LedgerText("FOO.ZIP", kNewStamp)}));
}

// A sender renames a new version onto FOO.ZIP just as the run's copy (or
// rename) of the old one got its name in TOSS, before the run deletes its
// source. The new version is not the file the run judged: it stays, and the
// next run moves it, new by its own stamp.
TEST(RaceTest, NewVersionRenamedInAsTheOldOneArrives) {
  for (const Paths& paths : {kCopyPath, kRenamePath}) {
    for (const Sender sender : Senders()) {
      SCOPED_TRACE(paths.what);
      SCOPED_TRACE(sender == Sender::kOtherUser ? "another user" : "one user");
      const Spool spool(paths.files, paths.toss);
      OpenTo(sender, spool.inbound());
      const Version old_version = Old("the version listed");
      const Version new_version = New("the version renamed in, longer");
      spool.Deliver("FOO.ZIP", old_version);
      // Not an 8.3 name: never listed.
      Deliver(spool.inbound() / "new.part", new_version);
      InotifyTrigger trigger(NameIn(spool.toss_path(), IN_MOVED_TO, "FOO.ZIP"),
                             RenameOnto(spool.inbound() / "new.part",
                                        spool.inbound() / "FOO.ZIP", sender));
      ProgramRun run;
      EXPECT_EQ(RunTriggered(spool, trigger, run), "renamed onto FOO.ZIP");

      EXPECT_EQ(run.status, kAuditedStatus);
      EXPECT_TRUE(Holds(spool.toss_path() / "FOO.ZIP", old_version));
      EXPECT_TRUE(Holds(spool.inbound() / "FOO.ZIP", new_version))
          << "the new version is lost or changed";
      ExpectLines(spool.CollectionLines(),
                  {Moved(spool.files(), spool.toss(), "FOO.ZIP")},
                  {ChangedLeft(spool.files(), "FOO.ZIP")});
      EXPECT_EQ(spool.Ledger(),
                std::vector<std::string>{LedgerText("FOO.ZIP", kOldStamp)});

      TakeAway(spool.toss_path() / "FOO.ZIP");
      ExpectNewVersionMovedByTheNextRun(spool, new_version);
    }
  }
}

// FOO.ZIP is a second delivery, and a new version takes its name right
// after the run has listed the inbound directory, before it logs and
// deletes the duplicate. Only the second delivery may go; the new version stays
// and is moved by the next run.
TEST(RaceTest, NewVersionRenamedInAsTheSecondDeliveryIsDeleted) {
  for (const Paths& paths : {kCopyPath, kRenamePath}) {
    for (const Sender sender : Senders()) {
      SCOPED_TRACE(paths.what);
      SCOPED_TRACE(sender == Sender::kOtherUser ? "another user" : "one user");
      const Spool spool(paths.files, paths.toss);
      OpenTo(sender, spool.inbound());
      const Version second_delivery = Old("delivered twice");
      const Version new_version = New("the version renamed in");
      spool.Record("FOO.ZIP", kOldStamp);
      spool.Deliver("FOO.ZIP", second_delivery);
      Deliver(spool.inbound() / "new.part", new_version);
      InotifyTrigger trigger(ListingOf(spool.inbound()),
                             RenameOnto(spool.inbound() / "new.part",
                                        spool.inbound() / "FOO.ZIP", sender));
      ProgramRun run;
      EXPECT_EQ(RunTriggered(spool, trigger, run), "renamed onto FOO.ZIP");

      EXPECT_EQ(run.status, kAuditedStatus);
      EXPECT_TRUE(Holds(spool.inbound() / "FOO.ZIP", new_version))
          << "the new version is lost or changed";
      EXPECT_TRUE(fs::is_empty(spool.toss_path()));
      ExpectLines(spool.CollectionLines(),
                  {DeletedDup(spool.files(), "FOO.ZIP")},
                  {ChangedLeft(spool.files(), "FOO.ZIP")});
      EXPECT_EQ(spool.Ledger(),
                std::vector<std::string>{LedgerText("FOO.ZIP", kOldStamp)});

      ExpectNewVersionMovedByTheNextRun(spool, new_version);
    }
  }
}

// While the run copies A.ZIP, another file is renamed onto Y.ZIP, which
// the run listed and has not handled yet. What now stands under Y.ZIP is
// never delivered or recorded with the stamp that Y.ZIP was listed with.
TEST(RaceTest, AnotherFileExchangedInAfterTheListing) {
  const Spool spool(kCopyPath.files, kCopyPath.toss);
  const Version a = Old("A, handled first");
  const Version y = Old("Y, as listed");
  const Version x = New("X, exchanged in for Y");
  spool.Deliver("A.ZIP", a);
  spool.Deliver("Y.ZIP", y);
  Deliver(spool.inbound() / "x.part", x);
  InotifyTrigger trigger(
      NameIn(spool.toss_path(), IN_MOVED_TO, "A.ZIP"),
      RenameOnto(spool.inbound() / "x.part", spool.inbound() / "Y.ZIP"));
  ProgramRun run;
  EXPECT_EQ(RunTriggered(spool, trigger, run), "renamed onto Y.ZIP");

  EXPECT_EQ(run.status, kAuditedStatus);
  EXPECT_TRUE(Holds(spool.toss_path() / "A.ZIP", a));
  EXPECT_TRUE(Holds(spool.inbound() / "Y.ZIP", x)) << "X is lost or changed";
  const fs::path delivered_y = spool.toss_path() / "Y.ZIP";
  // Y itself may have been copied already when X came; then it arrived
  // whole and is recorded. Never is X delivered in its place.
  const bool y_arrived = Exists(delivered_y);
  EXPECT_TRUE(!y_arrived || Holds(delivered_y, y))
      << "TOSS\\Y.ZIP is not Y, whole and with Y's time";
  std::vector<std::string> ledger = {LedgerText("A.ZIP", kOldStamp)};
  std::vector<std::string> lines = {
      Moved(spool.files(), spool.toss(), "A.ZIP")};
  if (y_arrived) {
    ledger.push_back(LedgerText("Y.ZIP", kOldStamp));
    lines.push_back(Moved(spool.files(), spool.toss(), "Y.ZIP"));
  } else {
    lines.push_back(ChangedLeft(spool.files(), "Y.ZIP"));
  }
  ExpectLines(spool.CollectionLines(), lines,
              {ChangedLeft(spool.files(), "Y.ZIP")});
  EXPECT_EQ(spool.Ledger(), ledger);

  TakeAway(delivered_y);
  EXPECT_EQ(spool.Run().status, kAuditedStatus);
  EXPECT_TRUE(Holds(delivered_y, x));
  ledger.push_back(LedgerText("Y.ZIP", kNewStamp));
  EXPECT_EQ(spool.Ledger(), ledger);
}

// At the first file's arrival the inbound directory is renamed away and
// another, with files of the same names but other content and times, put
// in its place. No file of either is lost, and none is delivered or
// recorded under a stamp that is not its own.
TEST(RaceTest, InboundDirectorySwappedForAnotherMidRun) {
  const Spool spool(kCopyPath.files, kCopyPath.toss);
  const fs::path other = spool.dir().path() / "OTHER";
  const fs::path away = spool.dir().path() / "AWAY";
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    std::string name = "F";
    name += std::to_string(10 + i);
    names.push_back(name + ".ZIP");
  }
  const auto listed = [](const std::string& name) {
    return Old("listed " + name);
  };
  const auto swapped_in = [](const std::string& name) {
    return New("swapped in, " + name);
  };
  for (const std::string& name : names) {
    spool.Deliver(name, listed(name));
    Deliver(other / name, swapped_in(name));
  }
  InotifyTrigger trigger(
      {spool.toss_path(), IN_MOVED_TO,
       [](std::string_view name) { return !name.starts_with("."); }},
      [&](TriggerMoment& moment) {
        moment.StopRun();
        std::error_code error;
        fs::rename(spool.inbound(), away, error);
        if (!error) fs::rename(other, spool.inbound(), error);
        return error ? "swap failed: " + error.message() : "swapped";
      });
  ProgramRun run;
  EXPECT_EQ(RunTriggered(spool, trigger, run), "swapped");
  EXPECT_EQ(run.status, kAuditedStatus);

  const std::vector<std::string> lines = spool.CollectionLines();
  const std::vector<std::string> ledger = spool.Ledger();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path delivered = spool.toss_path() / name;
    const bool listed_arrived = Holds(delivered, listed(name));
    const bool swapped_arrived = Holds(delivered, swapped_in(name));
    EXPECT_TRUE(listed_arrived || Holds(away / name, listed(name)))
        << "the listed file is lost, or delivered changed";
    EXPECT_TRUE(swapped_arrived ||
                Holds(spool.inbound() / name, swapped_in(name)))
        << "the swapped-in file is lost, or delivered changed";
    EXPECT_TRUE(!Exists(delivered) || listed_arrived || swapped_arrived)
        << "TOSS holds a file under this name that is neither";
    EXPECT_EQ(Contains(ledger, LedgerText(name, kOldStamp)), listed_arrived);
    EXPECT_EQ(Contains(ledger, LedgerText(name, kNewStamp)), swapped_arrived);
    const bool moved = Contains(lines, Moved("IN\\", "OUT\\", name));
    EXPECT_EQ(moved, listed_arrived || swapped_arrived);
    EXPECT_TRUE(moved || Contains(lines, ChangedLeft("IN\\", name)))
        << "nothing in the log says why it stayed";
  }
  EXPECT_EQ(ledger.size(), static_cast<size_t>(std::ranges::count_if(
                               lines, [](const auto& line) {
                                 return line.starts_with(" Moved ");
                               })));
}

// A wrap that mounts `script` in a private mount namespace of the run,
// which ends with it; 125 when a mount fails.
RunOptions InPrivateMounts(const std::string& script) {
  RunOptions options;
  options.wrap = {"unshare", "-m", "sh", "-c",
                  script + " || exit 125\nexec \"$0\" \"$@\""};
  return options;
}

// One directory seen through two mounts: what lies in FILES also shows in
// TOSS. An identical copy in TOSS that is the source itself is no earlier
// delivery, and no file may be deleted because of it.
struct TwoMounts {
  const char* what;
  const char* toss;  // FILES is IN/
  bool overlay;      // else a bind mount of IN/ on TOSS
};
constexpr TwoMounts kTwoMounts[] = {
    {"overlay of IN as TOSS, rename path", "IOUT/", true},
    {"overlay of IN as TOSS, copy path", "OUT/", true},
    {"IN bound onto TOSS, rename path", "IOUT/", false},
    {"IN bound onto TOSS, copy path", "OUT/", false},
};

TEST(RaceTest, OneDirectoryThroughTwoMountsLosesNothing) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounts need root";
  for (const TwoMounts& row : kTwoMounts) {
    SCOPED_TRACE(row.what);
    const Spool spool("IN/", row.toss);
    const Version bar = Old("bar");
    const Version foo = Old("foo, a little longer");
    spool.Deliver("BAR.ZIP", bar);
    spool.Deliver("FOO.ZIP", foo);
    const std::string in = spool.inbound().string();
    const std::string toss = spool.toss_path().string();
    const std::string up = (spool.dir().path() / "UP").string();
    const std::string work = (spool.dir().path() / "WORK").string();
    fs::create_directories(up);
    fs::create_directories(work);
    const ProgramRun run = spool.Run(InPrivateMounts(
        row.overlay ? "mount -t overlay kestrove -o lowerdir=" + in +
                          ",upperdir=" + up + ",workdir=" + work + " " + toss
                    : "mount --bind " + in + " " + toss));

    EXPECT_EQ(run.status, kAuditedStatus);
    EXPECT_TRUE(Holds(spool.inbound() / "BAR.ZIP", bar)) << "BAR.ZIP lost";
    EXPECT_TRUE(Holds(spool.inbound() / "FOO.ZIP", foo)) << "FOO.ZIP lost";
    EXPECT_FALSE(Exists(spool.toss_path() / "BAR.ZIP"));
    EXPECT_FALSE(Exists(spool.toss_path() / "FOO.ZIP"));
    if (row.overlay) {
      ExpectLines(spool.CollectionLines(), {SameFileLeft("IN/", "BAR.ZIP"),
                                            SameFileLeft("IN/", "FOO.ZIP")});
    } else {
      ExpectLines(
          spool.CollectionLines(),
          {" Collection skipped, FILES and TOSS are the same directory"});
    }
    EXPECT_EQ(spool.Ledger(), std::vector<std::string>{});
  }
}

// A process that holds a file open for writing from before the run until
// Close, without writing: the file's size and time tell nothing of it.
class HeldForWriting {
 public:
  explicit HeldForWriting(const fs::path& file) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) ADD_FAILURE() << "no pipe";
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release_[1]);
      const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
      char signal = fd >= 0 ? 'w' : 'n';
      if (write(ready[1], &signal, 1) != 1) _exit(2);
      // Holds the file until the test closes its end of the pipe.
      while (read(release_[0], &signal, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char signal = 'n';
    if (read(ready[0], &signal, 1) != 1 || signal != 'w') {
      ADD_FAILURE() << "the writer could not open " << file;
    }
    close(ready[0]);
  }
  ~HeldForWriting() { Close(); }
  HeldForWriting(const HeldForWriting&) = delete;
  HeldForWriting& operator=(const HeldForWriting&) = delete;

  // Returns once the writer has closed the file and is gone.
  void Close() {
    if (pid_ <= 0) return;
    close(release_[1]);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
};

// A file that another process holds open for writing may be short of what
// it is still to receive: it stays until the writer has closed it, on both
// ways of moving.
TEST(RaceTest, AFileHeldForWritingWaitsForTheRunAfterItsWriter) {
  for (const Paths& paths : {kRenamePath, kCopyPath}) {
    SCOPED_TRACE(paths.what);
    const Spool spool(paths.files, paths.toss);
    const Version foo = Old("being written");
    spool.Deliver("FOO.ZIP", foo);
    HeldForWriting writer(spool.inbound() / "FOO.ZIP");

    EXPECT_EQ(spool.Run().status, kAuditedStatus);
    EXPECT_TRUE(Holds(spool.inbound() / "FOO.ZIP", foo));
    EXPECT_TRUE(fs::is_empty(spool.toss_path()));
    ExpectLines(spool.CollectionLines(),
                {StillWritten(spool.files(), "FOO.ZIP")});
    EXPECT_EQ(spool.Ledger(), std::vector<std::string>{});

    writer.Close();
    EXPECT_EQ(spool.Run().status, kAuditedStatus);
    EXPECT_TRUE(Holds(spool.toss_path() / "FOO.ZIP", foo));
    EXPECT_FALSE(Exists(spool.inbound() / "FOO.ZIP"));
    ExpectLines(spool.CollectionLines(),
                {Moved(spool.files(), spool.toss(), "FOO.ZIP")});
    EXPECT_EQ(spool.Ledger(),
              std::vector<std::string>{LedgerText("FOO.ZIP", kOldStamp)});
  }
}

// On an overlay no lease sees a writer that holds the file through the
// upper directory, so a writer there goes unseen; MINAGE still holds back a
// file that changed a moment ago, and lets it go once it has settled.
TEST(RaceTest, MinAgeHoldsBackAFileOfAnOverlayInboundWhileItsWriterHasIt) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounts need root";
  Spool spool("MERGED/", "OUT/", {"MINAGE 3600"});
  const fs::path upper = spool.dir().path() / "UP";
  const std::string mount =
      "mount -t overlay kestrove -o lowerdir=" +
      (spool.dir().path() / "LOW").string() + ",upperdir=" + upper.string() +
      ",workdir=" + (spool.dir().path() / "WORK").string() + " " +
      spool.inbound().string();
  for (const char* made : {"LOW", "UP", "WORK"}) {
    fs::create_directories(spool.dir().path() / made);
  }
  // Written just now: its change time is the real time's.
  const Version foo = {"written through the upper directory", kOldTime,
                       kOldStamp};
  Deliver(upper / "FOO.ZIP", foo);
  HeldForWriting writer(upper / "FOO.ZIP");

  spool.RunAt(FromNow(60));
  EXPECT_EQ(spool.Run(InPrivateMounts(mount)).status, kAuditedStatus);
  EXPECT_TRUE(Holds(upper / "FOO.ZIP", foo));
  EXPECT_TRUE(fs::is_empty(spool.toss_path()));
  const std::vector<std::string> lines = spool.CollectionLines();
  // A lease that did see the writer says so instead.
  EXPECT_TRUE(lines ==
                  std::vector<std::string>{
                      " Younger than MINAGE, left in place MERGED/FOO.ZIP"} ||
              lines ==
                  std::vector<std::string>{StillWritten("MERGED/", "FOO.ZIP")})
      << lines.size() << " lines, first: " << (lines.empty() ? "" : lines[0]);
  EXPECT_EQ(spool.Ledger(), std::vector<std::string>{});

  writer.Close();
  const std::string later = FromNow(7200);
  spool.RunAt(later);
  EXPECT_EQ(spool.Run(InPrivateMounts(mount)).status, kAuditedStatus);
  EXPECT_TRUE(Holds(spool.toss_path() / "FOO.ZIP", foo));
  EXPECT_FALSE(Exists(upper / "FOO.ZIP"));
  ExpectLines(spool.CollectionLines(),
              {Moved(spool.files(), spool.toss(), "FOO.ZIP")});
  // The day of the run, counted from kToday.
  const int day =
      kToday + static_cast<int>((UtcSeconds(later.c_str()) -
                                 UtcSeconds("2026-12-22 00:00:00")) /
                                86400);
  EXPECT_EQ(spool.Ledger(),
            std::vector<std::string>{LedgerText("FOO.ZIP", kOldStamp, day)});
}

// Bytes that differ from block to block, so that a piece copied twice or
// left out shows.
Version LargeFile(size_t size) {
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; at += 8) {
    const uint64_t word = at * 0x9E3779B97F4A7C15ull;
    std::copy_n(reinterpret_cast<const char*>(&word),
                std::min<size_t>(8, size - at), bytes.begin() + at);
  }
  return Old(std::move(bytes));
}
constexpr size_t kLargeSize = size_t{128} << 20;

// Spool B copies a large file into a TOSS that spool A copies into too. B
// is held still with its copy under the temporary name while A runs from
// start to end: A's run must not take B's copy in flight for a leftover.
TEST(RaceTest, TwoSpoolsCopyIntoOneTossAtOnce) {
  ScratchDirectory shared;
  const std::string toss = (shared.path() / "OUT").string() + "/";
  ShmDirectory shm;
  const Spool b(shm.path().string() + "/", toss);
  const Spool a("IN/", toss);
  const Version large = LargeFile(kLargeSize);
  const Version small = Old("A's own file");
  b.Deliver("BIG.ZIP", large);
  a.Deliver("SMALL.ZIP", small);
  InotifyTrigger trigger(
      TemporaryCopyIn(b.toss_path()), [&](TriggerMoment& moment) {
        moment.StopRun();
        const ProgramRun run_a = a.Run();
        moment.ContinueRun();
        return "A ended with " + std::to_string(run_a.status);
      });
  ProgramRun run_b;
  EXPECT_EQ(RunTriggered(b, trigger, run_b), "A ended with 1");

  EXPECT_EQ(run_b.status, kAuditedStatus) << run_b.output;
  EXPECT_TRUE(Holds(b.toss_path() / "BIG.ZIP", large))
      << "B's file did not arrive whole";
  EXPECT_TRUE(Holds(a.toss_path() / "SMALL.ZIP", small));
  EXPECT_TRUE(fs::is_empty(b.inbound()));
  EXPECT_TRUE(fs::is_empty(a.inbound()));
  ExpectLines(b.CollectionLines(), {Moved(b.files(), toss, "BIG.ZIP")});
  ExpectLines(a.CollectionLines(), {Moved(a.files(), toss, "SMALL.ZIP")});
  EXPECT_EQ(b.Ledger(),
            std::vector<std::string>{LedgerText("BIG.ZIP", kOldStamp)});
  EXPECT_EQ(a.Ledger(),
            std::vector<std::string>{LedgerText("SMALL.ZIP", kOldStamp)});
  EXPECT_EQ(std::distance(fs::directory_iterator(b.toss_path()),
                          fs::directory_iterator()),
            2);
}

// Someone who may write in TOSS renames a file of theirs onto the run's
// temporary copy as it is made, as another user could. The run's commit
// goes by name, but what it delivers must be its own copy: their file is
// never delivered or recorded under FOO.ZIP's stamp, the source stays, and
// the next run delivers it.
TEST(RaceTest, AFileRenamedOntoTheTemporaryCopyIsNeverDelivered) {
  for (const Sender sender : Senders()) {
    SCOPED_TRACE(sender == Sender::kOtherUser ? "another user" : "one user");
    const Spool spool(kCopyPath.files, kCopyPath.toss);
    OpenTo(sender, spool.toss_path());
    // Large enough that the copy is still being made when the file comes.
    const Version listed = LargeFile(size_t{16} << 20);
    const Version theirs = New("a file of someone else's");
    spool.Deliver("FOO.ZIP", listed);
    Deliver(spool.toss_path() / "theirs.part", theirs);
    // Once bytes reach the copy, it is held: their file takes its name but
    // not its place in the run.
    TriggerWatch written = TemporaryCopyIn(spool.toss_path());
    written.events = IN_MODIFY;
    InotifyTrigger trigger(std::move(written), [&](TriggerMoment& moment) {
      moment.StopRun();
      const int error = RenameAs(sender, spool.toss_path() / "theirs.part",
                                 spool.toss_path() / moment.name());
      return error == 0 ? "renamed onto the copy" : strerror(error);
    });
    ProgramRun run;
    EXPECT_EQ(RunTriggered(spool, trigger, run), "renamed onto the copy");

    EXPECT_EQ(run.status, kAuditedStatus);
    EXPECT_FALSE(Holds(spool.toss_path() / "FOO.ZIP", theirs))
        << "their file was delivered";
    // The run's own copy arrived, when it got its name before their file
    // came; else nothing did, and the source waits for the next run.
    if (Exists(spool.toss_path() / "FOO.ZIP")) {
      EXPECT_TRUE(Holds(spool.toss_path() / "FOO.ZIP", listed));
      ExpectLines(spool.CollectionLines(),
                  {Moved(spool.files(), spool.toss(), "FOO.ZIP")});
    } else {
      EXPECT_TRUE(Holds(spool.inbound() / "FOO.ZIP", listed));
      ExpectLines(spool.CollectionLines(), {" Copy Routine could not Creat " +
                                            spool.toss() + "FOO.ZIP"});
      EXPECT_EQ(spool.Ledger(), std::vector<std::string>{});
      EXPECT_EQ(spool.Run().status, kAuditedStatus);
    }
    EXPECT_TRUE(Holds(spool.toss_path() / "FOO.ZIP", listed));
    EXPECT_FALSE(Exists(spool.inbound() / "FOO.ZIP"));
    EXPECT_EQ(spool.Ledger(),
              std::vector<std::string>{LedgerText("FOO.ZIP", kOldStamp)});
  }
}

// Someone renames a file of theirs, or a link to one, onto the record of
// moves the moment the run has put it in place: the run never takes it for
// its record, nor writes into it or through the link. Where it sees the
// rename, it moves nothing and stops, and removes a file that took the
// name, as a made-up record could have the next run record files that never
// moved and delete them as second deliveries. The trigger stops the run as
// soon as it can, but on a busy machine the run may already have opened its
// own record by then: it then marks its moves there, ends as usual, and
// removes what took the record's name with the record.
TEST(RaceTest, AFileRenamedOntoTheRecordOfMovesIsNeverTakenForIt) {
  const std::string planted_bytes = "planted by someone else\r\n";
  for (const bool link : {false, true}) {
    for (const Sender sender : Senders()) {
      SCOPED_TRACE(link ? "a link" : "a file");
      SCOPED_TRACE(sender == Sender::kOtherUser ? "another user" : "one user");
      const Spool spool(kRenamePath.files, kRenamePath.toss);
      const fs::path here = spool.dir().path();
      OpenTo(sender, here);
      const Version foo = Old("foo");
      spool.Deliver("FOO.ZIP", foo);
      spool.dir().Write("ELSEWHERE", planted_bytes);
      if (link) {
        fs::create_symlink(here / "ELSEWHERE", here / "planted");
      } else {
        spool.dir().Write("planted", planted_bytes);
      }
      InotifyTrigger trigger(
          NameIn(here, IN_MOVED_TO, "Kestrove.Hav.journal"),
          RenameOnto(here / "planted", here / "Kestrove.Hav.journal", sender));
      ProgramRun run;
      EXPECT_EQ(RunTriggered(spool, trigger, run),
                "renamed onto Kestrove.Hav.journal");

      EXPECT_EQ(spool.dir().Read("ELSEWHERE"), planted_bytes);
      if (run.output.empty()) {
        EXPECT_EQ(run.status, kAuditedStatus);
        EXPECT_TRUE(Holds(spool.toss_path() / "FOO.ZIP", foo));
        EXPECT_EQ(spool.Ledger(),
                  std::vector<std::string>{LedgerText("FOO.ZIP", kOldStamp)});
        EXPECT_FALSE(Exists(here / "Kestrove.Hav.journal"));
        continue;
      }
      EXPECT_EQ(run.status, 5);
      // A file in the record's place is found at once, or, come a moment
      // later, where the run opens the record, and removed; a link is
      // refused there, and stays.
      const std::string at_open =
          "Runtime error 005 at open for reading and writing "
          "Kestrove.Hav.journal.\n";
      const std::string at_replace =
          "Runtime error 005 at replace Kestrove.Hav.journal "
          "with Kestrove.Hav.new.\n";
      if (link) {
        EXPECT_EQ(run.output, at_open);
      } else {
        EXPECT_TRUE(run.output == at_replace || run.output == at_open)
            << run.output;
      }
      EXPECT_TRUE(Holds(spool.inbound() / "FOO.ZIP", foo));
      EXPECT_TRUE(fs::is_empty(spool.toss_path()));
      EXPECT_EQ(Exists(here / "Kestrove.Hav.journal"), link);
    }
  }
}

// A run killed while its copy had only the temporary name leaves the copy
// behind, held by no one: the next run removes it and delivers the file.
TEST(RaceTest, ACopyLeftByAKilledRunIsRemovedByTheNext) {
  ShmDirectory shm;
  const Spool spool(shm.path().string() + "/", "OUT/");
  const Version large = LargeFile(kLargeSize);
  spool.Deliver("BIG.ZIP", large);
  // The run is killed before it gets to give the copy its name.
  InotifyTrigger trigger(TemporaryCopyIn(spool.toss_path()),
                         [](TriggerMoment& moment) {
                           moment.StopRun();
                           moment.KillRun();
                           return moment.name();
                         });
  StartedProgram started = spool.Start(trigger.OnItsProcessor({}));
  const pid_t group = started.process_group();
  trigger.Aim(group);
  EXPECT_EQ(started.Wait().status, 128 + SIGKILL);
  const std::optional<std::string> left = trigger.Finish();
  ASSERT_TRUE(left.has_value()) << "the run made no temporary copy";

  EXPECT_EQ(spool.Run().status, kAuditedStatus);
  EXPECT_TRUE(Holds(spool.toss_path() / "BIG.ZIP", large));
  EXPECT_FALSE(Exists(spool.toss_path() / *left)) << "the leftover stays";
  EXPECT_TRUE(fs::is_empty(spool.inbound()));
  EXPECT_EQ(spool.Ledger(),
            std::vector<std::string>{LedgerText("BIG.ZIP", kOldStamp)});
}

}  // namespace
}  // namespace kestrove
