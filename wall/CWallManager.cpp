#include "wall/CWallManager.h"

#include "wall/CLocalImageItem.h"
#include "wall/CLocalImageSpider.h"
#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/WallImage.h"

#include <irrlicht/irrlicht.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace era::wall {

namespace {
std::mutex g_cacheMutex;  // guards the two below
std::shared_ptr<CWallImageCache> g_cache;
bool g_cacheChosen = false;

std::atomic<unsigned> g_textureSerial{0};

std::string CurrentDirectory()
{
  std::vector<char> buffer(4096);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 20))
      return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Buffers for the largest wall image, handed from picture to picture during a
// build: a fresh buffer of almost 3 MB per picture costs more in page faults
// than reading a cached picture into it.
class CBufferPool {
public:
  std::unique_ptr<irr::u32[]> Take()
  {
    {
      std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        std::unique_ptr<irr::u32[]> buffer = std::move(m_free.back());
        m_free.pop_back();
        return buffer;
      }
    }
    return std::unique_ptr<irr::u32[]>(new irr::u32[kWallImageMaxPixels]);
  }

  void Give(std::unique_ptr<irr::u32[]> buffer)
  {
    std::lock_guard lock(m_mutex);
    if (buffer && m_free.size() < kMaxFree)
      m_free.push_back(std::move(buffer));
  }

private:
  static constexpr size_t kMaxFree = 16;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<irr::u32[]>> m_free;
};

// An engine image whose pixels live in a pooled buffer; the buffer goes back
// to the pool when the last reference to the image is dropped, whoever holds
// it then. Every operation is the engine's own, on an engine image that uses
// the buffer without owning it.
class CPooledImage final : public irr::video::IImage {
public:
  // Null when the engine makes no image; the buffer is then back in the pool.
  static irr::video::IImage* Create(irr::video::IVideoDriver* driver, std::shared_ptr<CBufferPool> pool,
                                    std::unique_ptr<irr::u32[]> buffer, const WallImageInfo& info)
  {
    irr::video::IImage* inner =
        driver ? driver->createImageFromData(irr::video::ECF_A8R8G8B8,
                                             irr::core::dimension2d<irr::u32>(info.width, info.height),
                                             buffer.get(), true, false)
               : nullptr;
    if (!inner) {
      pool->Give(std::move(buffer));
      return nullptr;
    }
    try {
      return new CPooledImage(std::move(pool), std::move(buffer), inner);
    } catch (...) {
      inner->drop();
      throw;
    }
  }

  ~CPooledImage() override
  {
    m_inner->drop();
    m_pool->Give(std::move(m_buffer));
  }

  void* lock() override { return m_inner->lock(); }
  void unlock() override { m_inner->unlock(); }
  const irr::core::dimension2d<irr::u32>& getDimension() const override { return m_inner->getDimension(); }
  irr::u32 getBitsPerPixel() const override { return m_inner->getBitsPerPixel(); }
  irr::u32 getBytesPerPixel() const override { return m_inner->getBytesPerPixel(); }
  irr::u32 getImageDataSizeInBytes() const override { return m_inner->getImageDataSizeInBytes(); }
  irr::u32 getImageDataSizeInPixels() const override { return m_inner->getImageDataSizeInPixels(); }
  irr::video::SColor getPixel(irr::u32 x, irr::u32 y) const override { return m_inner->getPixel(x, y); }
  void setPixel(irr::u32 x, irr::u32 y, const irr::video::SColor& color, bool blend = false) override
  {
    m_inner->setPixel(x, y, color, blend);
  }
  irr::video::ECOLOR_FORMAT getColorFormat() const override { return m_inner->getColorFormat(); }
  irr::u32 getRedMask() const override { return m_inner->getRedMask(); }
  irr::u32 getGreenMask() const override { return m_inner->getGreenMask(); }
  irr::u32 getBlueMask() const override { return m_inner->getBlueMask(); }
  irr::u32 getAlphaMask() const override { return m_inner->getAlphaMask(); }
  irr::u32 getPitch() const override { return m_inner->getPitch(); }
  void copyToScaling(void* target, irr::u32 width, irr::u32 height,
                     irr::video::ECOLOR_FORMAT format = irr::video::ECF_A8R8G8B8, irr::u32 pitch = 0) override
  {
    m_inner->copyToScaling(target, width, height, format, pitch);
  }
  void copyToScaling(irr::video::IImage* target) override { m_inner->copyToScaling(target); }
  void copyTo(irr::video::IImage* target,
              const irr::core::position2d<irr::s32>& pos = irr::core::position2d<irr::s32>(0, 0)) override
  {
    m_inner->copyTo(target, pos);
  }
  void copyTo(irr::video::IImage* target, const irr::core::position2d<irr::s32>& pos,
              const irr::core::rect<irr::s32>& sourceRect, const irr::core::rect<irr::s32>* clipRect = 0) override
  {
    m_inner->copyTo(target, pos, sourceRect, clipRect);
  }
  void copyToWithAlpha(irr::video::IImage* target, const irr::core::position2d<irr::s32>& pos,
                       const irr::core::rect<irr::s32>& sourceRect, const irr::video::SColor& color,
                       const irr::core::rect<irr::s32>* clipRect = 0) override
  {
    m_inner->copyToWithAlpha(target, pos, sourceRect, color, clipRect);
  }
  void copyToScalingBoxFilter(irr::video::IImage* target, irr::s32 bias = 0, bool blend = false) override
  {
    m_inner->copyToScalingBoxFilter(target, bias, blend);
  }
  void fill(const irr::video::SColor& color) override { m_inner->fill(color); }

private:
  CPooledImage(std::shared_ptr<CBufferPool> pool, std::unique_ptr<irr::u32[]> buffer, irr::video::IImage* inner)
      : m_pool(std::move(pool)), m_buffer(std::move(buffer)), m_inner(inner)
  {
  }

