#pragma once

#include "wall/WallImageCodec.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace era::wall {

// A disk cache of fitted pictures, so that a folder the wall has shown before
// is rebuilt without decoding its pictures again: a hit is one read of a
// compact copy (a high-quality JPEG of the fitted picture, a few hundred
// kilobytes) that decodes in milliseconds; the soft border is added again.
//
// Where: one file per picture in a cache folder, by default
// $XDG_CACHE_HOME/folivar/wall (else ~/.cache/folivar/wall).
//
// Invalidation: an entry is named by a hash of the picture's absolute path,
// size, modification time (nanoseconds), inode and device, and of the entry
// layout's version; the entry repeats all of these and is used only when every
// one matches, its size is within the wall image's bounds and the file holds
// exactly its pixel data. A picture that is edited, replaced or renamed
// therefore misses and is decoded again. Entries are written to a temporary
// name and renamed into place, so a crash never leaves a half entry under a
// valid name. After a build that stored entries, the oldest entries (by last
// use) are removed until the folder is within its capacity.
//
// Only pictures that were reduced are stored: enlarging a small picture is
// quicker than reading its finished copy back.
//
// Thread-safe: Load and Store may run on several threads at once.
class CWallImageCache final {
public:
    CWallImageCache(std::filesystem::path directory, std::uint64_t capacityBytes);

    // The default location, or an empty path when no home folder is known.
    static std::filesystem::path DefaultDirectory();
    static constexpr std::uint64_t kDefaultCapacity = std::uint64_t(2) << 30;

    struct Key {
        std::string path;  // absolute
        std::uint64_t size = 0;
        std::int64_t mtimeNs = 0;
        std::uint64_t inode = 0;
        std::uint64_t device = 0;
    };
    // Identity of the file at an absolute path; false when it cannot be stat'ed.
    static bool KeyOf(const std::string& absolutePath, Key& key);

    // Reads the copy stored for key. False on a miss (no entry, an entry of
    // another file or version, or a damaged entry).
    bool Load(const Key& key, StoredPicture& stored);
    // Stores a copy; does nothing for an empty or oversized one. True when
    // the entry is in place.
    bool Store(const Key& key, const StoredPicture& stored);
    // Removes the least recently used entries above the capacity. Does nothing
    // when this cache stored nothing since the last trim: a visit that only
    // read entries cannot have grown the folder.
    void Trim();

    const std::filesystem::path& Directory() const { return m_dir; }
    std::uint64_t Hits() const;
    std::uint64_t Misses() const;

private:
    std::filesystem::path EntryPath(const Key& key) const;

    std::filesystem::path m_dir;
    std::uint64_t m_nCapacity;
    mutable std::mutex m_mutex;  // guards the counters, directory creation and the flag below
    std::uint64_t m_nHits = 0;
    std::uint64_t m_nMisses = 0;
    bool m_bDirReady = false;
    bool m_bStoredSinceTrim = true;  // also true at start: entries of earlier runs
};

}  // namespace era::wall
