#ifndef KESTROVE_PLATFORM_TESTING_FAKE_CLOCK_H_
#define KESTROVE_PLATFORM_TESTING_FAKE_CLOCK_H_

#include "platform/clock.h"

namespace kestrove {

// A clock that reads whatever the test set.
class FakeClock : public Clock {
 public:
  explicit FakeClock(ClockReading reading = {}) : reading(reading) {}
  ClockReading Now() override { return reading; }
  int64_t MonotonicMilliseconds() override { return monotonic_milliseconds; }

  ClockReading reading;
  int64_t monotonic_milliseconds = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_TESTING_FAKE_CLOCK_H_
