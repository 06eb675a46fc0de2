#include "wall/CWallImageCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace era::wall {

namespace fs = std::filesystem;

namespace {
constexpr char kMagic[4] = {'F', 'W', 'I', 'C'};
// Bump when the fitting rules or the entry layout change.
constexpr std::uint32_t kVersion = 1;

std::uint64_t Fnv1a(const void* data, size_t size, std::uint64_t hash)
{
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

struct EntryHeader {
  char magic[4];
  std::uint32_t version;
  std::uint64_t size;
  std::int64_t mtimeNs;
  std::uint64_t inode;
  std::uint64_t device;
  std::uint32_t pathLength;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t channels;  // 3: opaque, stored as RGB; 4: A8R8G8B8
  double aspect;
};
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

bool CWallImageCache::Load(const Key& key, FittedPicture& fitted)
{
  if (m_dir.empty())
    return false;
  const fs::path entry = EntryPath(key);
  bool ok = false;
  {
    std::ifstream in(entry, std::ios::binary);
    EntryHeader h{};
    if (in && in.read(reinterpret_cast<char*>(&h), sizeof h) &&
        std::memcmp(h.magic, kMagic, 4) == 0 && h.version == kVersion && h.size == key.size &&
        h.mtimeNs == key.mtimeNs && h.inode == key.inode && h.device == key.device &&
        h.pathLength == key.path.size() && (h.channels == 3 || h.channels == 4) && h.width > 0 &&
        h.height > 0 && h.width <= std::uint32_t(kWallBoxWidth) &&
        h.height <= std::uint32_t(kWallBoxHeight)) {
      std::string path(h.pathLength, '\0');
      if (in.read(path.data(), h.pathLength) && path == key.path) {
        const size_t count = size_t(h.width) * h.height;
        fitted.width = h.width;
        fitted.height = h.height;
        fitted.aspect = h.aspect;
        fitted.pixels.resize(count);
        if (h.channels == 4) {
          ok = bool(in.read(reinterpret_cast<char*>(fitted.pixels.data()), std::streamsize(count * 4)));
        } else {
          std::vector<std::uint8_t> rgb(count * 3);
          if (in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()))) {
            const std::uint8_t* p = rgb.data();
            for (size_t i = 0; i < count; ++i, p += 3)
              fitted.pixels[i] = 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            ok = true;
          }
        }
        // Trailing bytes mean the entry is not what this version writes.
        if (ok && in.peek() != std::char_traits<char>::eof())
          ok = false;
      }
    }
  }
  if (ok) {
    // Mark the entry as used for the least-recently-used trimming.
    std::error_code ec;
    fs::last_write_time(entry, fs::file_time_type::clock::now(), ec);
  } else {
    fitted = {};
  }
  std::lock_guard lock(m_mutex);
  ++(ok ? m_nHits : m_nMisses);
  return ok;
}

void CWallImageCache::Store(const Key& key, const FittedPicture& fitted)
{
  if (m_dir.empty() || fitted.width == 0 || fitted.height == 0 ||
      fitted.pixels.size() != size_t(fitted.width) * fitted.height)
    return;
  {
    std::lock_guard lock(m_mutex);
    if (!m_bDirReady) {
      std::error_code ec;
      fs::create_directories(m_dir, ec);
      m_bDirReady = fs::is_directory(m_dir, ec);
      if (!m_bDirReady)
        return;
    }
  }
  const bool opaque = std::all_of(fitted.pixels.begin(), fitted.pixels.end(),
                                  [](std::uint32_t p) { return (p >> 24) == 0xFF; });
  EntryHeader h{};
  std::memcpy(h.magic, kMagic, 4);
  h.version = kVersion;
  h.size = key.size;
  h.mtimeNs = key.mtimeNs;
  h.inode = key.inode;
  h.device = key.device;
  h.pathLength = std::uint32_t(key.path.size());
  h.width = fitted.width;
  h.height = fitted.height;
  h.channels = opaque ? 3 : 4;
  h.aspect = fitted.aspect;

  const fs::path entry = EntryPath(key);
  fs::path temp = entry;
  temp += ".tmp." + std::to_string(::getpid()) + "." +
          std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  bool ok = false;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(reinterpret_cast<const char*>(&h), sizeof h);
      out.write(key.path.data(), std::streamsize(key.path.size()));
      if (opaque) {
        std::vector<std::uint8_t> rgb(fitted.pixels.size() * 3);
        std::uint8_t* p = rgb.data();
        for (std::uint32_t px : fitted.pixels) {
          *p++ = std::uint8_t(px >> 16);
          *p++ = std::uint8_t(px >> 8);
          *p++ = std::uint8_t(px);
        }
        out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
      } else {
        out.write(reinterpret_cast<const char*>(fitted.pixels.data()),
                  std::streamsize(fitted.pixels.size() * 4));
      }
      out.close();
      ok = bool(out);
    }
  }
  std::error_code ec;
  if (ok)
    fs::rename(temp, entry, ec);
  if (!ok || ec)
    fs::remove(temp, ec);
}

void CWallImageCache::Trim()
{
  if (m_dir.empty())
    return;
  struct Entry {
    fs::path path;
    fs::file_time_type used;
    std::uint64_t size;
  };
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".wimg" || !it->is_regular_file(ec))
      continue;
    Entry e{it->path(), it->last_write_time(ec), it->file_size(ec)};
    if (ec)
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
    if (fs::remove(e.path, ec))
      total -= e.size;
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
