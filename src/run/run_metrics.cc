#include "run/run_metrics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "run/run_output.h"
#include "support/file_replacement.h"
#include "support/run_failure.h"

namespace kestrove {
namespace {

// The metrics text, built gauge by gauge in one string.
class MetricsBuilder {
 public:
  // Begins the gauge `name` with its HELP and TYPE lines.
  void Gauge(std::string_view name, std::string_view help) {
    name_ = name;
    text_.append("# HELP ").append(name).append(" ").append(help);
    text_.append("\n# TYPE ").append(name).append(" gauge\n");
  }
  // A sample of the gauge begun last, with the label `label` set to
  // `word` when a label is given.
  void Sample(int64_t value, std::string_view label = "",
              std::string_view word = "") {
    text_.append(name_);
    if (!label.empty()) {
      text_.append("{").append(label).append("=\"").append(word).append("\"}");
    }
    text_.append(" ");
    AppendNumber(value);
    text_.append("\n");
  }
  // A sample of seconds told in milliseconds, as a decimal fraction with
  // three digits, "2.050".
  void Seconds(int64_t milliseconds) {
    text_.append(name_).append(" ");
    AppendNumber(milliseconds / 1000);
    text_.append(".");
    // The thousandths with their leading zeros, behind the 1 of 1000.
    const size_t digits = text_.size();
    AppendNumber(1000 + milliseconds % 1000);
    text_.erase(digits, 1);
    text_.append("\n");
  }
  std::string Take() { return std::move(text_); }

 private:
  void AppendNumber(int64_t value) {
    std::array<char, 24> digits;
    const std::to_chars_result end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value);
    text_.append(digits.data(), end.ptr);
  }

  std::string text_;
  std::string_view name_;
};

void AppendTimes(MetricsBuilder& metrics, const RunClock& clock,
                 int64_t duration_milliseconds) {
  metrics.Gauge("kestrove_last_run_end_time_seconds",
                "When the last run ended, in seconds since 1970-01-01 UTC.");
  metrics.Sample(clock.epoch_seconds + duration_milliseconds / 1000);
  metrics.Gauge("kestrove_last_run_duration_seconds",
                "How long the last run took.");
  metrics.Seconds(duration_milliseconds);
}

void AppendOutcome(MetricsBuilder& metrics, const AuditOutcome& outcome,
                   const EndOfRun& end) {
  metrics.Gauge("kestrove_last_run_exit_status",
                "The exit status of the last run: 0 audited, 1..230 critical "
                "names missing, 231 list not current, else its failure's "
                "number.");
  metrics.Sample(end.status);
  metrics.Gauge("kestrove_last_run_stopped",
                "1 when a failure stopped the last run, its exit status then "
                "the failure's number; 0 when it ran to its end.");
  metrics.Sample(end.stopped ? 1 : 0);
  metrics.Gauge("kestrove_last_run_list_current",
                "1 when the last run found the expected list current and "
                "audited it, else 0.");
  metrics.Sample(outcome.list_current ? 1 : 0);
  metrics.Gauge("kestrove_last_run_missing_names",
                "Audited names of the expected list that the last run found "
                "nowhere.");
  metrics.Sample(static_cast<int64_t>(outcome.missing_list.size()));
  metrics.Gauge("kestrove_last_run_missing_critical_names",
                "Missing names of the last run that match a critical pattern.");
  metrics.Sample(static_cast<int64_t>(outcome.critical_missing_list.size()));
}

void AppendCollection(MetricsBuilder& metrics,
                      const CollectionCounts& collection) {
  metrics.Gauge("kestrove_last_run_files_moved",
                "Files the last run moved into TOSS, by the way they went.");
  metrics.Sample(collection.renamed, "way", "renamed");
  metrics.Sample(collection.copied, "way", "copied");
  metrics.Gauge("kestrove_last_run_copied_bytes",
                "Bytes of the files the last run copied into TOSS.");
  metrics.Sample(collection.bytes_copied);
  metrics.Gauge("kestrove_last_run_second_deliveries_deleted",
                "Second deliveries the last run deleted.");
  metrics.Sample(collection.second_deliveries_deleted);
  metrics.Gauge("kestrove_last_run_files_left_in_place",
                "Inbound files the last run left where they were for a later "
                "run, by reason.");
  for (size_t reason = 0; reason < kLeftInPlaceReasons; ++reason) {
    metrics.Sample(collection.left_in_place[reason], "reason",
                   kLeftInPlaceWords[reason]);
  }
}

void AppendLedger(MetricsBuilder& metrics, const RunCounts& counts) {
  const LedgerCount& ledger = counts.ledger;
  metrics.Gauge("kestrove_last_run_ledger_entries_kept",
                "Entries of the ledger that the last run kept when it read "
                "it.");
  metrics.Sample(static_cast<int64_t>(ledger.kept));
  metrics.Gauge("kestrove_last_run_ledger_lines_dropped",
                "Lines of the ledger that the last run dropped when it read "
                "it, by reason.");
  metrics.Sample(static_cast<int64_t>(ledger.past_its_day), "reason",
                 "past-their-day");
  metrics.Sample(static_cast<int64_t>(ledger.not_parsed), "reason",
                 "not-parsed");
  metrics.Sample(static_cast<int64_t>(ledger.beyond_limit), "reason",
                 "beyond-limit");
  metrics.Gauge("kestrove_last_run_recovered_moves",
                "Files that a stopped run had moved and the last run recorded "
                "from its record of moves.");
  metrics.Sample(counts.recovered_moves);
}

// The metrics only inform: a log that cannot take their line ends nothing,
// and the run ends as it would have.
void LogQuietly(RunServices& run, const std::string& line) {
  try {
    AppendLogLine(run, line);
  } catch (const RunFailure&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

std::string MetricsText(const RunContext& context, const EndOfRun& end,
                        int64_t duration_milliseconds) {
  MetricsBuilder metrics;
  AppendTimes(metrics, context.clock, duration_milliseconds);
  AppendOutcome(metrics, context.outcome, end);
  AppendCollection(metrics, context.counts.collection);
  AppendLedger(metrics, context.counts);
  return metrics.Take();
}

// The temporary files are named after the metrics file, with ".new" behind
// its ".prom": none of them is read by a collector of "*.prom" files.
void WriteRunMetrics(RunContext& context, const EndOfRun& end) {
  const std::string& path = context.settings.metrics_file;
  if (path.empty()) return;
  RunServices& run = context.services;
  try {
    // The timer never goes back; a faked one may stand still.
    const int64_t duration =
        std::max<int64_t>(0, run.timer.MonotonicMilliseconds() -
                                 context.clock.timer_milliseconds);
    const std::string text = MetricsText(context, end, duration);
    ReplaceFile(run.files, {path, path},
                [&text](TextFile& file) { OrFail(file.WriteText(text)); });
  } catch (const RunFailure& failure) {
    LogQuietly(run, " Metrics not written, " + failure.ReportLine());
  } catch (const std::bad_alloc&) {
    // Nothing is left to tell it with; the file of the run before stays.
  }
}

}  // namespace kestrove
