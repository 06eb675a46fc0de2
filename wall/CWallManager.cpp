#include "wall/CWallManager.h"

#include "wall/CLocalImageItem.h"
#include "wall/CWallBuilder.h"
#include "wall/CLocalImageSpider.h"
#include "wall/CWallImageCache.h"
#include "wall/IrrPtr.h"
#include "wall/WallImage.h"

#include <irrlicht/irrlicht.h>

#include <algorithm>
#include <cmath>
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

// What the copy of a decoded picture needs once the picture is shown.
struct CopyJob {
    irr::u32 index = 0;
    bool ok = false;  // the picture was made
    bool keyed = false;  // key names its disk cache entry
    bool fromCache = false;  // it came from the disk cache
    bool wantCopy = false;  // the wall keeps copies (texture budget)
    CWallImageCache::Key key;
    std::shared_ptr<CWallImageCache> cache;
    StoredPicture stored;  // the cache's copy when it came from there
    FittedPicture fitted;  // the fitted pixels, while an encoding waits

    // Only reduced pictures go into the cache: an enlarged one decodes faster
    // than its copy can be read back.
    bool Stores(const FittedPicture& f) const
    {
        return ok && keyed && !fromCache && f.sourcePixels > std::uint64_t(f.width) * f.height;
    }
    bool NeedsEncoding() const { return ok && !fromCache; }
};

// The smaller levels of a finished wall image, made here so that the render
// thread only hands them to the driver.
void AddMipChain(CWallBuilder::Result& r)
{
    if (r.ok && r.pixels && r.info.width > 0 && r.info.height > 0) {
        AppendMipChain(r.pixels.get(), r.info.width, r.info.height);
        r.mipChain = true;
    }
}

// Pictures whose copy may wait for the rest of the album at once.
constexpr unsigned kMaxDeferredCopies = 32;

// Encodes and stores the copy of a picture made from fitted.
CWallBuilder::Result MakeCopy(CopyJob& job, const FittedPicture& fitted, CWallBuilder& builder, unsigned generation)
{
    CWallBuilder::Result c;
    c.kind = CWallBuilder::Result::Copy;
    c.index = job.index;
    try {
        StoredPicture& stored = job.stored;
        const bool store = job.Stores(fitted);
        if (job.NeedsEncoding() && (store || job.wantCopy) && builder.IsCurrent(generation)
            && !EncodeFitted(fitted, stored))
            stored = StoredPicture();
        bool onDisk = job.ok && job.fromCache;
        if (store && stored.format != StoredPicture::None)
            onDisk = job.cache->Store(job.key, stored);
        // A copy on disk is read back from there; only the others stay in
        // memory.
        c.ok = job.ok && job.wantCopy && (onDisk || stored.format != StoredPicture::None);
        c.cached = c.ok && onDisk;
        if (c.ok && !onDisk)
            c.copy = std::make_shared<const StoredPicture>(std::move(stored));
    } catch (...) {
        c.ok = false;
    }
    return c;
}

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

CWallManager::CWallManager(irr::IrrlichtDevice* device) : m_pDevice(device), m_builder(std::make_unique<CWallBuilder>())
{
}

CWallManager::~CWallManager()
{
    Clear();
    m_builder.reset();  // the workers end before the manager's fields go
}

era::spider::IImageSpider* CWallManager::SetFolder(irr::core::stringc folder)
{
    if (m_pSpider)
        Clear();
    m_pSpider = std::make_unique<era::spider::CLocalImageSpider>(folder, m_pDevice->getFileSystem());
    return m_pSpider.get();
}

irr::core::vector3df CWallManager::SlotPosition(irr::u32 index)
{
    const irr::s32 x = irr::s32(index / 2) * kColumnPitch;
    const irr::s32 y = (index % 2 == 0) ? kRowY : -kRowY;
    return irr::core::vector3df(float(x), float(y), 0.0f);
}

void CWallManager::SetOnPictureReady(std::function<void()> onReady)
{
    m_builder->SetOnResult(std::move(onReady));
}

void CWallManager::SetTextureBudget(irr::u32 textures)
{
    m_nTextureBudget = textures;
}

irr::u32 CWallManager::ResidentTextures() const
{
    return m_nResident;
}

bool CWallManager::IsBuilding() const
{
    return m_bBuilding;
}

bool CWallManager::HasPicturesWaiting() const
{
    return m_builder->HasResults();
}

