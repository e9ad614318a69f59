// Inbound names that the ANSI code page cannot spell exactly, on both paths
// and in two code pages: Windows-1252, as Wine sets it up, and UTF-8, the
// option of Windows 10 and 11, which Wine takes for a locale that has no
// ANSI code page of its own. Such a name is no DOS name: the file stays
// where it is, the run goes on, and the check shows it left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/dos_lines.h"
#include "testing/program_run.h"
#include "testing/scratch_directory.h"

namespace kestrove {
namespace {

constexpr char kNow[] = "2026-12-22 10:00:00";
constexpr char kDelivered[] = "2026-12-22 08:00:00";

// Full-width ABC, A with diaeresis and a Greek alpha, as UTF-8 on the
// Linux side; a best fit would make the first and the last ABC.ZIP and
// A.ZIP, names the list expects.
constexpr char kFullWidth[] = "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3.ZIP";
constexpr char kDiaeresis[] = "\xC3\x84.ZIP";
constexpr char kAlpha[] = "\xCE\xB1.ZIP";

struct CodePage {
  const char* name;
  std::vector<std::string> environment;
  // How the check shows the three names, sorted by those bytes.
  std::vector<std::string> shown;
};

struct Route {
  const char* name;
  const char* files_dir;
  const char* toss_dir;
};

TEST(CodePages, NamesWithoutAnExactSpellingStayOnBothPaths) {
  const std::vector<CodePage> code_pages = {
      {"Windows-1252", {}, {"???.ZIP", "?.ZIP", "\xC4.ZIP"}},
      {"UTF-8",
       {"LOCPATH=" KESTROVE_UTF8_LOCALES, "LC_ALL=hi_IN.UTF-8"},
       {kDiaeresis, kAlpha, kFullWidth}},
  };
  const std::vector<Route> routes = {
      {"rename", "INBOX", "INSTORE"},
      {"copy", "IN", "OUT"},
  };
  for (const CodePage& code_page : code_pages) {
    for (const Route& route : routes) {
      SCOPED_TRACE(std::string(code_page.name) + ", " + route.name);
      ScratchDirectory dir;
      const std::string files = route.files_dir;
      const std::string toss = route.toss_dir;
      dir.Write(
          "Kestrove.Cfg",
          DosLines({"FILES " + files + "\\", "TOSS " + toss + "\\",
                    "UPLIST EXPECTED.LST", "AUDIT *.ZIP", "CRITICAL *.ZIP"}));
      dir.MakeDirectory(toss);
      WriteDelivery(dir, "EXPECTED.LST",
                    DosLines({"FOO.ZIP", "ABC.ZIP", "A.ZIP"}), kDelivered);
      for (const char* name : {"FOO.ZIP", kFullWidth, kDiaeresis, kAlpha}) {
        WriteDelivery(dir, files + "/" + name, name, kDelivered);
      }
      RunOptions options;
      options.environment = code_page.environment;
      options.arguments = {"--check"};
      const ProgramRun check = RunProgram(dir.path(), kNow, options);
      for (const std::string& shown : code_page.shown) {
        const std::string line =
            "file: leave not-8.3-name " + files + "\\" + shown + "\n";
        EXPECT_NE(check.output.find(line), std::string::npos)
            << line << check.output;
      }
      options.arguments = {};

      const ProgramRun run = RunProgram(dir.path(), kNow, options);

      EXPECT_EQ(run.status, 2) << run.console;
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(dir.Read("Kestrove.Cri"), DosLines({"ABC.ZIP", "A.ZIP"}));
      EXPECT_EQ(dir.Read(toss + "/FOO.ZIP"), "FOO.ZIP");
      for (const char* name : {kFullWidth, kDiaeresis, kAlpha}) {
        EXPECT_EQ(dir.Read(files + "/" + name), name);
        EXPECT_FALSE(dir.Exists(toss + "/" + name));
      }
      EXPECT_EQ(dir.Read("Kestrove.Log")
                    .find(" Moved         " + files + "\\FOO.ZIP to " + toss +
                          "\\FOO.ZIP\r\n Compare "),
                dir.Read("Kestrove.Log").find(" Moved "));
    }
  }
}

}  // namespace
}  // namespace kestrove
