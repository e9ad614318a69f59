#include "testing/prometheus_tools.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace kestrove {
namespace {

// How long a tool may take to start on a machine that runs fifteen tests
// at once: far more than it needs, so that only a fault reaches it.
constexpr std::chrono::seconds kStartLimit{60};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The port that the exporter's log says it listens on, once it says so.
std::optional<int> ListeningPort(const std::filesystem::path& log) {
  constexpr std::string_view kListening = "msg=\"Listening on\" address=";
  const std::string text = ReadFile(log);
  const size_t at = text.find(kListening);
  if (at == std::string::npos) return std::nullopt;
  const size_t colon = text.find(':', at + kListening.size());
  if (colon == std::string::npos) return std::nullopt;
  const int port = std::atoi(text.c_str() + colon + 1);
  return port > 0 ? std::optional<int>(port) : std::nullopt;
}

// A socket connected to `port` of the loopback, or -1.
int Connect(int port) {
  const int socket_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(socket_fd, reinterpret_cast<const sockaddr*>(&address),
              sizeof address) == 0) {
    return socket_fd;
  }
  close(socket_fd);
  return -1;
}

bool Answers(int port) {
  const int socket_fd = Connect(port);
  if (socket_fd < 0) return false;
  close(socket_fd);
  return true;
}

// Whether the process `pid` has ended, leaving it to be waited for.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Polls `ready` every few milliseconds until it holds, or until the start
// limit is reached or the process `pid` has ended.
bool WaitUntil(pid_t pid, const std::function<bool()>& ready) {
  const auto give_up = std::chrono::steady_clock::now() + kStartLimit;
  while (!ready()) {
    if (Ended(pid) || std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

bool CommandInstalled(std::string_view name) {
  return std::system(("command -v '" + std::string(name) + "' >/dev/null 2>&1")
                         .c_str()) == 0;
}

CommandRun RunPromtool(const std::string& arguments,
                       const std::filesystem::path& input) {
  // Appended piece by piece: g++ 12 at -O3 reports a false overlap
  // (-Wrestrict) in a chain of operator+.
  std::string command = "promtool ";
  command += arguments;
  command += " <'";
  command += input.empty() ? "/dev/null" : input.string();
  command += "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  CommandRun run;
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t read = 0;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.output.append(buffer, read);
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::map<std::string, std::string> Samples(std::string_view text) {
  std::map<std::string, std::string> samples;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    const size_t blank = line.rfind(' ');
    samples[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return samples;
}

NodeExporter::NodeExporter(const std::filesystem::path& directory,
                           const std::filesystem::path& log) {
  const std::string collect =
      "--collector.textfile.directory=" + directory.string();
  pid_ = fork();
  if (pid_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    execlp("prometheus-node-exporter", "prometheus-node-exporter",
           "--web.listen-address=127.0.0.1:0", "--collector.disable-defaults",
           "--collector.textfile", collect.c_str(), nullptr);
    _exit(127);
  }
  if (pid_ <= 0) {
    ADD_FAILURE() << "node_exporter could not be started";
    return;
  }
  const bool answers = WaitUntil(pid_, [&] {
    const std::optional<int> port = ListeningPort(log);
    if (port) port_ = *port;
    return port && Answers(*port);
  });
  if (!answers)
    ADD_FAILURE() << "node_exporter did not start:\n" << ReadFile(log);
}

NodeExporter::~NodeExporter() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
}

std::string NodeExporter::Scrape() const {
  const int socket_fd = Connect(port_);
  if (socket_fd < 0) return "";
  constexpr std::string_view kRequest =
      "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  std::string answer;
  if (write(socket_fd, kRequest.data(), kRequest.size()) ==
      static_cast<ssize_t>(kRequest.size())) {
    char buffer[4096];
    ssize_t read_bytes = 0;
    while ((read_bytes = read(socket_fd, buffer, sizeof buffer)) > 0) {
      answer.append(buffer, static_cast<size_t>(read_bytes));
    }
  }
  close(socket_fd);
  const size_t body = answer.find("\r\n\r\n");
  return body == std::string::npos ? "" : answer.substr(body + 4);
}

}  // namespace kestrove
