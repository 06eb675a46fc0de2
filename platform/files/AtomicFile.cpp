#include "platform/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {
namespace {

std::atomic<RenameFunction> g_rename{nullptr};

// Closes and, unless released, removes the temporary file.
class TempFile {
public:
    explicit TempFile(std::string pattern) : m_strPath(std::move(pattern))
    {
        m_fd = ::mkstemp(m_strPath.data());
        m_bCreated = m_fd >= 0;
    }
    ~TempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_bCreated && !m_bKeep)
            ::unlink(m_strPath.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_strPath; }
    bool close()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0;
    }
    void keep() { m_bKeep = true; }

private:
    std::string m_strPath;
    int m_fd = -1;
    bool m_bCreated = false;
    bool m_bKeep = false;
};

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

void syncFolder(const std::filesystem::path& folder)
{
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace

void setRenameFunctionForTesting(RenameFunction rename)
{
    g_rename.store(rename);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    const std::filesystem::path file = resolveLink(target);
    const std::filesystem::path folder = file.parent_path();
    const std::string base = file.filename().string();
    if (base.empty())
        return false;

    TempFile temp((folder / ("." + base + ".tmp-XXXXXX")).string());
    if (!temp.valid())
        return false;

    // Keep the permissions of the file being replaced; new files get the
    // usual 0644 narrowed by the umask.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        ::fchmod(temp.fd(), st.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(temp.fd(), 0644 & ~mask);
    }

    if (!writeAll(temp.fd(), bytes) || ::fsync(temp.fd()) != 0 || !temp.close())
        return false;

    RenameFunction rename = g_rename.load();
    if (!rename)
        rename = &::rename;
    if (rename(temp.path().c_str(), file.c_str()) != 0)
        return false;
    temp.keep();
    syncFolder(folder);
    return true;
}

}  // namespace platform::files
