#ifndef KESTROVE_RUN_AUDIT_SETTINGS_H_
#define KESTROVE_RUN_AUDIT_SETTINGS_H_

#include <cstdint>
#include <string>

#include "dos/field_widths.h"
#include "run/fixed_table.h"

namespace kestrove {

// What the configuration file sets, its tables included; every text upper
// case but the metrics file's name. Only the reading of the configuration
// writes it.
struct AuditSettings {
  std::string files_dir;  // at most kDirectoryLength characters
  std::string toss_dir;   // at most kDirectoryLength characters
  std::string up_list;    // at most kUpListLength characters
  uint16_t new_day_minutes = 180;
  // Seconds that an inbound file must have stood unchanged to be moved.
  int32_t min_age_seconds = 0;
  // Where the metrics of each run go, as typed; empty for none.
  std::string metrics_file;

  FixedTable<std::string> path_list{kPathListCapacity};          // prefixes
  FixedTable<std::string> audit_list{kAuditListCapacity};        // patterns
  FixedTable<std::string> critical_list{kCriticalListCapacity};  // patterns
};

}  // namespace kestrove

#endif  // KESTROVE_RUN_AUDIT_SETTINGS_H_
