#include "platform/file_system.h"

namespace kestrove {

Result<BlockCopy> FileSystem::CopyBlock(RawFile source, RawFile dest,
                                        std::span<char> buffer) {
  Result<size_t> read = ReadBlock(source, buffer);
  if (!read.ok()) return read.error();
  Result<size_t> written = WriteBlock(dest, buffer.first(read.value()));
  if (!written.ok()) return written.error();
  return BlockCopy{read.value(), written.value()};
}

}  // namespace kestrove
