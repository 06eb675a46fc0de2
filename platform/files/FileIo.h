#pragma once

#include <cstddef>
#include <sys/types.h>

namespace platform::files {

// Reads from `fd` until `size` bytes are in `data` or the file ends,
// retrying interrupted and short reads. With `offset` given (not -1) the
// bytes are read from there (pread) and the file position stays. Returns
// how many bytes were read (less than `size` only at the end of the file),
// or -1 on an error, with errno telling why.
ssize_t readAll(int fd, void* data, size_t size, off_t offset = -1);

// Writes all `size` bytes of `data` to `fd`, retrying interrupted and short
// writes. False on an error (errno tells why) or when nothing more can be
// written.
bool writeAll(int fd, const void* data, size_t size);

}  // namespace platform::files
