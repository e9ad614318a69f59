// kestrove-run, the wrapper that cron and the service unit run: for every
// way a run of kestrove can end, what it exits with, what it prints and what
// it sends to syslog. A stand-in shell script plays kestrove beside it and a
// stub logger on PATH records what would go to syslog.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/inotify_trigger.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

struct WrapperRun {
  int status = -1;
  std::string printed;  // standard output and standard error, in order
  std::string logged;   // the arguments of every logger call, one a line
};

// `word` as one shell word.
std::string Quoted(const std::string& word) { return '\'' + word + '\''; }

// A bin directory holding the wrapper, a stub logger and whatever plays
// kestrove, a run directory for the wrapper to enter and a temporary
// directory of its own, which it must leave empty.
class WrapperBench {
 public:
  WrapperBench() {
    scratch_.MakeDirectory("bin");
    scratch_.MakeDirectory("run");
    scratch_.MakeDirectory("tmp");
    fs::create_symlink(KESTROVE_SOURCE_DIR "/examples/operator/kestrove-run",
                       bin() / "kestrove-run");
    WriteProgram("logger",
                 "printf '%s\\n' \"$*\" >>\"$(dirname \"$0\")/logged\"\n");
  }

  fs::path bin() const { return scratch_.path() / "bin"; }
  std::string run_dir() const { return (scratch_.path() / "run").string(); }
  const ScratchDirectory& scratch() const { return scratch_; }

  // Writes bin/NAME as a shell script with `body`.
  void WriteProgram(const std::string& name, const std::string& body) const {
    scratch_.Write("bin/" + name, "#!/bin/sh\n" + body);
    fs::permissions(bin() / name, fs::perms::owner_all, fs::perm_options::add);
  }

  // Runs the wrapper with `arguments` (shell words) as someone would who
  // calls it by a relative path, with cron's short PATH behind the stubs.
  WrapperRun Run(const std::string& arguments) const {
    const std::string command = "cd '" + scratch_.path().string() + "' && " +
                                Command(arguments) + " >printed 2>&1";
    WrapperRun run;
    const int waited = std::system(command.c_str());
    run.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    run.printed = scratch_.Read("printed");
    run.logged = Logged();
    return run;
  }

  // Starts the wrapper on the run directory as Run does, but in a process
  // group of its own, as a service's is, and returns at once; `options` may
  // keep it to a trigger's processor. StartProgram's command line of the
  // program follows the wrapper's and is passed over: the wrapper runs the
  // kestrove beside it, on the real clock.
  StartedProgram Start(RunOptions options) const {
    options.wrap.insert(options.wrap.end(),
                        {"sh", "-c", "exec " + Command(Quoted(run_dir()))});
    return StartProgram(scratch_.path(), "", options);
  }

  // What a run that Start began left, once its whole group is gone.
  WrapperRun Wait(StartedProgram& started) const {
    const ProgramRun ended = started.Wait();
    return {ended.status, ended.output + ended.console, Logged()};
  }

 private:
  // The wrapper's command line, run by env so that `exec` can start it.
  std::string Command(const std::string& arguments) const {
    return "env PATH='" + bin().string() + "':/usr/bin:/bin TMPDIR='" +
           (scratch_.path() / "tmp").string() + "' bin/kestrove-run " +
           arguments;
  }

  std::string Logged() const {
    return scratch_.Exists("bin/logged") ? scratch_.Read("bin/logged") : "";
  }

  ScratchDirectory scratch_;
};

// Writes `count` names, F1.ZIP and up, as a DOS text report.
std::string ReportScript(const char* report, int count) {
  return "i=1; while [ $i -le " + std::to_string(count) +
         " ]; do printf 'F%d.ZIP\\r\\n' $i; i=$((i + 1)); done >" + report +
         "\n";
}

std::string Names(int count) {
  std::string names;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) names += ' ';
    names += 'F' + std::to_string(i) + ".ZIP";
  }
  return names;
}

