#ifndef KESTROVE_PLATFORM_POSIX_POSIX_CLOCK_H_
#define KESTROVE_PLATFORM_POSIX_POSIX_CLOCK_H_

#include "platform/clock.h"

namespace kestrove {

// The system clock in local time, as the time zone of the process sees it.
class PosixClock : public Clock {
 public:
  ClockReading Now() override;
  int64_t MonotonicMilliseconds() override;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_POSIX_POSIX_CLOCK_H_
