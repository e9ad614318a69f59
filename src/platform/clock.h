#ifndef KESTROVE_PLATFORM_CLOCK_H_
#define KESTROVE_PLATFORM_CLOCK_H_

#include <cstdint>

#include "platform/date_time.h"

namespace kestrove {

// The local date and time of day, as the system clock gives them, to the
// second (not kept to even values as in a stamp) and its hundredths.
struct ClockReading : DateTimeParts {
  uint16_t hundredths = 0;
  // The same moment as seconds since 1970-01-01 UTC, the scale on which the
  // file system gives the times of files.
  int64_t epoch_seconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading Now() = 0;
  // Milliseconds since a moment before the run, which never go back, even
  // when the date is set: for telling how long something has taken.
  virtual int64_t MonotonicMilliseconds() = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_CLOCK_H_
