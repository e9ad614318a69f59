#ifndef KESTROVE_RUN_RUN_METRICS_H_
#define KESTROVE_RUN_RUN_METRICS_H_

#include <cstdint>
#include <string>

#include "run/run_context.h"
#include "run/run_counts.h"

namespace kestrove {

// How a run ended, as its metrics tell it.
struct EndOfRun {
  int status = 0;        // the exit status its caller sees
  bool stopped = false;  // a failure stopped it: the status is its number
};

// The metrics of the run of `context` that ended as `end` says after
// `duration_milliseconds`, in the Prometheus text format: gauges of the
// last run, each with its HELP and TYPE lines, in lines that end in LF.
std::string MetricsText(const RunContext& context, const EndOfRun& end,
                        int64_t duration_milliseconds);

// At the end of a run that read its configuration, however it ended:
// replaces the file that METRICS names, if any, with the run's metrics, in
// one step, so that a scrape never sees half of it. The metrics only
// inform: a failure to write them is logged, when the log can take it, and
// changes nothing else of the run.
void WriteRunMetrics(RunContext& context, const EndOfRun& end);

}  // namespace kestrove

#endif  // KESTROVE_RUN_RUN_METRICS_H_
