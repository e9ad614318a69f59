// The download's task for the Task Scheduler, KESTROVE.XML as the ZIP holds
// it: UTF-16 text of CR LF lines, which schtasks /create /xml takes. Wine's
// Task Scheduler reads its settings and keeps them; it keeps neither its
// trigger nor its action nor its account, which only Windows can show.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/program_run.h"

namespace kestrove {
namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// `command` run under Wine, its output left out: its status.
int UnderWine(const std::string& command) {
  return std::system(
      ("\"" KESTROVE_EMULATOR "\" " + command + " >/dev/null").c_str());
}

TEST(TaskDefinition, IsUtf16TextOfCrLfLines) {
  const std::string bytes = Bytes(KESTROVE_TASK_DEFINITION);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "the byte order mark";
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    ASSERT_EQ(bytes[i + 1], '\0') << "a character beyond ASCII at " << i;
    text += bytes[i];
  }
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
  for (size_t at = text.find('\n'); at != std::string::npos;
       at = text.find('\n', at + 1)) {
    EXPECT_EQ(text[at - 1], '\r') << "a line without CR LF at " << at;
  }
}

TEST(TaskDefinition, TheTaskSchedulerTakesIt) {
  const std::string name = "kestrove-test-" + std::to_string(getpid());
  ASSERT_EQ(UnderWine("schtasks /create /tn " + name + " /xml '" +
                      WindowsPathOf(KESTROVE_TASK_DEFINITION) + "'"),
            0);
  const char* prefix = std::getenv("WINEPREFIX");
  ASSERT_NE(prefix, nullptr);
  const std::string kept =
      Bytes(std::string(prefix) + "/drive_c/windows/system32/tasks/" + name);
  EXPECT_EQ(UnderWine("schtasks /delete /tn " + name + " /f"), 0);
  for (const char* setting :
       {"<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
        "<ExecutionTimeLimit>PT10M</ExecutionTimeLimit>",
        "<StartWhenAvailable>true</StartWhenAvailable>"}) {
    EXPECT_NE(kept.find(setting), std::string::npos) << setting << "\n" << kept;
  }
}

}  // namespace
}  // namespace kestrove
