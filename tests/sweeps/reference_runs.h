// The reference runs of the sweeps; reference_runs_test.cc proves them.
#ifndef KESTROVE_TESTS_SWEEPS_REFERENCE_RUNS_H_
#define KESTROVE_TESTS_SWEEPS_REFERENCE_RUNS_H_

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/testing/faulty_file_system.h"
#include "run/have_list.h"
#include "support/copy_batch.h"
#include "support/temporary_copy.h"
#include "testing/scratch_directory.h"

namespace kestrove {

// Where a directory of a reference run lies and how the configuration names
// it.
enum class Place {
  kRelative,        // below the scratch directory, by a relative prefix
  kAbsolute,        // below the scratch directory, by its host path
  kOtherFileSystem  // below /dev/shm (a tmpfs), by its host path
};

struct DirectoryPlace {
  Place place;
  std::string_view name;
};

// A small but complete run that every sweep goes through: five inbound
// files (four new, one a second delivery that the ledger holds), a ledger
// of earlier entries, stale reports of an earlier run and a current list
// whose names were received, found in a PATHLST directory or are missing.
// It ends with status 0 and one missing name, GONE.TXT. Its copies fill two
// batches (kReferenceCopyBatch): AGAIN.ZIP and NEW1.ZIP, which close the
// first by their bytes, then NEW2.ZIP and NEW3.ZIP, committed at the end.
struct ReferenceRun {
  std::string_view name;
  DirectoryPlace inbound;
  DirectoryPlace toss;
  // Whether a stopped run left part of a copy of AGAIN.ZIP in TOSS under
  // its temporary name, which the copy removes.
  bool leftover_copy_in_toss;
  // Whether the sweeps copy block by block through the program rather than
  // as the real file system does (in the kernel).
  bool copies_block_by_block;
  // Whether an earlier run was stopped after it had moved MOVED.ZIP, a fifth
  // new file, to TOSS, and before it marked the move: its record of moves
  // names MOVED.ZIP and the new files it did not get to, without a mark,
  // and the ledger lacks them all.
  bool after_a_stop = false;
};

// The bounds of a batch of copies in the reference runs.
inline constexpr CopyBatchBounds kReferenceCopyBatch = {3, 64 << 10};

// Names the run in test output.
inline void PrintTo(const ReferenceRun& run, std::ostream* out) {
  *out << run.name;
}

// The rename path; the copy path (relative IN\ and OUT\), in the kernel;
// a move between two file systems whose host paths share their first
// character, where the rename fails with error 17 and the copy is taken,
// block by block; and the rename path after a stopped run, whose moves the
// run must record.
const std::vector<ReferenceRun>& ReferenceRuns();

// Whether `run` can be set up here: a move between two file systems needs
// /dev/shm on another file system than the temporary directory.
bool RunnableHere(const ReferenceRun& run);

// A file delivered to the inbound directory (or, moved by a stopped run,
// already in TOSS).
struct Delivery {
  std::string name;
  std::string bytes;
  PackedStamp stamp = 0;
  // The ledger holds its name and stamp, and a whole copy of it lies in
  // TOSS: the run deletes it.
  bool second_delivery = false;
  // Moved to TOSS by an earlier run that was stopped before it marked the
  // move: the record of moves holds its entry alone.
  bool moved_without_mark = false;
};

// How one run ended.
struct RunEnd {
  enum class Way { kReturned, kFailed, kStopped };
  Way way = Way::kReturned;
  int status = 0;           // the status returned, or the failure's number
  std::string report_line;  // the failure's "Runtime error" line
};

// One reference run set up in a fresh scratch directory, which is the
// current directory while the scene lives.
class Scene {
 public:
  explicit Scene(const ReferenceRun& run);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // One whole run in this process, as main makes it.
  RunEnd Run(FileSystem& files) const;
  // One whole run in a forked child, for runs that `files` stops.
  RunEnd RunInChild(FileSystem& files) const;

