#ifndef KESTROVE_RUN_CONFIGURATION_H_
#define KESTROVE_RUN_CONFIGURATION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/field_widths.h"
#include "run/audit_settings.h"
#include "support/run_failure.h"

namespace kestrove {

// A keyword of the configuration and the most characters of its value that
// a run keeps (0: as many as the line holds).
struct ConfigKeyword {
  std::string_view name;
  size_t value_limit = 0;
  // Whether the value keeps the case it was typed in, for a name that a
  // program other than this one reads ("kestrove.prom").
  bool keeps_case = false;
};

// Every keyword, in the order a line is tested against them.
std::vector<ConfigKeyword> ConfigKeywords();

// The words of a configuration line as a run reads them: upper case, split
// at blanks and control characters.
std::vector<std::string> ConfigLineWords(std::string_view line);

// A letter that a DRIVE line lets reach a host directory.
struct DriveMapping {
  char letter = 0;
  std::string host_directory;
};

// The keywords, one for each of ConfigKeywords().
enum class ConfigKey {
  kNewDay,
  kUpList,
  kFiles,
  kToss,
  kPathList,
  kCritical,
  kAudit,
  kDrive,
  kMinAge,
  kMetrics,
};

// What one configuration line says.
struct ConfigLine {
  ConfigKey key = ConfigKey::kFiles;
  // The word after the keyword, upper case unless the keyword keeps its
  // case, and cut to the keyword's value limit; for DRIVE the host
  // directory, the word after the letter.
  std::string value;
  // DRIVE: the letter of the drive that leads to `value`.
  char drive_letter = 0;

  bool operator==(const ConfigLine&) const = default;
};

// What a line as read (at most 80 characters) says, or nothing for a line
// that a run passes over: no keyword, a keyword without value, a DRIVE line
// of another shape.
std::optional<ConfigLine> ParseConfigLine(std::string_view line);

// Stores a parsed line into the settings and tables; a DRIVE line stores
// nothing. A table that would overflow, a NEWDAY number outside 0..65535,
// or a MINAGE that ParseMinAge refuses, gives the failure the run stops with.
std::optional<RunFailure> StoreConfigLine(AuditSettings& settings,
                                          const ConfigLine& line);

// Minutes after midnight of a NEWDAY value such as "6:30"; nullopt when its
// hours or minutes are a number outside 0..65535.
std::optional<uint16_t> ParseNewDay(std::string_view value);

// The most seconds MINAGE takes, the largest signed 32-bit number.
inline constexpr int32_t kLargestMinAge = 2147483647;

// The seconds of a MINAGE value: decimal digits alone, leading zeros
// allowed, at most kLargestMinAge; nullopt for anything else (a sign, a
// unit, a fraction, hexadecimal).
std::optional<int32_t> ParseMinAge(std::string_view value);

}  // namespace kestrove

#endif  // KESTROVE_RUN_CONFIGURATION_H_