// `text` with every <bin> replaced by the bin directory and every <dir> by the
// run directory.
std::string Placed(std::string text, const WrapperBench& bench) {
  const std::pair<std::string, std::string> places[] = {
      {"<bin>", bench.bin().string()}, {"<dir>", bench.run_dir()}};
  for (const auto& [from, to] : places) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// Checks that the wrapper exited with `status`, made the one logger call
// `logged` (with <bin> and <dir> placed), and printed its message unless the
// status is 0.
void ExpectOutcome(const WrapperRun& run, const WrapperBench& bench, int status,
                   const std::string& logged) {
  const std::string call = Placed(logged, bench);
  EXPECT_EQ(run.status, status);
  EXPECT_EQ(run.logged, call + "\n");
  const std::string message = call.substr(call.find("-- ") + 3);
  EXPECT_EQ(run.printed, status == 0 ? "" : "kestrove-run: " + message + "\n");
  EXPECT_TRUE(fs::is_empty(bench.scratch().path() / "tmp"))
      << "a temporary file was left";
}

TEST(OperatorWrapper, TellsEveryOutcomeApart) {
  struct Case {
    const char* what;
    std::string stand_in;  // the body of bin/kestrove; empty: none there
    int status;            // the wrapper's
    std::string logged;    // the logger call, with <bin> and <dir>
    bool executable = true;
  };
  const Case cases[] = {
      {"all audited files found", "exit 0\n", 0,
       "-t kestrove -p user.info -- audited in <dir>, all audited files found"},
      {"names missing, none critical",
       ReportScript("Kestrove.Mis", 2) + "exit 0\n", 0,
       "-t kestrove -p user.warning -- audited in <dir>, missing but not "
       "critical: F1.ZIP F2.ZIP"},
      {"one critical file missing",
       ReportScript("Kestrove.Cri", 1) + "exit 1\n", 1,
       "-t kestrove -p user.crit -- 1 critical file missing in <dir>: F1.ZIP"},
      {"three critical files missing, status 3",
       ReportScript("Kestrove.Cri", 3) +
           "printf ' 3 Critical File(s), ExitCode=3\\r\\n' >>Kestrove.Log\n"
           "exit 3\n",
       1,
       "-t kestrove -p user.crit -- 3 critical files missing in <dir>: F1.ZIP "
       "F2.ZIP F3.ZIP"},
      {"more critical files missing than the status counts",
       ReportScript("Kestrove.Cri", 232) + "exit 230\n", 1,
       "-t kestrove -p user.crit -- 232 critical files missing in <dir>: " +
           Names(232)},
      // The place goes on verbatim, backslashes and all.
      {"runtime error 5",
       "printf 'Runtime error 005 at rename in\\\\new\\\\FOO.ZIP.\\n'\n"
       "exit 5\n",
       4,
       "-t kestrove -p user.err -- run failed in <dir>: error 5 at rename "
       "in\\new\\FOO.ZIP"},
      {"runtime error 3, a path not found",
       ReportScript("Kestrove.Cri", 3) +
           "printf 'Runtime error 003 at Open OUT\\\\X.\\r\\n'\nexit 3\n",
       4,
       "-t kestrove -p user.err -- run failed in <dir>: error 3 at Open "
       "OUT\\X"},
      {"no configuration",
       "printf ' Kestrove.Cfg not found\\r\\n' >>Kestrove.Log\nexit 3\n", 3,
       "-t kestrove -p user.err -- no Kestrove.Cfg in <dir>"},
      {"list not current", "exit 231\n", 2,
       "-t kestrove -p user.err -- today's expected list was not current in "
       "<dir>: nothing was audited"},
      {"interrupted", "exit 255\n", 5,
       "-t kestrove -p user.err -- run interrupted in <dir>"},
      {"another run holds the directory",
       "echo 'Another kestrove run holds this directory; this run did "
       "nothing.'\nexit 250\n",
       7,
       "-t kestrove -p user.warning -- another kestrove run still held <dir>: "
       "this run did nothing"},
      {"kestrove not found", "", 6,
       "-t kestrove -p user.err -- cannot run <bin>/kestrove (not found)"},
      {"kestrove not executable", "exit 0\n", 6,
       "-t kestrove -p user.err -- cannot run <bin>/kestrove (not executable)",
       false},
      {"killed by a signal", "kill -SEGV $$\n", 6,
       "-t kestrove -p user.err -- kestrove was killed by signal SEGV "
       "(status 139) in <dir>"},
      {"killed after an old critical report",
       ReportScript("Kestrove.Cri", 2) + "kill -TERM $$\n", 6,
       "-t kestrove -p user.err -- kestrove was killed by signal TERM "
       "(status 143) in <dir>"},
      {"status 3 without its log line or report", "exit 3\n", 6,
       "-t kestrove -p user.err -- kestrove ended with unknown status 3 in "
       "<dir>"},
      {"unknown status", "exit 232\n", 6,
       "-t kestrove -p user.err -- kestrove ended with unknown status 232 in "
       "<dir>"},
      {"other output", "echo hello\nexit 0\n", 6,
       "-t kestrove -p user.err -- kestrove ended with status 0 in <dir> and "
       "printed: hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WrapperBench bench;
    if (!c.stand_in.empty()) bench.WriteProgram("kestrove", c.stand_in);
    if (!c.executable)
      fs::permissions(bench.bin() / "kestrove", fs::perms::all,
                      fs::perm_options::remove);

    ExpectOutcome(bench.Run(Quoted(bench.run_dir())), bench, c.status,
                  c.logged);
  }
}

TEST(OperatorWrapper, FailsTheJobWithoutADirectoryToRunIn) {
  WrapperBench bench;
  bench.WriteProgram("kestrove", "exit 0\n");
  ExpectOutcome(bench.Run(""), bench, 6,
                "-t kestrove -p user.err -- usage: kestrove-run DIRECTORY");
  WrapperBench second;
  second.WriteProgram("kestrove", "exit 0\n");
  ExpectOutcome(second.Run(Quoted(second.run_dir() + "/absent")), second, 6,
                "-t kestrove -p user.err -- cannot enter <dir>/absent");
}

// The texts the wrapper reads (the log line of a missing configuration, the
// critical report) are the real program's.
TEST(OperatorWrapper, ReadsTheRealProgramsOutcomes) {
  {
    WrapperBench bench;
    fs::create_symlink(KESTROVE_BINARY, bench.bin() / "kestrove");
    ExpectOutcome(bench.Run(Quoted(bench.run_dir())), bench, 3,
                  "-t kestrove -p user.err -- no Kestrove.Cfg in <dir>");
  }
  WrapperBench bench;
  fs::create_symlink(KESTROVE_BINARY, bench.bin() / "kestrove");
  bench.scratch().Write("run/Kestrove.Cfg",
                        "UPLIST EXPECTED.LST\r\nCRITICAL *.ZIP\r\n");
  bench.scratch().Write("run/EXPECTED.LST", "PAYROLL.ZIP\r\nFOO.ZIP\r\n");
  ExpectOutcome(
      bench.Run(Quoted(bench.run_dir())), bench, 1,
      "-t kestrove -p user.crit -- 2 critical files missing in <dir>: "
      "PAYROLL.ZIP FOO.ZIP");
}

// The program starts with no signal ignored that a stop or a Ctrl-C sends:
// the shell ignores SIGINT and SIGQUIT in what it starts in the background.
TEST(OperatorWrapper, LeavesTheProgramNoStopSignalIgnored) {
  WrapperBench bench;
  bench.WriteProgram("kestrove",
                     "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status "
                     ">ignored\nexit 0\n");
  ExpectOutcome(
      bench.Run(Quoted(bench.run_dir())), bench, 0,
      "-t kestrove -p user.info -- audited in <dir>, all audited files found");
  const uint64_t ignored =
      std::stoull(bench.scratch().Read("run/ignored"), nullptr, 16);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    EXPECT_EQ(ignored & (uint64_t{1} << (signal - 1)), 0u) << signal;
  }
}

// A stop in the middle of a copy: the signal that a service's stop, a
// shutdown or a Ctrl-C sends to every process of the run, or one sent to
// the wrapper alone. The wrapper passes it on and waits; the program
// removes its temporary copy and leaves the file in FILES, and the wrapper
// reports the run interrupted. The run is held still from the moment the
// copy is created to the signal, which it then takes at once.
TEST(OperatorWrapper, PassesAStopOnAndReportsTheRunInterrupted) {
  struct Case {
    int signal;
    const char* name;
    bool to_the_group;  // else to the wrapper alone
  };
  const Case cases[] = {{SIGTERM, "TERM", true},
                        {SIGINT, "INT", true},
                        {SIGHUP, "HUP", true},
                        {SIGTERM, "TERM", false},
                        {SIGINT, "INT", false}};
  // Sparse on a tmpfs, it takes no room there, but a copy to another file
  // system writes every byte.
  constexpr uintmax_t kSize = uintmax_t{1} << 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) +
                 (c.to_the_group ? " to the group" : " to the wrapper"));
    WrapperBench bench;
    fs::create_symlink(KESTROVE_BINARY, bench.bin() / "kestrove");
    ShmDirectory inbound;
    std::ofstream(inbound.path() / "BIG.DAT").close();
    fs::resize_file(inbound.path() / "BIG.DAT", kSize);
    const fs::path toss = bench.scratch().path() / "run/OUT";
    fs::create_directory(toss);
    bench.scratch().Write("run/Kestrove.Cfg",
                          "FILES " + inbound.path().string() + "/\r\nTOSS " +
                              toss.string() + "/\r\n");

    InotifyTrigger trigger(TemporaryCopyIn(toss), [c](TriggerMoment& moment) {
      moment.StopRun();
      c.to_the_group ? moment.SignalRun(c.signal)
                     : moment.SignalLeader(c.signal);
      return moment.name();
    });
    StartedProgram started = bench.Start(trigger.OnItsProcessor({}));
    trigger.Aim(started.process_group());
    const WrapperRun run = bench.Wait(started);
    EXPECT_TRUE(trigger.Finish().has_value()) << "the copy never began";

    ExpectOutcome(run, bench, 5,
                  std::string("-t kestrove -p user.err -- run interrupted by "
                              "SIG") +
                      c.name + " in <dir>");
    EXPECT_TRUE(fs::is_empty(toss)) << "the copy was left";
    EXPECT_EQ(fs::file_size(inbound.path() / "BIG.DAT"), kSize);
  }
}

}  // namespace
}  // namespace kestrove
