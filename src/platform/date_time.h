#ifndef KESTROVE_PLATFORM_DATE_TIME_H_
#define KESTROVE_PLATFORM_DATE_TIME_H_

#include <cstdint>

namespace kestrove {

// A local date and time of day, the one date record of the program: the
// unpacked form of a file's stamp, the date and time the clock reads, and,
// with the time 00:00:00, a date alone as the calendar gives it.
struct DateTimeParts {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;

  bool operator==(const DateTimeParts&) const = default;
};

// A file's date and time of last change in the DOS directory form: the date
// word (bits 15-9 year - 1980, 8-5 month, 4-0 day) in the high half, the time
// word (bits 15-11 hour, 10-5 minute, 4-0 seconds / 2) in the low half.
// Dates from 2044 on set the sign bit: the stamp is the 32-bit pattern.
using PackedStamp = int32_t;

// The years that the seven bits of the date word hold.
inline constexpr uint16_t kFirstStampYear = 1980;
inline constexpr uint16_t kLastStampYear = 2107;

// The DOS date and time words of `parts`, in unsigned 16-bit arithmetic
// without range tests; the seconds are kept to even values.
uint16_t PackDateWord(const DateTimeParts& parts);
uint16_t PackTimeWord(const DateTimeParts& parts);
// Both words as one stamp.
PackedStamp PackStamp(const DateTimeParts& parts);

// The fields of a date word and a time word as they stand, whether or not
// they name a real date and time; `second` is the seconds field times two.
DateTimeParts UnpackDosWords(uint16_t date_word, uint16_t time_word);
DateTimeParts UnpackStamp(PackedStamp stamp);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_DATE_TIME_H_
