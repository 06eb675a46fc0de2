#pragma once

#include "wall/WallImage.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace era::wall {

// A disk cache of fitted pictures (before the border), so that a folder the
// wall has shown before is rebuilt without decoding its pictures again.
//
// Where: one file per picture in a cache folder, by default
// $XDG_CACHE_HOME/folivar/wall (else ~/.cache/folivar/wall).
//
// Invalidation: an entry is named by a hash of the picture's absolute path,
// size, modification time (nanoseconds), inode and device, and of the fitting
// rules' version; the entry repeats all of these and is used only when every
// one matches and its pixel data is complete. A picture that is edited,
// replaced or renamed therefore misses and is decoded again. Entries are
// written to a temporary name and renamed into place, so a crash never leaves
// a half entry under a valid name. After each build the oldest entries (by
// last use) are removed until the folder is within its capacity.
//
// Only pictures that were reduced are stored: enlarging a small picture is
// quicker than reading its fitted copy back.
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

  bool Load(const Key& key, FittedPicture& fitted);
  void Store(const Key& key, const FittedPicture& fitted);
  // Removes the least recently used entries above the capacity.
  void Trim();

  const std::filesystem::path& Directory() const { return m_dir; }
  std::uint64_t Hits() const;
  std::uint64_t Misses() const;

private:
  std::filesystem::path EntryPath(const Key& key) const;

  std::filesystem::path m_dir;
  std::uint64_t m_nCapacity;
  mutable std::mutex m_mutex;  // guards the counters and directory creation
  std::uint64_t m_nHits = 0;
  std::uint64_t m_nMisses = 0;
  bool m_bDirReady = false;
};

}  // namespace era::wall
