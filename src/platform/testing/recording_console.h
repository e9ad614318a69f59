#ifndef KESTROVE_PLATFORM_TESTING_RECORDING_CONSOLE_H_
#define KESTROVE_PLATFORM_TESTING_RECORDING_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kestrove {

// A console that keeps what it was told, one event a string: "<clear>",
// "<at C,R>", "<transient TEXT>", "<transient cleared>", or the text of a
// line.
class RecordingConsole : public Console {
 public:
  Status Clear() override {
    events.push_back("<clear>");
    return Ok();
  }
  Status MoveCursor(int column, int row) override {
    events.push_back("<at " + std::to_string(column) + "," +
                     std::to_string(row) + ">");
    return Ok();
  }
  Status WriteLine(std::string_view line) override {
    events.emplace_back(line);
    lines_.emplace_back(line);
    return Ok();
  }
  Status ShowTransient(std::string_view text) override {
    events.push_back("<transient " + std::string(text) + ">");
    return Ok();
  }
  Status ClearTransient() override {
    events.push_back("<transient cleared>");
    return Ok();
  }

  // The lines alone, without clears and cursor moves.
  const std::vector<std::string>& Lines() const { return lines_; }

  std::vector<std::string> events;

 private:
  std::vector<std::string> lines_;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_RECORDING_CONSOLE_H_
