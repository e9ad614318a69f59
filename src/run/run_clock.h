#ifndef KESTROVE_RUN_RUN_CLOCK_H_
#define KESTROVE_RUN_RUN_CLOCK_H_

#include <cstdint>

#include "platform/date_time.h"
#include "support/calendar.h"

namespace kestrove {

// The date and time of the run, read once at start-up.
struct RunClock {
  DayNumber today = 0;
  // The date of Today, and the hour and minute of the run's start; the
  // seconds stay 0.
  DateTimeParts now = {};
  // The same moment in seconds since 1970-01-01 UTC, against which the age
  // of an inbound file is told (MINAGE).
  int64_t epoch_seconds = 0;
  // The reading of the run's timer at the same moment, from which the
  // run's duration is told: the date may be set meanwhile, the timer not.
  int64_t timer_milliseconds = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_CLOCK_H_