void CWallManager::WaitForPictures(std::chrono::milliseconds timeout)
{
    m_builder->Wait(timeout);
}

int CWallManager::BeginBuild(float focusX)
{
    if (!m_pSpider)
        return 0;
    m_pSpider->Scan();
    const irr::core::array<IImageItem*> items = m_pSpider->GetItems();
    m_nItems = items.size();
    m_cache = GetImageCache();
    m_nGeneration = m_builder->NewGeneration();
    const irr::u32 candidates = std::min<irr::u32>(m_nItems, irr::u32(kLastIndex) + 1);
    m_slots.assign(candidates, Slot());
    m_nUnresolved = candidates;
    m_nCopiesPending = 0;
    m_nWallLength = 0;
    m_bDone = candidates == 0;
    m_bBuilding = !m_bDone;
    const int expected = candidates ? irr::s32((candidates - 1) / 2) * kColumnPitch : 0;
    if (focusX < 0.0f)
        focusX = float(expected / 2);
    m_fCameraX = m_fTargetX = focusX;

    // A calm placeholder in every place a picture may take. Its id is 0, so
    // a tap never picks it: it is not a picture.
    irr::scene::ISceneManager* smgr = m_pDevice->getSceneManager();
    for (irr::u32 i = 0; i < candidates; ++i) {
        irr::core::vector3df at = SlotPosition(i);
        at.Z = 1.0f;  // just behind the picture's place
        irr::scene::ISceneNode* node =
            smgr->addCubeSceneNode(1.0f, smgr->getRootSceneNode(), 0, at, irr::core::vector3df(0, 0, 0),
                                   irr::core::vector3df(float(kWallImageMaxWidth), float(kWallImageMaxHeight), 0.01f));
        if (node) {
            // No texture: the scene has no lights, so only the emissive colour
            // shows, a dim grey that is calm on the black wall.
            irr::video::SMaterial& material = node->getMaterial(0);
            material.Lighting = true;
            material.AmbientColor = irr::video::SColor(255, 0, 0, 0);
            material.DiffuseColor = irr::video::SColor(255, 0, 0, 0);
            material.EmissiveColor = irr::video::SColor(255, 40, 40, 40);
        }
        m_slots[i].placeholder = node;
    }

    // Nearest the focus first; the same distance in index order.
    std::vector<irr::u32> order(candidates);
    for (irr::u32 i = 0; i < candidates; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [focusX](irr::u32 a, irr::u32 b) {
        return std::fabs(SlotPosition(a).X - focusX) < std::fabs(SlotPosition(b).X - focusX);
    });
    // The pictures first in the order are the ones that get a texture.
    for (irr::u32 k = 0; k < order.size(); ++k)
        StartPicture(order[k], m_nTextureBudget == 0 || k < m_nTextureBudget);
    return expected;
}

