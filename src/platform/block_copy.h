#ifndef KESTROVE_PLATFORM_BLOCK_COPY_H_
#define KESTROVE_PLATFORM_BLOCK_COPY_H_

#include <cstddef>
#include <span>

#include "platform/file_system.h"
#include "platform/result.h"

namespace kestrove {

// Moves the next `most` bytes of `source`, from its position on, to `dest`
// through `buffer`: ReadBlock into it and WriteBlock of what it read, until
// `most` bytes are moved, a block ends the file or a block is written only
// in part. It is the CopyPiece of a system that cannot copy by itself, and
// of one that refuses to copy between two particular files.
Result<CopiedBytes> CopyThroughBuffer(FileSystem& files, RawFile source,
                                      RawFile dest, std::span<char> buffer,
                                      size_t most);

}  // namespace kestrove

#endif  // KESTROVE_PLATFORM_BLOCK_COPY_H_
