/*
 * Converts between separate date and time fields and the DOS words. A stamp is packed from the two
 * words and unpacked through them, so each direction states the bit layout once.
 */
#include "platform/date_time.h"

namespace kestrove {

uint16_t PackDateWord(const DateTimeParts& parts) {
  // The fields are added without masks, so one that is too large carries into the next: month 16
  // adds 512, which is one year.
  return static_cast<uint16_t>((parts.year - unsigned{kFirstStampYear}) * 512u +
                               parts.month * 32u + parts.day);
}

uint16_t PackTimeWord(const DateTimeParts& parts) {
  return static_cast<uint16_t>(parts.hour * 2048u + parts.minute * 32u +
                               parts.second / 2u);
}

PackedStamp PackStamp(const DateTimeParts& parts) {
  const uint32_t bits =
      (uint32_t{PackDateWord(parts)} << 16) | PackTimeWord(parts);
  return static_cast<PackedStamp>(bits);
}

DateTimeParts UnpackDosWords(uint16_t date_word, uint16_t time_word) {
  DateTimeParts parts;
  parts.year = static_cast<uint16_t>((date_word >> 9) + kFirstStampYear);
  parts.month = (date_word >> 5) & 0x0F;
  parts.day = date_word & 0x1F;
  parts.hour = time_word >> 11;
  parts.minute = (time_word >> 5) & 0x3F;
  // The field can hold 31, which gives 62 seconds.
  parts.second = static_cast<uint16_t>((time_word & 0x1F) * 2);
  return parts;
}

DateTimeParts UnpackStamp(PackedStamp stamp) {
  const uint32_t bits = static_cast<uint32_t>(stamp);
  return UnpackDosWords(static_cast<uint16_t>(bits >> 16),
                        static_cast<uint16_t>(bits & 0xFFFF));
}

}  // namespace kestrove
