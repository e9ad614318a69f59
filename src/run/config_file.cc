#include "run/config_file.h"

#include <optional>
#include <string>
#include <utility>

#include "dos/field_widths.h"
#include "run/program_files.h"
#include "run/run_output.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// What a stored line asks beyond the settings: FILES shows its value on the
// screen, DRIVE maps its letter.
void ShowOrMap(RunServices& run, const ConfigLine& line) {
  if (line.key == ConfigKey::kFiles) ShowLine(run, line.value);
  if (line.key == ConfigKey::kDrive) {
    run.files.MapDrive(line.drive_letter, line.value);
  }
}

// A line once applied: what it says, and the failure it stops a run with.
struct AppliedLine {
  std::optional<ConfigLine> line;
  std::optional<RunFailure> stop;

  ConfigVerdict verdict() const {
    if (!line) return ConfigVerdict::kIgnored;
    return stop ? ConfigVerdict::kStops : ConfigVerdict::kApplied;
  }
};

AppliedLine Apply(RunServices& run, AuditSettings& settings,
                  std::string_view text) {
  AppliedLine applied{ParseConfigLine(text), std::nullopt};
  if (!applied.line) return applied;
  applied.stop = StoreConfigLine(settings, *applied.line);
  if (!applied.stop) ShowOrMap(run, *applied.line);
  return applied;
}

void Tell(const ConfigObserver& observer, size_t number, std::string_view text,
          const AppliedLine& applied) {
  observer.line_read(ConfigLineRead{number, text, applied.verdict(),
                                    applied.line ? &*applied.line : nullptr,
                                    applied.stop ? &*applied.stop : nullptr});
}

}  // namespace

// Notepad's UTF-8 puts a byte-order mark first; left in, it would hide the
// first line (a CRITICAL pattern, FILES) without a word.
TextFile OpenConfig(FileSystem& files) {
  return OrFail(OpenTextForReading(files, kConfigFile, Links::kFollowed,
                                   ByteOrderMark::kSkip));
}

void LoadConfig(RunServices& run, TextFile config, AuditSettings& settings) {
  ReadConfigLines(run, config, settings);
  OrFail(config.Close());
}

void ReadConfigLines(RunServices& run, TextFile& config,
                     AuditSettings& settings, const ConfigObserver& observer) {
  for (size_t number = 1; !OrFail(config.AtEnd()); ++number) {
    const std::string text = OrFail(config.ReadLine(observer.line_length));
    AppliedLine applied = Apply(
        run, settings, std::string_view(text).substr(0, kConfigLineLength));
    if (observer.line_read) Tell(observer, number, text, applied);
    if (applied.stop && !observer.reads_past_stops) {
      throw std::move(*applied.stop);
    }
  }
}

void ApplyConfigLine(RunServices& run, AuditSettings& settings,
                     std::string_view text) {
  AppliedLine applied = Apply(run, settings, text);
  if (applied.stop) throw std::move(*applied.stop);
}

}  // namespace kestrove
