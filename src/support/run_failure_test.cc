#include "support/run_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrove {
namespace {

// The report lines of the full tables, two of which no run reaches: loading
// the ledger stops at 1500 entries, well below the 2500 of the HaveList, and
// the critical missing names are a part of the missing ones, whose table is
// as large.
TEST(TableFullFailureTest, NamesTheTableItsSourceAndItsCapacity) {
  struct Case {
    RunFailure failure;
    std::string report_line;
  };
  const std::vector<Case> cases = {
      {TableFullFailure("PATHLST", 50, "entries"),
       "Runtime error 240 at PATHLST, more than 50 entries."},
      {TableFullFailure("Kestrove.Hav", 2500, "entries"),
       "Runtime error 240 at Kestrove.Hav, more than 2500 entries."},
      {TableFullFailure("", 1500, "missing names"),
       "Runtime error 240 at more than 1500 missing names."},
      {TableFullFailure("", 1500, "critical missing names"),
       "Runtime error 240 at more than 1500 critical missing names."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report_line);
    EXPECT_EQ(c.failure.code(), kErrorTableFull);
    EXPECT_EQ(c.failure.ReportLine(), c.report_line);
  }
}

}  // namespace
}  // namespace kestrove
