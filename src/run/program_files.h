#ifndef KESTROVE_RUN_PROGRAM_FILES_H_
#define KESTROVE_RUN_PROGRAM_FILES_H_

#include <array>
#include <string_view>

namespace kestrove {

// The program's own files, all in the current directory.
inline constexpr std::string_view kConfigFile = "Kestrove.Cfg";
inline constexpr std::string_view kLogFile = "Kestrove.Log";
inline constexpr std::string_view kLedgerFile = "Kestrove.Hav";
inline constexpr std::string_view kMissingReport = "Kestrove.Mis";
inline constexpr std::string_view kCriticalReport = "Kestrove.Cri";

inline constexpr std::array<std::string_view, 5> kProgramFiles = {
    kConfigFile, kLogFile, kLedgerFile, kMissingReport, kCriticalReport};

// The record of moves that a run makes ahead of them, there only while a run
// moves files or after one stopped. Not a valid 8.3 name, so it is never
// listed, collected or audited, even when the inbound directory is the
// current one.
inline constexpr std::string_view kMoveRecordFile = "Kestrove.Hav.journal";

}  // namespace kestrove

#endif  // KESTROVE_RUN_PROGRAM_FILES_H_
