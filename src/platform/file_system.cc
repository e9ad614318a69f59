/*
 * Copies what is left of one open file to another, one buffer at a time.
 */
#include "platform/file_system.h"

namespace kestrove {

Result<CopiedBytes> FileSystem::CopyRest(RawFile source, RawFile dest,
                                         std::span<char> buffer) {
  CopiedBytes total;
  while (true) {
    Result<size_t> read = ReadBlock(source, buffer);
    if (!read.ok()) return read.error();
    Result<size_t> written = WriteBlock(dest, buffer.first(read.value()));
    if (!written.ok()) return written.error();
    total.read += read.value();
    total.written += written.value();
    // A source that ends exactly at a buffer's edge takes one more round, which reads 0 bytes.
    if (written.value() != read.value() || read.value() < buffer.size()) {
      return total;
    }
  }
}

}  // namespace kestrove
