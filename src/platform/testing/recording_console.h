#ifndef KESTROVE_PLATFORM_TESTING_RECORDING_CONSOLE_H_
#define KESTROVE_PLATFORM_TESTING_RECORDING_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kestrove {

// A console that keeps what it was told, one event a string: "<clear>",
// "<at C,R>", or the text of a line.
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
    return Ok();
  }

  // The lines alone, without clears and cursor moves.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& event : events) {
      if (!event.starts_with("<")) lines.push_back(event);
    }
    return lines;
  }

  std::vector<std::string> events;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_RECORDING_CONSOLE_H_