void CWallManager::StartPicture(irr::u32 index, bool needTexture)
{
    IImageItem* item = m_pSpider ? m_pSpider->GetItems()[index] : nullptr;
    auto* local = dynamic_cast<CLocalImageItem*>(item);
    if (!local) {
        // Only files of the folder are decoded in the background.
        m_builder->Post(m_nGeneration, [index](CWallBuilder& b, unsigned generation) {
            CWallBuilder::Result r;
            r.index = index;
            b.Emit(generation, std::move(r));
        });
        return;
    }
    // The workers get the path spelled out and never touch the item.
    const PictureSource source = local->Source();
    m_slots[index].source = source;
    const std::shared_ptr<CWallImageCache> cache = m_cache;
    const bool wantCopy = m_nTextureBudget > 0;
    // A copy result follows the picture whenever a copy may be kept or
    // stored, so that the build ends only when the cache holds its entries.
    const bool emitCopy = wantCopy || (cache && !source.path.empty() && source.path[0] == '/');
    const bool needPixels = needTexture || !wantCopy;
    m_builder->Post(m_nGeneration, [engine = m_pDevice, index, source, cache, wantCopy, emitCopy, needTexture,
                                    needPixels](CWallBuilder& b, unsigned generation) {
        thread_local FittedPicture fitted;
        // A picture of a wall that was left is not worth finishing.
        const StopCheck stop = [&b, generation] { return !b.IsCurrent(generation); };
        auto job = std::make_shared<CopyJob>();
        job->index = index;
        job->cache = cache;
        job->wantCopy = wantCopy;
        CWallBuilder::Result r;
        r.index = index;
        try {
            job->keyed =
                cache && !source.path.empty() && source.path[0] == '/' && CWallImageCache::KeyOf(source.path, job->key);
            bool missed = false;
            if (!needPixels && job->keyed) {
                if (cache->Load(job->key, job->stored)) {
                    // Far from the camera under a texture budget: the copy on disk is
                    // all the wall needs until the camera comes near; nothing is
                    // decoded now.
                    job->fromCache = true;
                    r.ok = true;
                    r.info.width = job->stored.width + 2 * kWallBorder;
                    r.info.height = job->stored.height + 2 * kWallBorder;
                    r.info.aspect = job->stored.aspect;
                } else {
                    missed = true;
                }
            }
            if (!job->fromCache) {
                r.pixels = b.TakeBuffer();
                const bool tryCache = job->keyed && !missed;
                r.ok = MakeWallPixels(engine, source, tryCache ? cache.get() : nullptr, tryCache ? &job->key : nullptr,
                                      fitted, r.pixels.get(), r.info, &job->stored, job->fromCache, stop);
                AddMipChain(r);
            }
        } catch (...) {
            r.ok = false;
        }
        job->ok = r.ok;
        b.Emit(generation, std::move(r));  // shown first; the copy is made after
        if (!emitCopy)
            return;
        // A picture that got a texture needs its copy only once it leaves the
        // camera's side, so encoding it waits until the album's other
        // pictures are decoded (a few dozen at most, each holding its fitted
        // pixels meanwhile). A picture shown from its copy alone gets the copy
        // now.
        if (needTexture && job->NeedsEncoding()) {
            if (std::shared_ptr<void> place = b.ReserveDeferred(kMaxDeferredCopies)) {
                job->fitted = std::move(fitted);
                b.Post(generation, [job, place](CWallBuilder& later, unsigned g) {
                    later.Emit(g, MakeCopy(*job, job->fitted, later, g));
                });
                return;
            }
        }
        b.Emit(generation, MakeCopy(*job, fitted, b, generation));
    });
    if (emitCopy)
        ++m_nCopiesPending;
}

irr::video::ITexture* CWallManager::MakeTexture(irr::u32* pixels, irr::u32 width, irr::u32 height, bool mipChain)
{
    irr::video::IVideoDriver* driver = m_pDevice->getVideoDriver();
    // The engine image only borrows the buffer; the texture keeps its own copy.
    const auto image = IrrPtr<irr::video::IImage>::Adopt(driver->createImageFromData(
        irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(width, height), pixels, true, false));
    if (!image)
        return nullptr;
    // Textures need a name; each wall texture gets its own so that the
    // driver's cache can tell them apart.
    irr::core::stringc name = "#wall/";
    name += g_textureSerial.fetch_add(1);
    // The driver takes the smaller levels as they are when the texture keeps
    // the image's size and pixel format; otherwise (no odd sizes, 16-bit
    // textures) it makes its own. The engine hands the driver the smaller
    // levels first, and Mesa then sizes the texture from the first of them:
    // an odd side would come out one short and the levels lost, so such
    // pictures get the driver's own levels too.
    const bool asTheyAre = width % 2 == 0 && height % 2 == 0 && driver->queryFeature(irr::video::EVDF_TEXTURE_NPOT)
                           && !driver->getTextureCreationFlag(irr::video::ETCF_ALWAYS_16_BIT)
                           && !driver->getTextureCreationFlag(irr::video::ETCF_OPTIMIZED_FOR_SPEED)
                           && !driver->getTextureCreationFlag(irr::video::ETCF_NO_ALPHA_CHANNEL);
    void* levels = mipChain && asTheyAre ? pixels + std::size_t(width) * height : nullptr;
    irr::video::ITexture* texture = driver->addTexture(name.c_str(), image.get(), levels);
    if (texture)
        ++m_nResident;
    return texture;
}

irr::u32 CWallManager::ArrayPosition(irr::u32 index) const
{
    irr::u32 position = 0;
    for (irr::u32 i = 0; i < index && i < m_slots.size(); ++i)
        if (m_slots[i].node)
            ++position;
    return position;
}

