/*
 * Holds new file content out of sight until it is complete, then puts it on the target name. The
 * constructor opens an unnamed file, or a hidden named one where that is not possible; the caller
 * writes to the descriptor, and publish() flushes, names and renames. The destructor discards
 * whatever was not published. The hidden names follow a fixed pattern, by which
 * removeStaleTemporaries() later finds those left by a run that was cut short.
 */
#include "platform/files/PendingFile.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {
namespace fs = std::filesystem;

namespace {

// Null stands for the system's own rename.
std::atomic<PendingFile::RenameFunction> g_rename{nullptr};

// Must equal the number of X characters in the mkostemp pattern, as isPendingFileName() counts
// back by it.
constexpr size_t kSuffixLength = 6;
constexpr size_t kNameMax = 255;
// Holds the tags given to PendingFile; a new tag has to be added here or its leftovers will not be
// recognised.
constexpr std::array<const char*, 2> kTags = {"tmp", "copy"};

bool isSuffixChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".<base>.<tag>-" with <base> shortened so the whole name, suffix
// included, fits in one file name.
std::string tempPrefix(const std::string& base, const std::string& tag)
{
    const std::string tail = "." + tag + "-";
    // For "tmp" the tail is 5 long, so 255 - 1 - 5 - 6 = 243 bytes of the base name fit. "set.ini"
    // stays whole and gives ".set.ini.tmp-".
    const size_t room = kNameMax - 1 - tail.size() - kSuffixLength;
    return "." + base.substr(0, std::min(base.size(), room)) + tail;
}

std::string randomSuffix()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 engine{std::random_device{}()};
    // The array has 62 characters and a closing NUL, so the last index is 63 - 2 = 61. The range
    // includes both ends.
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string s(kSuffixLength, 'x');
    for (char& c : s)
        c = kChars[pick(engine)];
    return s;
}

// A new name is an entry in its folder, so flushing the file alone does not secure it. Failure is
// ignored, as the file is already in place by then.
void syncFolder(const fs::path& folder)
{
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::string procPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

void PendingFile::setRenameFunction(RenameFunction rename)
{
    g_rename.store(rename);
}

PendingFile::PendingFile(const fs::path& target, const char* tag, mode_t mode) : m_target(target), m_strTag(tag)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // An unnamed file is given its name through /proc; without /proc it
    // could never be named, so it is not made.
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    if (procMounted)
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (m_fd >= 0) {
        m_bAnonymous = true;
        ::fchmod(m_fd, mode);  // O_TMPFILE applies the umask; callers ask for exact modes
        return;
    }
    // No unnamed files here (an older or network file system): a hidden
    // temporary name from the start.
    std::string pattern = (folder / (tempPrefix(target.filename().string(), m_strTag) + "XXXXXX")).string();
    // mkostemp writes the chosen name into `pattern` and creates the file with mode 0600, hence
    // the fchmod that follows.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_nError = errno;
        return;
    }
    // From here on the destructor removes the file, unless publish() succeeds and clears the name.
    m_strTempPath = pattern;
    ::fchmod(m_fd, mode);
}

PendingFile::~PendingFile()
{
    // Closing is enough to make an unnamed file vanish; a named one has to be unlinked as well.
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_strTempPath.empty())
        ::unlink(m_strTempPath.c_str());
}

// Returns false so that callers can record the error and leave in one statement.
bool PendingFile::fail(int error)
{
    m_nError = error;
    return false;
}

// Gives an unnamed file its hidden temporary name.
bool PendingFile::nameTemporary()
{
    const fs::path folder = m_target.parent_path().empty() ? fs::path(".") : m_target.parent_path();
    const std::string prefix = tempPrefix(m_target.filename().string(), m_strTag);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = (folder / (prefix + randomSuffix())).string();
        if (::linkat(AT_FDCWD, procPath(m_fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_strTempPath = name;
            return true;
        }
        // Only a taken name is worth another random suffix; other errors would come back.
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

// Works once: success leaves m_fd at -1, so a second call returns false.
bool PendingFile::publish(bool bFlush)
{
    if (m_fd < 0)
        return false;
    // The flush comes before any naming, so that the target name is not given to bytes that are
    // still unwritten.
    if (bFlush && ::fsync(m_fd) != 0)
        return fail(errno);
    RenameFunction rename = g_rename.load();
    if (m_bAnonymous) {
        // A new target gets its name directly, in one step; an existing one
        // is replaced through a hidden name and a rename.
        if (::linkat(AT_FDCWD, procPath(m_fd).c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_bAnonymous = false;
            ::close(m_fd);
            m_fd = -1;
            if (bFlush)
                syncFolder(m_target.parent_path());
            return true;
        }
        // linkat does not overwrite, so EEXIST means there is an old file to replace; anything
        // else is a real failure.
        if (errno != EEXIST)
            return fail(errno);
        if (!nameTemporary())
            return false;
        m_bAnonymous = false;
    }
    // Some file systems report a failed write only at close, so the result is checked before the
    // old file is replaced. m_fd is reset first to keep the destructor from closing it again.
    const int closeResult = ::close(m_fd);
    m_fd = -1;
    if (closeResult != 0)
        return fail(errno);
    if ((rename ? rename : &::rename)(m_strTempPath.c_str(), m_target.c_str()) != 0)
        return fail(errno);
    // The temporary name has ceased to exist, and the destructor must not try to unlink it.
    m_strTempPath.clear();
    if (bFlush)
        syncFolder(m_target.parent_path());
    return true;
}

bool isPendingFileName(const std::string& name)
{
    if (name.size() < 2 || name.front() != '.')
        return false;
    for (const char* tag : kTags) {
        const std::string tail = "." + std::string(tag) + "-";
        // The extra 1 is the leading dot, so ".tmp-aB3xY9" with its 11 characters is too short for
        // the minimum of 12.
        if (name.size() < 1 + tail.size() + kSuffixLength)
            continue;
        // In ".set.ini.tmp-aB3xY9", 19 long, the tail is expected at 19 - 6 - 5 = 8.
        const size_t at = name.size() - kSuffixLength - tail.size();
        if (name.compare(at, tail.size(), tail) != 0)
            continue;
        bool suffixOk = true;
        for (size_t i = name.size() - kSuffixLength; i < name.size(); ++i)
            suffixOk = suffixOk && isSuffixChar(name[i]);
        if (suffixOk)
            return true;
    }
    return false;
}

// Names alone decide, so a temporary still being written matches too; run this while nothing is
// writing under `root`. An error ends the walk, and the count up to then is returned.
int removeStaleTemporaries(const fs::path& root)
{
    int removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // is_regular_file follows links, so links need their own test to be left alone.
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        if (isPendingFileName(it->path().filename().string()) && ::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace platform::files
