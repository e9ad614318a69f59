#ifndef KESTROVE_TESTS_TESTING_PROMETHEUS_TOOLS_H_
#define KESTROVE_TESTS_TESTING_PROMETHEUS_TOOLS_H_

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kestrove {

// Whether the command `name` is installed; the tests that need Prometheus'
// own tools skip without them (Debian's prometheus brings promtool).
bool CommandInstalled(std::string_view name);

// What a command said and how it ended.
struct CommandRun {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs `promtool` with `arguments` (words without single quotes) and
// standard input from `input`, or from nothing when it is empty.
CommandRun RunPromtool(const std::string& arguments,
                       const std::filesystem::path& input = {});

// The samples of a metrics text, each by its name and labels as written
// ("kestrove_last_run_files_moved{way=\"copied\"}"), with its value as
// written; comments and blank lines are left out.
std::map<std::string, std::string> Samples(std::string_view text);

// prometheus-node-exporter with only its textfile collector, reading the
// "*.prom" files of `directory`, on a port of the loopback that it chose
// itself; stopped, and waited for, with the object.
class NodeExporter {
 public:
  // Returns once the exporter answers on its port; `log` takes what it
  // writes. The test fails when it does not start.
  NodeExporter(const std::filesystem::path& directory,
               const std::filesystem::path& log);
  ~NodeExporter();
  NodeExporter(const NodeExporter&) = delete;
  NodeExporter& operator=(const NodeExporter&) = delete;

  // The body of the answer to GET /metrics; empty when none came.
  std::string Scrape() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_PROMETHEUS_TOOLS_H_