bool CWallManager::Wanted(irr::u32 index) const
{
    if (m_nTextureBudget == 0)
        return true;
    auto distance = [this](irr::u32 i) {
        const float x = SlotPosition(i).X;
        return std::min(std::fabs(x - m_fCameraX), std::fabs(x - m_fTargetX));
    };
    // Wanted when fewer than the budget of the other placed pictures are nearer.
    const float d = distance(index);
    irr::u32 nearer = 0;
    for (irr::u32 i = 0; i < m_slots.size(); ++i)
        if (i != index && m_slots[i].node && (distance(i) < d || (distance(i) == d && i < index)))
            if (++nearer >= m_nTextureBudget)
                return false;
    return true;
}

void CWallManager::Place(irr::u32 index, irr::u32* pixels, irr::u32 width, irr::u32 height, double aspect,
                         bool mipChain)
{
    Slot& slot = m_slots[index];
    irr::scene::ISceneManager* smgr = m_pDevice->getSceneManager();
    irr::scene::ISceneNode* node =
        smgr->addCubeSceneNode(1.0f, smgr->getRootSceneNode(), -1, SlotPosition(index), irr::core::vector3df(0, 0, 0),
                               irr::core::vector3df(float(width), float(height), 0.01f));
    // A picture far from the camera under a texture budget waits for its copy
    // and gets its texture when the camera comes near.
    slot.node = node;
    irr::video::ITexture* texture = pixels && Wanted(index) ? MakeTexture(pixels, width, height, mipChain) : nullptr;
    if (node) {
        node->setMaterialTexture(0, texture);
        node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
        node->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
        node->setVisible(texture != nullptr || m_nTextureBudget == 0);
    }
    slot.texture = texture;
    const irr::u32 position = ArrayPosition(index);
    m_arrNodes.insert(node, position);
    m_arrTextures.insert(texture, position);
    if (m_pSpider)
        if (auto* local = dynamic_cast<CLocalImageItem*>(m_pSpider->GetItems()[index]))
            local->SetAspect(float(aspect));
    m_nWallLength = std::max(m_nWallLength, irr::s32(SlotPosition(index).X));
}

void CWallManager::Resolved(irr::u32 index, bool placed)
{
    Slot& slot = m_slots[index];
    if (slot.resolved)
        return;
    slot.resolved = true;
    if (slot.placeholder) {
        slot.placeholder->remove();
        slot.placeholder = nullptr;
    }
    if (m_nUnresolved > 0)
        --m_nUnresolved;
    if (m_nUnresolved > 0 || m_bDone)
        return;
    // Every place up to the last one is settled. One more picture is taken
    // only while none from index 300 on has been placed.
    const irr::u32 last = irr::u32(m_slots.size()) - 1;
    if (last >= irr::u32(kLastIndex) && !m_slots[last].node && last + 1 < m_nItems) {
        m_slots.emplace_back();
        ++m_nUnresolved;
        StartPicture(last + 1, true);
        return;
    }
    (void)placed;
    m_bDone = true;
}

