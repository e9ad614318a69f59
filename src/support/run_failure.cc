/*
 * Composes a failure's report line when the failure is built and keeps it as the what() text of
 * std::runtime_error, so that ReportLine only copies it out.
 */
#include "support/run_failure.h"

#include <cstdio>

namespace kestrove {
namespace {

// The width of three is a minimum: 5 gives "005" and 240 stays "240".
std::string Describe(int code, const std::string& place) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", code);
  return "Runtime error " + std::string(number) + " at " + place + ".";
}

}  // namespace

// The base class is initialized before the members, so Describe reads `place` before place_ takes
// it by move.
RunFailure::RunFailure(int code, std::string place)
    : std::runtime_error(Describe(code, place)),
      code_(code),
      place_(std::move(place)) {}

RunFailure::RunFailure(OwnLine, int code, std::string report_line)
    : std::runtime_error(std::move(report_line)), code_(code) {}

RunFailure RunFailure::WithReportLine(int code, std::string report_line) {
  return RunFailure(OwnLine{}, code, std::move(report_line));
}

std::string RunFailure::ReportLine() const { return what(); }

RunFailure OutOfMemoryFailure() {
  return RunFailure(kErrorOutOfMemory, "allocate memory");
}

RunFailure TableFullFailure(std::string_view source, size_t capacity,
                            std::string_view entries) {
  std::string place;
  if (!source.empty()) place = std::string(source) + ", ";
  place += "more than " + std::to_string(capacity) + " " + std::string(entries);
  return RunFailure(kErrorTableFull, std::move(place));
}

}  // namespace kestrove
