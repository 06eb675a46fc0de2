#include "platform/files/AtomicFile.h"

#include "platform/files/PendingFile.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {
namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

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

}  // namespace

void setRenameFunctionForTesting(RenameFunction rename)
{
    PendingFile::setRenameFunction(rename);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    const std::filesystem::path file = resolveLink(target);
    if (file.filename().empty())
        return false;

    // Keep the permissions of the file being replaced; new files get the
    // usual 0644 narrowed by the umask. Only a regular file is replaced: a
    // folder, pipe or device standing on the name is left as it is.
    mode_t mode = 0;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return false;
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }

    PendingFile pending(file, "tmp", mode);
    return pending.valid() && writeAll(pending.fd(), bytes) && pending.publish();
}

}  // namespace platform::files