  const ReferenceRun& run() const { return run_; }
  // The clock of the run: the date of its list, in the morning.
  const ClockReading& clock() const { return clock_; }
  DayNumber today() const { return today_; }
  const std::vector<Delivery>& deliveries() const { return deliveries_; }
  const std::filesystem::path& inbound_directory() const { return inbound_; }
  const std::filesystem::path& toss_directory() const { return toss_; }
  // The current, inbound, destination and PATHLST directories: the only
  // places where a run may write.
  std::vector<std::filesystem::path> RunDirectories() const;
  // FILES and TOSS as the run spells them, upper case.
  const std::string& files_dir() const { return files_dir_; }
  const std::string& toss_dir() const { return toss_dir_; }

  // Delivers `delivery` to the inbound directory once more: its name, bytes
  // and stamp.
  void DeliverAgain(const Delivery& delivery) const;

  // The bytes of the file `name` in the inbound or the destination
  // directory, nothing when there is none.
  std::optional<std::string> Inbound(std::string_view name) const;
  std::optional<std::string> Tossed(std::string_view name) const;
  // The stamp that the program's listing gives `name` in TOSS.
  std::optional<PackedStamp> TossedStamp(std::string_view name) const;
  // The bytes of `name` in the current directory, nothing when there is
  // none.
  std::optional<std::string> Here(std::string_view name) const;

  const std::string& earlier_ledger() const { return earlier_ledger_; }
  // The entries of the earlier ledger that a run keeps on loading.
  const std::vector<HaveEntry>& kept_entries() const { return kept_entries_; }
  // The ledger that an uninterrupted run saves.
  const std::vector<HaveEntry>& final_entries() const { return final_entries_; }
  // The content of both reports of the earlier run.
  static std::string_view StaleReport();

  // The names of the current list that the run audits, in list order, and
  // whether each is critical.
  struct ListedName {
    std::string name;
    bool critical;
  };
  const std::vector<ListedName>& audited_names() const {
    return audited_names_;
  }

 private:
  std::filesystem::path HostDirectory(const DirectoryPlace& place) const;
  std::string Spelling(const DirectoryPlace& place) const;
  void Deliver(const std::filesystem::path& path, std::string_view bytes,
               std::string_view time) const;
  PackedStamp StampOf(const std::string& dos_path) const;
  void WriteDirectories();
  void WriteDeliveries();
  void WriteProgramFiles();
  void WriteRecordOfMoves();

  ReferenceRun run_;
  ScratchDirectory scratch_;
  std::filesystem::path other_file_system_;
  std::filesystem::path inbound_;
  std::filesystem::path toss_;
  std::string files_dir_;
  std::string toss_dir_;
  ClockReading clock_;
  DayNumber today_ = 0;
  std::vector<Delivery> deliveries_;
  std::string earlier_ledger_;
  std::vector<HaveEntry> kept_entries_;
  std::vector<HaveEntry> final_entries_;
  std::vector<ListedName> audited_names_;
};

// How the fault wrapper copies in the sweeps of `run`.
FaultyFileSystem::CopyWay CopyWayOf(const ReferenceRun& run);

// The operations of an uninterrupted run of `run` through the fault wrapper,
// one entry each ("3 WriteBlock Kestrove.Log"): the failure points a sweep
// goes through. The run must end in the reference state, having written
// nowhere else than in its directories.
std::vector<std::string> CleanTrace(const ReferenceRun& run);

// The word that names the operation of a trace entry ("WriteBlock").
std::string_view OperationOf(std::string_view trace_entry);

// The name of the delivery that a file of the name `name` is, or is a copy
// of under its temporary name.
std::string DeliveryNameOf(std::string name);

// Whether `trace` holds `operation` on a temporary copy, or on anything
// else.
bool Holds(const std::vector<std::string>& trace, std::string_view operation,
           bool on_a_copy);

}  // namespace kestrove

#endif  // KESTROVE_TESTS_SWEEPS_REFERENCE_RUNS_H_
