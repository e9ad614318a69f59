// The world around a run in the sweeps that stop runs: the job that takes
// each file out of TOSS soon after it lands, and the senders who deliver
// to FILES, as they act between a stopped run and the next.
#ifndef KESTROVE_TESTS_SWEEPS_CONSUMER_H_
#define KESTROVE_TESTS_SWEEPS_CONSUMER_H_

#include <map>
#include <string>
#include <string_view>

#include "sweeps/reference_runs.h"

namespace kestrove {

// Which of the files under their final names in TOSS the consumer takes,
// in name order. A copy under its temporary name is no delivery yet.
enum class Taking { kNothing, kEveryFile, kEveryOtherFile };

struct Consumer {
  std::string_view name;
  Taking taking;
  // Whether a sender withdraws the first file that waits in FILES, not
  // moved yet.
  bool withdraws_a_waiting_file;
  // Whether the senders deliver each file that the consumer took once more,
  // with the same name, bytes and stamp, where FILES does not hold it still.
  bool delivers_taken_files_again;
};

inline constexpr Consumer kTakesNothing = {"nothing taken", Taking::kNothing,
                                           false, false};
inline constexpr Consumer kTakesEveryFile = {"every file taken",
                                             Taking::kEveryFile, false, false};
inline constexpr Consumer kTakesEveryOtherFile = {
    "every other file taken and delivered again, a waiting one withdrawn",
    Taking::kEveryOtherFile, true, true};
// The consumers that each stop of a sweep is tried with.
inline constexpr Consumer kConsumers[] = {kTakesNothing, kTakesEveryFile,
                                          kTakesEveryOtherFile};

// What they did: the files taken from TOSS and withdrawn from FILES, by
// name with the bytes they had, which count as delivered.
struct ConsumerDoings {
  std::map<std::string, std::string> taken_from_toss;
  std::map<std::string, std::string> withdrawn;
};

// Lets `consumer` and the senders act on the scene's directories. The
// consumer moves what it takes into a directory of its own beside TOSS, as
// a job that passes files on does, rather than deleting it: a file deleted
// gives its inode number free for the next file made, and a file delivered
// again under it, with the same length and time, would carry the very
// identity that the mark of the first one's rename names.
ConsumerDoings Consume(const Scene& scene, const Consumer& consumer);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_SWEEPS_CONSUMER_H_
