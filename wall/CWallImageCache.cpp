#include "wall/CWallImageCache.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileIo.h"
#include "platform/files/PendingFile.h"
#include "platform/files/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace era::wall {

namespace fs = std::filesystem;

namespace {
constexpr char kMagic[4] = {'F', 'W', 'I', 'C'};
// Bump when the wall image rules or the entry layout change.
// 1: fitted picture before the border, RGB when opaque.
// 2: finished wall image with its border, A8R8G8B8.
// 3: fitted picture before the border, as a stored picture (JPEG or raw).
constexpr std::uint32_t kVersion = 3;

std::uint64_t Fnv1a(const void* data, size_t size, std::uint64_t hash)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// The entry: this header, the picture's absolute path (pathLength bytes),
// then the stored picture's payloadLength bytes (a JPEG, or width x height
// raw 0xAARRGGBB pixels in the machine's byte order), nothing after them.
struct EntryHeader {
    char magic[4];
    std::uint32_t version;
    std::uint64_t size;
    std::int64_t mtimeNs;
    std::uint64_t inode;
    std::uint64_t device;
    std::uint32_t pathLength;
    std::uint32_t width;  // of the fitted picture
    std::uint32_t height;  // of the fitted picture
    std::uint32_t format;  // StoredPicture::Format
    double aspect;
    std::uint64_t payloadLength;
};

bool PayloadFits(std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint64_t length)
{
    if (w == 0 || h == 0 || w > std::uint32_t(kWallBoxWidth) || h > std::uint32_t(kWallBoxHeight) || length == 0)
        return false;
    const std::uint64_t raw = std::uint64_t(w) * h * 4;
    if (format == StoredPicture::Raw)
        return length == raw;
    return format == StoredPicture::Jpeg && length <= raw;
}

// Reads exactly size bytes at offset; false on an error or an early end.
bool ReadFully(int fd, void* data, size_t size, off_t offset)
{
    return platform::files::readAll(fd, data, size, offset) == ssize_t(size);
}

}  // namespace

CWallImageCache::CWallImageCache(fs::path directory, std::uint64_t capacityBytes)
    : m_dir(std::move(directory)), m_nCapacity(capacityBytes)
{
}

fs::path CWallImageCache::DefaultDirectory()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "folivar" / "wall";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home) / ".cache" / "folivar" / "wall";
    return {};
}

