/*
 * Spells out, byte for byte, the log header and ledger lines that tests expect of a run.
 */
#include "testing/program_lines.h"

#include <cstdio>

#include "testing/dos_lines.h"

namespace kestrove {

std::string LogHeader(std::string_view day_name, std::string_view date,
                      std::string_view time) {
  return DosLines({" ",
                   "          Log for " + std::string(day_name) + "   " +
                       std::string(date) + "   " + std::string(time),
                   std::string(10, ' ') + std::string(68, '-')});
}

std::string LedgerLine(std::string_view name, int64_t stamp, int64_t day) {
  char line[64];
  // The widths are minimums: a name longer than 12 characters is not cut to fit but shifts the
  // columns after it.
  std::snprintf(line, sizeof line, "%-12s%12lld%10lld\r\n",
                std::string(name).c_str(), static_cast<long long>(stamp),
                static_cast<long long>(day));
  return line;
}

}  // namespace kestrove
