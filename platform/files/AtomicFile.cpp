/*
 * Replaces files whole by way of PendingFile. Both writers follow the same order: resolve the
 * link, settle the mode, fill a pending file, publish it. An early return leaves the target as it
 * was, because the pending file's destructor discards what was written.
 */
#include "platform/files/AtomicFile.h"

#include "platform/files/FileIo.h"
#include "platform/files/PendingFile.h"
#include "platform/files/RegularFile.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::files {
namespace {

// A rename onto a link would replace the link itself, so the work is done on the path it resolves
// to. If resolving fails, the path is used as given.
std::filesystem::path resolveLink(const std::filesystem::path& target)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) {
        auto resolved = std::filesystem::weakly_canonical(target, ec);
        if (!ec)
            return resolved;
    }
    return target;
}

// The mode the replacement of `file` gets: that of the file being replaced,
// else `newFileMode` narrowed by the umask. False when something other than
// a regular file stands on the name (a folder, pipe or device is left as it
// is).
bool replacementMode(const std::filesystem::path& file, mode_t newFileMode, mode_t& mode)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return false;
        // Keeps the permission, set-id and sticky bits and drops the file type.
        mode = st.st_mode & 07777;
        return true;
    }
    // umask() reveals the old mask only by setting a new one, so it is put back at once. With a
    // mask of 027, 0644 becomes 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = newFileMode & ~mask;
    return true;
}

}  // namespace

void setRenameFunctionForTesting(RenameFunction rename)
{
    PendingFile::setRenameFunction(rename);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, const AtomicWriteOptions& options)
{
    const std::filesystem::path file = resolveLink(target);
    mode_t mode = 0;
    // A path ending in a slash has no file name to replace.
    if (file.filename().empty() || !replacementMode(file, options.newFileMode, mode))
        return false;
    PendingFile pending(file, "tmp", mode);
    return pending.valid() && writeAll(pending.fd(), bytes.data(), bytes.size()) && pending.publish(options.bFlush);
}

bool copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target)
{
    const FileDescriptor in = openRegularFile(source);
    struct stat st {};
    // The mode is taken from the open descriptor, so it belongs to the very file whose bytes are
    // copied.
    if (!in.valid() || ::fstat(in.get(), &st) != 0)
        return false;
    const std::filesystem::path file = resolveLink(target);
    mode_t mode = 0;
    if (file.filename().empty() || !replacementMode(file, st.st_mode & 07777, mode))
        return false;
    PendingFile pending(file, "copy", mode);
    if (!pending.valid())
        return false;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        // A chunk shorter than the buffer marks the end of the source. A 2.5 MiB file takes two
        // full chunks and a half one; one of exactly 2 MiB takes a third read of 0 bytes, which
        // writes nothing and then publishes.
        const ssize_t n = readAll(in.get(), buffer.data(), buffer.size());
        if (n < 0 || !writeAll(pending.fd(), buffer.data(), size_t(n)))
            return false;
        if (size_t(n) < buffer.size())
            return pending.publish();
    }
}

}  // namespace platform::files
