#include "platform/posix/posix_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#include "dos/ascii_case.h"
#include "dos/dos_names.h"
#include "platform/posix/posix_stamps.h"

namespace kestrove {
namespace {

// The first 16 bytes of `upper`, an 8.3 name of at most 12, as two numbers
// that compare as the bytes do: a shorter name is filled with zeros, which
// no name holds.
std::array<uint64_t, 2> SortKey(std::string_view upper) {
  char bytes[16] = {};
  std::memcpy(bytes, upper.data(), std::min<size_t>(upper.size(), 16));
  std::array<uint64_t, 2> key;
  std::memcpy(key.data(), bytes, sizeof key);
  if constexpr (std::endian::native == std::endian::little) {
    for (uint64_t& word : key) word = __builtin_bswap64(word);
  }
  return key;
}

struct Candidate {
  Candidate(std::string&& upper_name, std::string_view entry_name,
            unsigned char entry_type)
      : upper(std::move(upper_name)),
        name(entry_name),
        type(entry_type),
        key(SortKey(upper)) {}

  std::string upper;
  std::string name;
  unsigned char type;
  std::array<uint64_t, 2> key;  // orders as `upper` does

  bool operator<(const Candidate& other) const {
    return std::tie(key, upper, name) <
           std::tie(other.key, other.upper, other.name);
  }
};

// A candidate's key and its place among the candidates.
struct Place {
  std::array<uint64_t, 2> key;
  uint32_t index;
};

// The places of `candidates` in the order of their names. Sorting keys and
// places compares two numbers and moves a few bytes at each step rather
// than reaching for two names, and leaves the candidates where they are: a
// directory of thousands of files is sorted for every listing. Only two
// spellings of one name have equal keys; their names decide.
std::vector<Place> SortedPlaces(const std::vector<Candidate>& candidates) {
  std::vector<Place> order;
  order.reserve(candidates.size());
  for (uint32_t index = 0; index < candidates.size(); ++index) {
    order.push_back({candidates[index].key, index});
  }
  std::sort(order.begin(), order.end(), [&](const Place& a, const Place& b) {
    if (a.key[0] != b.key[0]) return a.key[0] < b.key[0];
    if (a.key[1] != b.key[1]) return a.key[1] < b.key[1];
    return candidates[a.index] < candidates[b.index];
  });
  return order;
}

// Calls `visit(candidate, first_spelling)` for each candidate in the order of
// their names; `first_spelling` is false for a later spelling of a name
// already visited, which the listing leaves out.
template <typename Visit>
void VisitInNameOrder(const std::vector<Candidate>& candidates, Visit visit) {
  const std::string* previous = nullptr;
  for (const Place& place : SortedPlaces(candidates)) {
    const Candidate& candidate = candidates[place.index];
    const bool first_spelling =
        previous == nullptr || *previous != candidate.upper;
    previous = &candidate.upper;
    visit(candidate, first_spelling);
  }
}

// Names beginning with a dot (hidden) are never 8.3 names, so the name test
// leaves them out too.
std::vector<Candidate> MatchingNames(DIR* stream, std::string_view mask) {
  const DosMask matching(mask);
  std::vector<Candidate> candidates;
  while (const dirent* entry = readdir(stream)) {
    const std::string_view name = entry->d_name;
    std::string upper = UpperAsciiName(name);
    if (IsDosName(upper) && matching.Matches(upper)) {
      candidates.emplace_back(std::move(upper), name, entry->d_type);
    }
  }
  return candidates;
}

// The status of a candidate, when it is needed: always for its stamp, and
// for its type only when the directory did not tell the type. Nothing when
// it is not a regular file or has gone.
std::optional<struct stat> StatusOfPlainFile(int directory_fd,
                                             const Candidate& candidate,
                                             bool with_stamps) {
  struct stat status {};
  if (candidate.type != DT_REG && candidate.type != DT_UNKNOWN) {
    return std::nullopt;
  }
  if (candidate.type == DT_REG && !with_stamps) return status;
  if (fstatat(directory_fd, candidate.name.c_str(), &status,
              AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return status;
}

// The stamps of the files of one listing. Files delivered together mostly
// share their second of change, and turning it into local time costs more
// than all the rest of a file's listing: the stamp of the second turned last
// is kept for the next file.
class ListingStamps {
 public:
  PackedStamp Of(time_t seconds) {
    if (!last_ || last_->first != seconds) {
      last_.emplace(seconds, PackLocalTime(seconds));
    }
    return last_->second;
  }

 private:
  std::optional<std::pair<time_t, PackedStamp>> last_;
};

ListedFile ListedFileOf(std::string upper_name, std::string_view spelled,
                        const struct stat& status, bool with_stamps,
                        ListingStamps& stamps) {
  ListedFile listed;
  listed.name = std::move(upper_name);
  if (!with_stamps) return listed;
  listed.spelled = spelled;
  listed.stamp = stamps.Of(status.st_mtim.tv_sec);
  listed.changed =
      std::max<int64_t>(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
  listed.status_changed =
      int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
  listed.identity = FileIdentityOf(status);
  return listed;
}

// What a DOS-named candidate is, when it is not a plain file. The type the
// directory gives answers where it is known, so that a directory of many
// files is not asked about each one.
std::optional<LeftOutKind> KindLeftOut(int directory_fd,
                                       const Candidate& candidate) {
  switch (candidate.type) {
    case DT_REG:
      return std::nullopt;
    case DT_LNK:
      return LeftOutKind::kLink;
    case DT_DIR:
      return LeftOutKind::kDirectory;
    case DT_UNKNOWN:
      break;
    default:
      return LeftOutKind::kSystem;
  }
  struct stat status {};
  if (fstatat(directory_fd, candidate.name.c_str(), &status,
              AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  if (S_ISLNK(status.st_mode)) return LeftOutKind::kLink;
  if (S_ISDIR(status.st_mode)) return LeftOutKind::kDirectory;
  return LeftOutKind::kSystem;
}

}  // namespace

std::vector<LeftOutEntry> LeftOutOfDosDirectory(const std::string& directory) {
  std::vector<LeftOutEntry> left_out;
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return left_out;
  std::vector<Candidate> candidates;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string upper = UpperAsciiName(name);
    if (name.starts_with('.')) {
      left_out.push_back({name, LeftOutKind::kHidden});
    } else if (!IsDosName(upper)) {
      left_out.push_back({name, LeftOutKind::kNotDosName});
    } else {
      candidates.emplace_back(std::move(upper), name, entry->d_type);
    }
  }
  // The same order and first-spelling rule as the listing itself.
  VisitInNameOrder(
      candidates, [&](const Candidate& candidate, bool first_spelling) {
        if (!first_spelling) {
          left_out.push_back({candidate.name, LeftOutKind::kOtherSpelling});
        } else if (std::optional<LeftOutKind> kind =
                       KindLeftOut(dirfd(stream), candidate)) {
          left_out.push_back({candidate.name, *kind});
        }
      });
  closedir(stream);
  std::sort(left_out.begin(), left_out.end(),
            [](const LeftOutEntry& a, const LeftOutEntry& b) {
              return a.name < b.name;
            });
  return left_out;
}

FileIdentity FileIdentityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev),
          static_cast<uint64_t>(status.st_ino),
          static_cast<int64_t>(status.st_size),
          int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
}

ListedFile ListedFileOf(std::string upper_name, std::string_view spelled,
                        const struct stat& status, bool with_stamps) {
  ListingStamps stamps;
  return ListedFileOf(std::move(upper_name), spelled, status, with_stamps,
                      stamps);
}

std::vector<ListedFile> ListDosDirectory(const std::string& directory,
                                         std::string_view mask,
                                         bool with_stamps) {
  std::vector<ListedFile> listed;
  DIR* stream = opendir(directory.c_str());
  if (stream == nullptr) return listed;
  const std::vector<Candidate> candidates = MatchingNames(stream, mask);
  listed.reserve(candidates.size());
  ListingStamps stamps;
  VisitInNameOrder(
      candidates, [&](const Candidate& candidate, bool first_spelling) {
        if (!first_spelling) return;
        const std::optional<struct stat> status =
            StatusOfPlainFile(dirfd(stream), candidate, with_stamps);
        if (!status) return;
        listed.push_back(ListedFileOf(candidate.upper, candidate.name, *status,
                                      with_stamps, stamps));
      });
  closedir(stream);
  return listed;
}

}  // namespace kestrove
