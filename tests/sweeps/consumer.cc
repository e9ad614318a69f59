#include "sweeps/consumer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace kestrove {
namespace {

namespace fs = std::filesystem;

std::string BytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The plain files under their final names in TOSS, in name order.
std::vector<std::string> FilesInToss(const Scene& scene) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(scene.toss_directory(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".") && entry.is_regular_file(ignored)) {
      names.push_back(name);
    }
  }
  std::ranges::sort(names);
  return names;
}

// The first new file, by name, that lies in FILES and not whole in TOSS.
const Delivery* WaitingFile(const Scene& scene) {
  const Delivery* waiting = nullptr;
  for (const Delivery& delivery : scene.deliveries()) {
    if (delivery.second_delivery || !scene.Inbound(delivery.name) ||
        scene.Tossed(delivery.name) == delivery.bytes) {
      continue;
    }
    if (waiting == nullptr || delivery.name < waiting->name) {
      waiting = &delivery;
    }
  }
  return waiting;
}

void Withdraw(const Scene& scene, ConsumerDoings& doings) {
  if (const Delivery* waiting = WaitingFile(scene)) {
    const fs::path path = scene.inbound_directory() / waiting->name;
    doings.withdrawn[waiting->name] = BytesOf(path);
    fs::remove(path);
  }
}

void TakeFromToss(const Scene& scene, Taking taking, ConsumerDoings& doings) {
  if (taking == Taking::kNothing) return;
  const std::vector<std::string> names = FilesInToss(scene);
  const size_t step = taking == Taking::kEveryFile ? 1 : 2;
  for (size_t i = 0; i < names.size(); i += step) {
    const fs::path path = scene.toss_directory() / names[i];
    doings.taken_from_toss[names[i]] = BytesOf(path);
    // Removed, as a consumer that is done with a file does: its inode comes
    // free, and a file delivered anew may get it.
    fs::remove(path);
  }
}

void DeliverTakenFilesAgain(const Scene& scene, const ConsumerDoings& doings) {
  for (const Delivery& delivery : scene.deliveries()) {
    if (doings.taken_from_toss.contains(delivery.name) &&
        !scene.Inbound(delivery.name)) {
      scene.DeliverAgain(delivery);
    }
  }
}

}  // namespace

ConsumerDoings Consume(const Scene& scene, const Consumer& consumer) {
  ConsumerDoings doings;
  if (consumer.withdraws_a_waiting_file) Withdraw(scene, doings);
  TakeFromToss(scene, consumer.taking, doings);
  if (consumer.delivers_taken_files_again) {
    DeliverTakenFilesAgain(scene, doings);
  }
  return doings;
}

}  // namespace kestrove
