#include "testing/tmux_server.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kestrove {

bool TmuxInstalled() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// The pane is a UTF-8 terminal whatever the locale of the tests, so that
// it shows letters beyond ASCII as written.
TmuxServer::TmuxServer(const std::filesystem::path& socket)
    : tmux_("env -u TMUX tmux -u -f /dev/null -S '" + socket.string() + "' ") {}

// kill-server fails when the server ended with its last session; either
// way none is left, so only a command that could not be run is a fault.
TmuxServer::~TmuxServer() {
  EXPECT_NE(std::system((tmux_ + "kill-server 2>/dev/null").c_str()), -1);
}

bool TmuxServer::Start(const std::string& command) {
  return std::system((tmux_ + "new-session -d -x 80 -y 24 '" + command + "'")
                         .c_str()) == 0;
}

bool TmuxServer::SendKeys(const std::string& keys) {
  return std::system((tmux_ + "send-keys " + keys).c_str()) == 0;
}

std::vector<std::string> TmuxServer::Rows() {
  std::vector<std::string> rows;
  FILE* pane = popen((tmux_ + "capture-pane -p").c_str(), "r");
  if (pane == nullptr) return rows;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pane) != nullptr) {
    std::string row(buffer);
    // For a blank row the search gives npos, and npos + 1 is 0, so the row becomes empty but keeps
    // its place.
    row.erase(row.find_last_not_of(" \n") + 1);
    rows.push_back(row);
  }
  pclose(pane);
  return rows;
}

std::vector<std::string> TmuxServer::WaitForRows(
    const std::function<bool(const std::vector<std::string>&)>& done) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::vector<std::string> rows = Rows();
  // Running out of time is not reported, so the caller must check the rows again.
  while (!done(rows) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rows = Rows();
  }
  return rows;
}

}  // namespace kestrove
