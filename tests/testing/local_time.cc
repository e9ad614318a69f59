/*
 * Turns local date parts into a moment and dates files with one, to whole seconds.
 */
#include "testing/local_time.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <system_error>

namespace kestrove {

time_t LocalTimeOf(const DateTimeParts& parts) {
  tm local{};
  // tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
  local.tm_year = parts.year - 1900;
  local.tm_mon = parts.month - 1;
  local.tm_mday = parts.day;
  local.tm_hour = parts.hour;
  local.tm_min = parts.minute;
  local.tm_sec = parts.second;
  // A negative value makes mktime work out whether daylight saving time applies.
  local.tm_isdst = -1;
  return mktime(&local);
}

void SetModified(const std::filesystem::path& path, time_t moment) {
#ifdef _WIN32
  // Windows has no utimensat; no test there dates a link.
  using namespace std::chrono;
  std::error_code error;
  std::filesystem::last_write_time(
      path,
      time_point_cast<std::filesystem::file_time_type::duration>(
          file_clock::from_sys(system_clock::from_time_t(moment))),
      error);
  ASSERT_FALSE(error) << path;
#else
  // The first entry is the access time, which is set to the same moment.
  const timespec times[2] = {{moment, 0}, {moment, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0)
      << path;
#endif
}

}  // namespace kestrove
