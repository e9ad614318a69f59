#ifndef KESTROVE_TESTS_TESTING_PROGRAM_LINES_H_
#define KESTROVE_TESTS_TESTING_PROGRAM_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrove {

// The three CR LF lines that head the log entry of a run: a blank line,
// "Log for" with the day's name, date and time, and the rule under them. By
// default those of a run at 2026-12-22 10:00, when most end-to-end tests
// run.
std::string LogHeader(std::string_view day_name = "Tuesday",
                      std::string_view date = "12/22/2026",
                      std::string_view time = "10:0");

// A ledger line as a run writes it, CR LF included: the name in 12 columns,
// the stamp in 12 and the day number in 10, both aligned right.
std::string LedgerLine(std::string_view name, int64_t stamp, int64_t day);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_PROGRAM_LINES_H_
