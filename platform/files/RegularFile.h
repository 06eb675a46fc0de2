#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform::files {

// An open file descriptor, closed when the holder goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool valid() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// Opens `path` for reading only when it names a regular file (a link is
// followed), and never waits for the file's other end: a folder, a named
// pipe, a socket or a device is refused without being read, so a pipe with
// no writer cannot hold the caller. On failure the result is invalid and
// `error` (when given) is the reason: ENOENT for a missing file or a broken
// link, ELOOP for a link loop, EISDIR for a folder, ENODEV for anything else
// that is not a regular file, or what open(2) said.
FileDescriptor openRegularFile(const std::filesystem::path& path, int* error = nullptr);

// Reads the whole of a regular file opened as above into `bytes`, up to
// `maxBytes`. False (with `error` set) when the file cannot be opened or
// read, or is larger than `maxBytes` (EFBIG).
bool readRegularFile(const std::filesystem::path& path, std::string& bytes,
                     std::uint64_t maxBytes = std::uint64_t(64) << 20, int* error = nullptr);

// A path that opens the same file as `fd` while `fd` stays open, for
// libraries that insist on a file name: the file is the one that was
// checked, even if its name has been replaced since.
std::filesystem::path descriptorPath(const FileDescriptor& fd);

}  // namespace platform::files
