#ifndef KESTROVE_TESTS_TESTING_TMUX_SERVER_H_
#define KESTROVE_TESTS_TESTING_TMUX_SERVER_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrove {

// Whether tmux is installed; tests of a real terminal skip without it.
bool TmuxInstalled();

// A tmux server on its own socket with one pane of 80 columns and 24 rows,
// a real terminal that a test can read back; gone with the object.
class TmuxServer {
 public:
  explicit TmuxServer(const std::filesystem::path& socket);
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Runs the shell command `command` (no single quotes) in the pane.
  bool Start(const std::string& command);

  // Types `keys` into the pane, as tmux's send-keys names them ("C-c").
  bool SendKeys(const std::string& keys);

  // The visible rows of the pane, trailing blanks removed.
  std::vector<std::string> Rows();

  // Reads the pane again and again until `done` holds for its rows, for a
  // minute at most, as generous as a loaded machine needs; gives the rows
  // read last.
  std::vector<std::string> WaitForRows(
      const std::function<bool(const std::vector<std::string>&)>& done);

 private:
  std::string tmux_;
};

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_TMUX_SERVER_H_
