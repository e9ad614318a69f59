#ifndef KESTROVE_TESTS_TESTING_PROGRAM_LINES_H_
#define KESTROVE_TESTS_TESTING_PROGRAM_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrove {

// The three CR LF lines that head the log entry of a run: a blank line,
// "Log for" with the day's name, date and time ("Tuesday", "12/22/2026",
// "10:0"), and the rule under them.
std::string LogHeader(std::string_view day_name, std::string_view date,
                      std::string_view time);

// The log header of a run at 2026-12-22 10:00, the time most end-to-end
// tests run at.
std::string LogHeaderOfTheTwentySecond();

// A ledger line as a run writes it, CR LF included: the name in 12 columns,
// the stamp in 12 and the day number in 10, both aligned right.
std::string LedgerLine(std::string_view name, int64_t stamp, int64_t day);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_PROGRAM_LINES_H_
