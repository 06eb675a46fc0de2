/*
 * Loops around the system calls, which may transfer fewer bytes than asked, until the whole amount
 * is done.
 */
#include "platform/files/FileIo.h"

#include <cerrno>
#include <unistd.h>

namespace platform::files {

ssize_t readAll(int fd, void* data, size_t size, off_t offset)
{
    auto* at = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        // `done` shifts the buffer and the file offset together: after 4 of 10 bytes, the next
        // call asks for 6 at offset + 4.
        const ssize_t n =
            offset < 0 ? ::read(fd, at + done, size - done) : ::pread(fd, at + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the error are not reported.
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

// After a failure, part of the data may already be in the file.
bool writeAll(int fd, const void* data, size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;  // a write that takes nothing would loop for ever
            return false;
        }
        at += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace platform::files
