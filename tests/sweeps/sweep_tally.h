#ifndef KESTROVE_TESTS_SWEEPS_SWEEP_TALLY_H_
#define KESTROVE_TESTS_SWEEPS_SWEEP_TALLY_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrove {

// Counts the failure points of one sweep over one reference run and those
// that broke an invariant; each broken point fails the test with its
// problems. With KESTROVE_SWEEP_FIGURES set in the environment it prints
// its figures when it goes, one line that scripts/sweep-figures reads:
// "sweep-figures crash RenamePath tried 180 broken 0".
class SweepTally {
 public:
  SweepTally(std::string_view sweep, std::string_view run)
      : sweep_(sweep), run_(run) {}
  ~SweepTally() {
    if (std::getenv("KESTROVE_SWEEP_FIGURES") == nullptr) return;
    std::cout << "sweep-figures " << sweep_ << " " << run_ << " tried "
              << tried_ << " broken " << broken_ << "\n";
  }
  SweepTally(const SweepTally&) = delete;
  SweepTally& operator=(const SweepTally&) = delete;

  void Record(std::string_view point,
              const std::vector<std::string>& problems) {
    ++tried_;
    if (problems.empty()) return;
    ++broken_;
    std::string text;
    for (const std::string& problem : problems) text += "\n  " + problem;
    ADD_FAILURE() << run_ << ", " << point << ":" << text;
  }

 private:
  std::string sweep_;
  std::string run_;
  int tried_ = 0;
  int broken_ = 0;
};

}  // namespace kestrove

#endif  // KESTROVE_TESTS_SWEEPS_SWEEP_TALLY_H_