bool CWallManager::Pump(float cameraX, float targetX, std::chrono::milliseconds budget)
{
    m_fCameraX = cameraX;
    m_fTargetX = targetX;
    bool changed = false;
    const auto until = std::chrono::steady_clock::now() + budget;
    CWallBuilder::Result r;
    while (m_builder->Take(r)) {
        if (r.index < m_slots.size()) {
            Slot& slot = m_slots[r.index];
            switch (r.kind) {
            case CWallBuilder::Result::Picture:
                if (!slot.resolved) {
                    if (r.ok)
                        Place(r.index, r.pixels.get(), r.info.width, r.info.height, r.info.aspect, r.mipChain);
                    Resolved(r.index, r.ok);
                    changed = true;
                }
                break;
            case CWallBuilder::Result::Copy:
                if (m_nCopiesPending > 0)
                    --m_nCopiesPending;
                if (r.ok) {
                    slot.copy = r.copy;
                    slot.cached = r.cached;
                }
                break;
            case CWallBuilder::Result::Restored:
                slot.restoring = false;
                if (r.ok && slot.node && !slot.texture && Wanted(r.index)) {
                    slot.texture = MakeTexture(r.pixels.get(), r.info.width, r.info.height, r.mipChain);
                    slot.node->setMaterialTexture(0, slot.texture);
                    slot.node->setVisible(slot.texture != nullptr);
                    m_arrTextures[ArrayPosition(r.index)] = slot.texture;
                    changed = true;
                }
                break;
            }
        }
        m_builder->GiveBuffer(std::move(r.pixels));
        r = CWallBuilder::Result();
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    if (m_bBuilding && m_bDone && m_nCopiesPending == 0) {
        m_bBuilding = false;
        if (m_cache) {
            // The folder trim reads the whole cache folder: a worker does it.
            std::shared_ptr<CWallImageCache> cache = m_cache;
            m_builder->Post(m_nGeneration, [cache](CWallBuilder&, unsigned) { cache->Trim(); });
        }
    }
    KeepTexturesNear();
    return changed;
}

void CWallManager::KeepTexturesNear()
{
    if (m_nTextureBudget == 0)
        return;
    irr::video::IVideoDriver* driver = m_pDevice->getVideoDriver();
    for (irr::u32 i = 0; i < m_slots.size(); ++i) {
        Slot& slot = m_slots[i];
        if (!slot.node)
            continue;
        const bool wanted = Wanted(i);
        const bool restorable = slot.copy || slot.cached;
        if (!wanted && slot.texture && restorable) {
            // Far from the camera: out of sight, the compact copy will do.
            slot.node->setMaterialTexture(0, nullptr);
            slot.node->setVisible(false);
            driver->removeTexture(slot.texture);
            slot.texture = nullptr;
            m_arrTextures[ArrayPosition(i)] = nullptr;
            --m_nResident;
        } else if (wanted && !slot.texture && restorable && !slot.restoring) {
            slot.restoring = true;
            const std::shared_ptr<const StoredPicture> copy = slot.copy;
            const PictureSource source = slot.source;
            const std::shared_ptr<CWallImageCache> cache = slot.cached ? m_cache : nullptr;
            m_builder->Post(
                m_nGeneration,
                [engine = m_pDevice, i, copy, source, cache](CWallBuilder& b, unsigned generation) {
                    thread_local FittedPicture fitted;
                    CWallBuilder::Result r;
                    r.kind = CWallBuilder::Result::Restored;
                    r.index = i;
                    r.pixels = b.TakeBuffer();
                    if (copy) {
                        r.ok = DecodeStored(*copy, fitted) && ComposeWallImage(fitted, r.pixels.get(), r.info);
                    } else {
                        // From the disk cache; should the entry be gone, from the file.
                        CWallImageCache::Key key;
                        const bool keyed = cache && CWallImageCache::KeyOf(source.path, key);
                        bool fromCache = false;
                        r.ok = MakeWallPixels(engine, source, keyed ? cache.get() : nullptr, keyed ? &key : nullptr,
                                              fitted, r.pixels.get(), r.info, nullptr, fromCache,
                                              [&b, generation] { return !b.IsCurrent(generation); });
                    }
                    AddMipChain(r);
                    b.Emit(generation, std::move(r));
                },
                true);
        }
    }
}

int CWallManager::Build()
{
    if (!m_pSpider)
        return 0;
    BeginBuild(0.0f);  // in index order
    while (IsBuilding()) {
        m_builder->Wait(std::chrono::milliseconds(100));
        Pump(m_fCameraX, m_fTargetX, std::chrono::hours(1));
    }
    if (m_cache)
        m_cache->Trim();
    return m_nWallLength;
}

void CWallManager::Clear()
{
    // Work for the old wall is dropped; a picture being decoded is thrown
    // away when it is done.
    m_nGeneration = m_builder->NewGeneration();
    irr::video::IVideoDriver* driver = m_pDevice->getVideoDriver();
    for (Slot& slot : m_slots)
        if (slot.placeholder)
            slot.placeholder->remove();
    m_slots.clear();
    for (irr::u32 i = 0; i < m_arrNodes.size(); ++i)
        if (m_arrNodes[i])
            m_arrNodes[i]->remove();
    for (irr::u32 i = 0; i < m_arrTextures.size(); ++i)
        if (m_arrTextures[i] && driver)
            driver->removeTexture(m_arrTextures[i]);
    m_arrNodes.clear();
    m_arrTextures.clear();
    m_nResident = 0;
    m_nUnresolved = 0;
    m_nCopiesPending = 0;
    m_nWallLength = 0;
    m_bBuilding = false;
    m_bDone = true;
    m_cache.reset();
    m_pSpider.reset();
}

irr::core::array<irr::scene::ISceneNode*>* CWallManager::GetNodes()
{
    return &m_arrNodes;
}

}  // namespace era::wall
