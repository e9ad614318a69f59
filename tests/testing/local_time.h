#ifndef KESTROVE_TESTS_TESTING_LOCAL_TIME_H_
#define KESTROVE_TESTS_TESTING_LOCAL_TIME_H_

#include <time.h>

#include <filesystem>

#include "platform/date_time.h"

namespace kestrove {

// The moment that `parts` names in the local time zone, as the C library
// tells it (daylight saving time as it applies on that date).
time_t LocalTimeOf(const DateTimeParts& parts);

// Sets the time of last change of `path`, not following a link, to
// `moment`.
void SetModified(const std::filesystem::path& path, time_t moment);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_TESTING_LOCAL_TIME_H_