bool CWallImageCache::KeyOf(const std::string& absolutePath, Key& key)
{
    struct stat st {};
    if (::stat(absolutePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    key.path = absolutePath;
    key.size = std::uint64_t(st.st_size);
    key.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
    key.inode = std::uint64_t(st.st_ino);
    key.device = std::uint64_t(st.st_dev);
    return true;
}

fs::path CWallImageCache::EntryPath(const Key& key) const
{
    std::uint64_t h = 14695981039346656037ull;
    h = Fnv1a(key.path.data(), key.path.size(), h);
    h = Fnv1a(&key.size, sizeof key.size, h);
    h = Fnv1a(&key.mtimeNs, sizeof key.mtimeNs, h);
    h = Fnv1a(&key.inode, sizeof key.inode, h);
    h = Fnv1a(&key.device, sizeof key.device, h);
    h = Fnv1a(&kVersion, sizeof kVersion, h);
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.wimg", static_cast<unsigned long long>(h));
    return m_dir / name;
}

bool CWallImageCache::Load(const Key& key, StoredPicture& stored)
{
    stored = StoredPicture();
    if (m_dir.empty())
        return false;
    const fs::path entry = EntryPath(key);
    bool ok = false;
    try {
        platform::files::FileDescriptor fd(::open(entry.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        EntryHeader h{};
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ReadFully(fd.get(), &h, sizeof h, 0)
            && std::memcmp(h.magic, kMagic, 4) == 0 && h.version == kVersion && h.size == key.size
            && h.mtimeNs == key.mtimeNs && h.inode == key.inode && h.device == key.device
            && h.pathLength == key.path.size() && PayloadFits(h.format, h.width, h.height, h.payloadLength)) {
            // The file must hold exactly the header, the path and the payload: a
            // short file is a damaged entry, a longer one not of this layout.
            std::string path(h.pathLength, '\0');
            if (std::uint64_t(st.st_size) == sizeof h + std::uint64_t(h.pathLength) + h.payloadLength
                && ReadFully(fd.get(), path.data(), path.size(), off_t(sizeof h)) && path == key.path) {
                stored.bytes.resize(std::size_t(h.payloadLength));
                if (ReadFully(fd.get(), stored.bytes.data(), stored.bytes.size(), off_t(sizeof h + h.pathLength))) {
                    stored.format = StoredPicture::Format(h.format);
                    stored.width = h.width;
                    stored.height = h.height;
                    stored.aspect = h.aspect;
                    ok = true;
                    // Mark the entry as used for the least-recently-used trimming.
                    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
                    ::futimens(fd.get(), times);
                }
            }
        }
    } catch (...) {
        ok = false;
    }
    if (!ok)
        stored = StoredPicture();
    std::lock_guard lock(m_mutex);
    ++(ok ? m_nHits : m_nMisses);
    return ok;
}

bool CWallImageCache::Store(const Key& key, const StoredPicture& stored)
{
    if (m_dir.empty() || !PayloadFits(stored.format, stored.width, stored.height, stored.bytes.size()))
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_bDirReady) {
            std::error_code ec;
            fs::create_directories(m_dir, ec);
            m_bDirReady = fs::is_directory(m_dir, ec);
            if (!m_bDirReady)
                return false;
        }
    }
    EntryHeader h{};
    std::memcpy(h.magic, kMagic, 4);
    h.version = kVersion;
    h.size = key.size;
    h.mtimeNs = key.mtimeNs;
    h.inode = key.inode;
    h.device = key.device;
    h.pathLength = std::uint32_t(key.path.size());
    h.width = stored.width;
    h.height = stored.height;
    h.format = stored.format;
    h.aspect = stored.aspect;
    h.payloadLength = stored.bytes.size();

    const fs::path entry = EntryPath(key);
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    bytes.append(key.path);
    bytes.append(reinterpret_cast<const char*>(stored.bytes.data()), stored.bytes.size());
    // A cache entry can be made again: no flush to disk.
    if (!platform::files::writeFileAtomically(entry, bytes, {.bFlush = false, .newFileMode = 0600}))
        return false;
    std::lock_guard lock(m_mutex);
    m_bStoredSinceTrim = true;
    return true;
}

void CWallImageCache::Trim()
{
    if (m_dir.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_bStoredSinceTrim)
            return;
        m_bStoredSinceTrim = false;
    }
    struct Entry {
        fs::path path;
        fs::file_time_type used;
        std::uint64_t size;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".wimg") {
            // A temporary entry left by a process that ended while writing it; one
            // being written now is younger than an hour.
            std::error_code tec;
            const std::string name = it->path().filename().string();
            if ((name.find(".wimg.tmp.") != std::string::npos || platform::files::isPendingFileName(name))
                && it->is_regular_file(tec) && now - it->last_write_time(tec) > std::chrono::hours(1) && !tec)
                fs::remove(it->path(), tec);
            continue;
        }
        // An entry that goes away meanwhile (another process trimming) is
        // skipped; the scan goes on.
        std::error_code eec;
        if (!it->is_regular_file(eec))
            continue;
        Entry e{it->path(), it->last_write_time(eec), it->file_size(eec)};
        if (eec)
            continue;
        total += e.size;
        entries.push_back(std::move(e));
    }
    if (total <= m_nCapacity)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& e : entries) {
        if (total <= m_nCapacity)
            break;
        std::error_code eec;
        fs::remove(e.path, eec);
        total -= e.size;  // removed, or gone already
    }
}

std::uint64_t CWallImageCache::Hits() const
{
    std::lock_guard lock(m_mutex);
    return m_nHits;
}

std::uint64_t CWallImageCache::Misses() const
{
    std::lock_guard lock(m_mutex);
    return m_nMisses;
}

}  // namespace era::wall