  std::shared_ptr<CBufferPool> m_pool;
  std::unique_ptr<irr::u32[]> m_buffer;
  irr::video::IImage* m_inner;  // one reference, over m_buffer
};

// Decodes the pictures of a folder on worker threads, in item order, a few
// ahead of the thread that places them; the images are handed over in order.
class CParallelFitter {
public:
  CParallelFitter(const irr::core::array<IImageItem*>& items, std::string directory,
                  CWallImageCache* cache)
      : m_items(items), m_directory(std::move(directory)), m_cache(cache), m_slots(items.size())
  {
    unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    threads = std::min<unsigned>(threads, std::max<irr::u32>(1, items.size()));
    try {
      for (unsigned t = 0; t < threads; ++t)
        m_threads.emplace_back([this] { Work(); });
    } catch (...) {
      // No threads to be had: the placing thread decodes (see Take).
    }
  }

  ~CParallelFitter()
  {
    {
      std::lock_guard lock(m_mutex);
      m_bStop = true;
    }
    m_cv.notify_all();
    for (auto& t : m_threads)
      t.join();
    for (auto& slot : m_slots)
      if (slot.image)
        slot.image->drop();
  }

  // The wall image of item i (null when it does not decode); waits for it.
  irr::video::IImage* Take(irr::u32 i)
  {
    std::unique_lock lock(m_mutex);
    m_nConsumer = i + 1;
    m_cv.notify_all();
    if (m_threads.empty() && !m_slots[i].done) {
      lock.unlock();
      irr::video::IImage* image = Make(i);
      lock.lock();
      m_slots[i].image = image;
      m_slots[i].done = true;
    }
    m_cv.wait(lock, [&] { return m_slots[i].done; });
    irr::video::IImage* image = m_slots[i].image;
    m_slots[i].image = nullptr;
    return image;
  }

private:
  // Decoded pictures waiting to be placed are bounded, to bound memory.
  static constexpr irr::u32 kLookAhead = 6;

  struct Slot {
    bool done = false;
    irr::video::IImage* image = nullptr;
  };

  irr::video::IImage* Make(irr::u32 i)
  {
    try {
      IImageItem* item = m_items[i];
      if (!item)
        return nullptr;
      if (auto* local = dynamic_cast<CLocalImageItem*>(item)) {
        std::unique_ptr<irr::u32[]> buffer = m_pool->Take();
        WallImageInfo info;
        if (!local->CreateWallPixels(m_directory, m_cache, buffer.get(), info)) {
          m_pool->Give(std::move(buffer));
          return nullptr;
        }
        return CPooledImage::Create(CWallDevice::GetInstance()->GetVideoDriver(), m_pool, std::move(buffer),
                                    info);
      }
      return item->CreateWallImage();
    } catch (...) {
      return nullptr;
    }
  }

