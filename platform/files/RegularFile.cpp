/*
 * Opens and reads files through a descriptor that closes itself, turning away whatever is not a
 * regular file. Reading goes through the same opening step, so both share its type checks and
 * error codes, and then enforces a size limit while it collects the bytes.
 */
#include "platform/files/RegularFile.h"

#include "platform/files/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Moving a holder onto itself must not close the descriptor it is about to keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

namespace {

int typeError(mode_t mode)
{
    return S_ISDIR(mode) ? EISDIR : ENODEV;
}

}  // namespace

FileDescriptor openRegularFile(const std::filesystem::path& path, int* error)
{
    int dummy = 0;
    int& err = error ? *error : dummy;
    err = 0;
    // The type is looked at before opening, so a device is never opened at
    // all; O_NONBLOCK covers a name that turns into a pipe in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        err = typeError(st.st_mode);
        return {};
    }
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        err = errno;
        return {};
    }
    // The name may have been replaced since the first look, so the type is checked again on what
    // was really opened.
    if (::fstat(fd.get(), &st) != 0) {
        err = errno;
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        err = typeError(st.st_mode);
        return {};
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool readRegularFile(const std::filesystem::path& path, std::string& bytes, std::uint64_t maxBytes, int* error)
{
    int dummy = 0;
    int& err = error ? *error : dummy;
    bytes.clear();
    const FileDescriptor fd = openRegularFile(path, &err);
    if (!fd.valid())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && std::uint64_t(st.st_size) > maxBytes) {
        err = EFBIG;
        return false;
    }
    // The size only saves reallocations; files under /proc report 0 yet have content, so the loop
    // decides where the end is.
    if (st.st_size > 0)
        bytes.reserve(size_t(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = readAll(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            err = errno;
            bytes.clear();
            return false;
        }
        // Checked again per block because the file can grow after its size was taken.
        if (bytes.size() + size_t(n) > maxBytes) {
            err = EFBIG;
            bytes.clear();
            return false;
        }
        bytes.append(buffer, size_t(n));
        // A block short of 65536 bytes ends the file; one of exactly 65536 takes a second pass
        // that adds 0 bytes.
        if (size_t(n) < sizeof buffer)
            return true;
    }
}

std::filesystem::path descriptorPath(const FileDescriptor& fd)
{
    // Descriptor 7 gives /proc/self/fd/7, which means this file only within this process.
    return std::filesystem::path("/proc/self/fd") / std::to_string(fd.get());
}

}  // namespace platform::files
