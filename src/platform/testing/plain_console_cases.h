#ifndef KESTROVE_PLATFORM_TESTING_PLAIN_CONSOLE_CASES_H_
#define KESTROVE_PLATFORM_TESTING_PLAIN_CONSOLE_CASES_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kestrove {

// A script run on a console that writes plain lines (no terminal, standard
// error a file or a pipe), and what it must show there.
struct PlainConsoleCase {
  const char* name;
  std::function<void(Console&)> script;
  std::string expected;
};

// The scripts every platform's plain console must show alike, its lines
// ending in `line_end`. `must` ends a script whose console call failed, in
// the way the platform's test runs it (a child exits, a thread asserts).
inline std::vector<PlainConsoleCase> PlainConsoleCases(
    std::string_view line_end, void (*must)(const Status&)) {
  const std::string end(line_end);
  std::string many_lines;
  for (int i = 0; i < 20000; ++i) many_lines += std::to_string(i) + end;
  return {
      {"clear and cursor are silent",
       [must](Console& console) {
         must(console.Clear());
         must(console.MoveCursor(2, 2));
         must(console.WriteLine("COLLECTING"));
         must(console.Clear());
         must(console.WriteLine(""));
       },
       "COLLECTING" + end + end},
      {"control bytes are shown as question marks",
       [must](Console& console) {
         must(console.WriteLine(
             std::string_view("A\x1b[2JB\tC\x7F\r\nD\0E\xE9", 15)));
       },
       "A?[2JB?C???D?E\xE9" + end},
      {"every line of a long run arrives",
       [must](Console& console) {
         for (int i = 0; i < 20000; ++i) {
           must(console.WriteLine(std::to_string(i)));
         }
       },
       many_lines},
      {"transient text is not shown",
       [must](Console& console) {
         must(console.ShowTransient("COPIED 50%"));
         must(console.WriteLine("DONE"));
         must(console.ShowTransient("COPIED 99%"));
         must(console.ClearTransient());
       },
       "DONE" + end},
  };
}

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_PLAIN_CONSOLE_CASES_H_
