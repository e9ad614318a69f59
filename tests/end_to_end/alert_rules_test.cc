// The alert rules to start from, examples/prometheus/kestrove.rules.yml:
// promtool finds them sound and their tests, kestrove.rules.test.yml, pass.
#include <gtest/gtest.h>

#include <string>

#include "testing/prometheus_tools.h"

namespace kestrove {
namespace {

constexpr char kRules[] = KESTROVE_SOURCE_DIR "/examples/prometheus/";

TEST(AlertRulesTest, PromtoolChecksTheRulesAndPassesTheirTests) {
  if (!CommandInstalled("promtool")) {
    GTEST_SKIP() << "promtool is not installed (Debian's prometheus)";
  }
  const std::string dir = kRules;
  for (const std::string& command :
       {"check rules '" + dir + "kestrove.rules.yml'",
        "test rules '" + dir + "kestrove.rules.test.yml'"}) {
    SCOPED_TRACE(command);
    const CommandRun run = RunPromtool(command);
    EXPECT_EQ(run.status, 0) << run.output;
  }
}

}  // namespace
}  // namespace kestrove
