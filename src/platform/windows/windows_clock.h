#ifndef KESTROVE_PLATFORM_WINDOWS_WINDOWS_CLOCK_H_
#define KESTROVE_PLATFORM_WINDOWS_WINDOWS_CLOCK_H_

#include "platform/clock.h"

namespace kestrove {

// The system clock in local time, as the time zone settings of Windows
// give it.
class WindowsClock : public Clock {
 public:
  ClockReading Now() override;
  int64_t MonotonicMilliseconds() override;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_WINDOWS_WINDOWS_CLOCK_H_