  void Work()
  {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_cv.wait(lock, [&] { return m_bStop || m_nNext >= m_slots.size() || m_nNext < m_nConsumer + kLookAhead; });
      if (m_bStop || m_nNext >= m_slots.size())
        return;
      const irr::u32 i = m_nNext++;
      lock.unlock();
      irr::video::IImage* image = Make(i);
      lock.lock();
      m_slots[i].image = image;
      m_slots[i].done = true;
      m_cv.notify_all();
    }
  }

  const irr::core::array<IImageItem*>& m_items;
  const std::string m_directory;
  CWallImageCache* const m_cache;
  const std::shared_ptr<CBufferPool> m_pool = std::make_shared<CBufferPool>();
  std::mutex m_mutex;  // guards everything below
  std::condition_variable m_cv;
  std::vector<Slot> m_slots;
  irr::u32 m_nNext = 0;
  irr::u32 m_nConsumer = 0;
  bool m_bStop = false;
  std::vector<std::thread> m_threads;
};
}  // namespace

void CWallManager::SetImageCache(std::shared_ptr<CWallImageCache> cache)
{
  std::lock_guard lock(g_cacheMutex);
  g_cache = std::move(cache);
  g_cacheChosen = true;
}

std::shared_ptr<CWallImageCache> CWallManager::GetImageCache()
{
  std::lock_guard lock(g_cacheMutex);
  if (!g_cacheChosen) {
    g_cacheChosen = true;
    const auto dir = CWallImageCache::DefaultDirectory();
    if (!dir.empty())
      g_cache = std::make_shared<CWallImageCache>(dir, CWallImageCache::kDefaultCapacity);
  }
  return g_cache;
}

CWallManager::CWallManager() : m_pFileSystem(CWallDevice::GetInstance()->GetFileSystem()) {}

CWallManager::~CWallManager() { Clear(); }

era::spider::IImageSpider* CWallManager::SetFolder(irr::core::stringc folder)
{
  if (m_pSpider)
    Clear();
  m_pSpider = new era::spider::CLocalImageSpider(folder, m_pFileSystem);
  return m_pSpider;
}

void CWallManager::Place(irr::s32 index, irr::video::IImage* image, int& wallLength)
{
  CWallDevice* wall = CWallDevice::GetInstance();
  irr::scene::ISceneManager* smgr = wall->GetDevice()->getSceneManager();
  irr::video::IVideoDriver* driver = wall->GetVideoDriver();
  // Textures need a name; each wall texture gets its own so that the
  // driver's cache can tell them apart.
  irr::core::stringc name = "#wall/";
  name += g_textureSerial.fetch_add(1);
  irr::video::ITexture* texture = driver->addTexture(name.c_str(), image);
  const auto dim = image->getDimension();
  const irr::s32 x = (index / 2) * kColumnPitch;
  const irr::s32 y = (index % 2 == 0) ? kRowY : -kRowY;
  irr::scene::ISceneNode* node = smgr->addCubeSceneNode(
      1.0f, smgr->getRootSceneNode(), -1, irr::core::vector3df(float(x), float(y), 0.0f),
      irr::core::vector3df(0, 0, 0), irr::core::vector3df(float(dim.Width), float(dim.Height), 0.01f));
  wallLength = x;
  if (node) {
    node->setMaterialTexture(0, texture);
    node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    node->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  }
  m_arrNodes.push_back(node);
  m_arrTextures.push_back(texture);
}

int CWallManager::Build()
{
  if (!m_pSpider)
    return 0;
  m_pSpider->Scan();
  const irr::core::array<IImageItem*> items = m_pSpider->GetItems();
  int wallLength = 0;
  const std::shared_ptr<CWallImageCache> cache = GetImageCache();
  {
    // Items resolve their names against the current directory, which is the
    // folder now; the workers get it spelled out.
    CParallelFitter fitter(items, CurrentDirectory(), cache.get());
    for (irr::u32 i = 0; i < items.size(); ++i) {
      irr::video::IImage* image = fitter.Take(i);
      if (!image)
        continue;  // the picture's place stays empty
      Place(irr::s32(i), image, wallLength);
      image->drop();
      if (irr::s32(i) >= kLastIndex)
        break;
    }
  }
  if (cache)
    cache->Trim();
  return wallLength;
}

void CWallManager::Clear()
{
  irr::video::IVideoDriver* driver = CWallDevice::GetInstance()->GetVideoDriver();
  for (irr::u32 i = 0; i < m_arrNodes.size(); ++i)
    if (m_arrNodes[i])
      m_arrNodes[i]->remove();
  for (irr::u32 i = 0; i < m_arrTextures.size(); ++i)
    if (m_arrTextures[i] && driver)
      driver->removeTexture(m_arrTextures[i]);
  m_arrNodes.clear();
  m_arrTextures.clear();
  delete m_pSpider;
  m_pSpider = nullptr;
}

irr::core::array<irr::scene::ISceneNode*>* CWallManager::GetNodes() { return &m_arrNodes; }

}  // namespace era::wall
