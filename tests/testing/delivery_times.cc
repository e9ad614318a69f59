// Dating files as deliveries: the part of program_run.h that starts no
// process, and builds on every system the tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/program_run.h"

namespace kestrove {

// Takes the time as UTC, since sys_days counts from the UTC epoch; a listing in local time may
// therefore show another hour or day.
void SetFileTime(const std::filesystem::path& path, std::string_view time) {
  using namespace std::chrono;
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // sscanf needs a terminated string, which a string_view does not promise, hence the copy. Fewer
  // than six numbers fail the test and leave the file's time alone.
  if (std::sscanf(std::string(time).c_str(), "%d-%u-%u %d:%d:%d", &year, &month,
                  &day, &hour, &minute, &second) != 6) {
    ADD_FAILURE() << "bad time " << time;
    return;
  }
  const sys_seconds moment = sys_days(year_month_day(std::chrono::year(year),
                                                     std::chrono::month(month),
                                                     std::chrono::day(day))) +
                             hours(hour) + minutes(minute) + seconds(second);
  std::error_code error;
  std::filesystem::last_write_time(
      path,
      time_point_cast<std::filesystem::file_time_type::duration>(
          file_clock::from_sys(moment)),
      error);
  if (error) ADD_FAILURE() << "cannot set the time of " << path;
}

void WriteDelivery(const ScratchDirectory& dir, std::string_view relative,
                   std::string_view bytes, std::string_view time) {
  dir.Write(relative, bytes);
  // Must follow the write, which sets the modification time to the present.
  SetFileTime(dir.path() / relative, time);
}

std::string FromNow(int seconds) {
  using namespace std::chrono;
  // Whole seconds, the finest that the text can hold; a negative argument gives a time in the
  // past.
  const sys_seconds moment = floor<std::chrono::seconds>(system_clock::now()) +
                             std::chrono::seconds(seconds);
  // Splits the moment into midnight UTC and the time since then. At 23:30:00 on 21 December, 3600
  // seconds on gives 00:30:00 on the 22nd, in the form that SetFileTime reads.
  const sys_days day = floor<days>(moment);
  const year_month_day date(day);
  const hh_mm_ss<std::chrono::seconds> time(moment - day);
  char text[32];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d",
      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
      static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace kestrove
