#include "platform/block_copy.h"

#include <algorithm>

namespace kestrove {

Result<CopiedBytes> CopyThroughBuffer(FileSystem& files, RawFile source,
                                      RawFile dest, std::span<char> buffer,
                                      size_t most) {
  CopiedBytes total;
  while (total.read < most) {
    const std::span<char> block =
        buffer.first(std::min(buffer.size(), most - total.read));
    Result<size_t> read = files.ReadBlock(source, block);
    if (!read.ok()) return read.error();
    Result<size_t> written = files.WriteBlock(dest, block.first(read.value()));
    if (!written.ok()) return written.error();
    total.read += read.value();
    total.written += written.value();
    if (written.value() != read.value() || read.value() < block.size()) break;
  }
  return total;
}

}  // namespace kestrove
