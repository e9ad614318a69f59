#include "platform/change_refusing_file_system.h"

namespace kestrove {

std::optional<IoError> ChangeRefusingFileSystem::Pass(
    const ForwardedOperation& operation, const std::function<void()>& call) {
  if (operation.kind == OperationKind::kLooks) {
    call();
    return std::nullopt;
  }
  std::string entry(operation.name);
  for (std::string_view path : operation.paths) {
    entry += ' ';
    entry += path;
  }
  refused_.push_back(entry);
  return IoError{kErrorAccessDenied, "refused " + entry};
}

}  // namespace kestrove
