#pragma once

#include "wall/CWallBuilder.h"

#include <irrlicht/IFileSystem.h>
#include <irrlicht/ISceneNode.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/irrArray.h>
#include <irrlicht/irrString.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace era::spider {
class IImageSpider;
}

namespace era::wall {

class CWallBuilder;
class CWallImageCache;
struct StoredPicture;

// The picture wall of one folder: one thin textured box per picture on a grid
// of two rows (y = +550 and -550) and columns 1200 apart along x, in the
// plane z = 0. Owns the folder's spider, and the boxes' nodes and textures
// until Clear.
//
// A build is progressive: BeginBuild scans the folder, puts a calm
// placeholder where each picture may go and hands the decoding to background
// workers at low priority, nearest the camera first; Pump, called by the
// render thread between frames, puts each finished picture in its place. The
// final wall is the same as a one-pass build's: picture i in column i div 2,
// pictures that do not decode leave their place empty, at most 301 placed.
// Build does all of it in one call.
//
// Textures can be bounded (SetTextureBudget): then only the pictures nearest
// the camera keep a texture; the others keep a compact copy (a JPEG of a few
// hundred kilobytes) from which their texture is made again when the camera
// comes near.
//
// Threads: the manager takes no lock; the caller serialises it with the
// frames (the wall lock). Textures are made on the calling thread, which must
// own the video driver (with OpenGL, the thread on which the context is
// current: the render thread).
class CWallManager {
public:
    static constexpr irr::s32 kColumnPitch = 1200;
    static constexpr irr::s32 kRowY = 550;
    static constexpr irr::s32 kLastIndex = 300;  // at most 301 pictures
    // Textures the kiosk keeps: the columns in view at the farthest zoom of a
    // full-screen wall and a few on each side.
    static constexpr irr::u32 kKioskTextureBudget = 28;
    // BeginBuild's focus for the middle of the new wall (where the camera goes).
    static constexpr float kFocusMiddle = -1.0f;

    // Builds its walls with `device` (not owned), which outlives the manager.
    explicit CWallManager(irr::IrrlichtDevice* device);
    virtual ~CWallManager();

    // Clears the current wall (dropping the work of a build in progress), then
    // makes a spider for the folder. Returns the spider (owned here).
    era::spider::IImageSpider* SetFolder(irr::core::stringc folder);
    // Scans the folder and places its pictures; returns the wall length (the x
    // of the last picture placed, 0 when none). Pictures that do not decode
    // leave their place empty. Requires SetFolder.
    int Build();

    // Scans the folder, puts the placeholders and starts the decoding, the
    // pictures nearest focusX (kFocusMiddle: the wall's middle) first. Returns the wall length the wall will have
    // if every picture decodes (GetWallLength gives the final one when
    // IsBuilding turns false).
    int BeginBuild(float focusX);
    // Places the pictures finished since the last call, for about budget (at
    // least one picture when any is ready), and keeps the textures of the
    // pictures nearest cameraX and targetX within the texture budget. True
    // when the scene changed.
    bool Pump(float cameraX, float targetX, std::chrono::milliseconds budget);
    // Whether finished pictures wait for Pump (its budget ran out).
    bool HasPicturesWaiting() const;
    // Waits up to timeout until a picture is ready for Pump or no work is left.
    void WaitForPictures(std::chrono::milliseconds timeout);
    // True from BeginBuild until every picture is placed or known not to
    // decode (and their copies are stored).
    bool IsBuilding() const;
    // True once every picture is placed or known not to decode (their copies
    // may still be in the making).
    bool ArePicturesPlaced() const { return m_bDone; }
    // The x of the last picture placed (0 when none).
    int GetWallLength() const { return m_nWallLength; }
    // Called on a worker whenever a picture is ready for Pump (to wake the
    // render thread); it must not call into the manager.
    void SetOnPictureReady(std::function<void()> onReady);
    // At most this many pictures keep a texture (0: every one does).
    void SetTextureBudget(irr::u32 textures);
    // Pictures whose texture exists now.
    irr::u32 ResidentTextures() const;

    // Removes every node and texture of the wall and deletes the spider.
    void Clear();
    irr::core::array<irr::scene::ISceneNode*>* GetNodes();
    // The texture of each placed picture, same index as its node; null for a
    // picture whose texture was let go under the budget.
    const irr::core::array<irr::video::ITexture*>& GetTextures() const { return m_arrTextures; }

    // The disk cache of fitted pictures shared by every wall manager; by
    // default in CWallImageCache::DefaultDirectory. Pass null to build without
    // a cache.
    static void SetImageCache(std::shared_ptr<CWallImageCache> cache);
    static std::shared_ptr<CWallImageCache> GetImageCache();

private:
    struct Slot {
        irr::scene::ISceneNode* placeholder = nullptr;
        irr::scene::ISceneNode* node = nullptr;  // the picture, once placed
        irr::video::ITexture* texture = nullptr;
        std::shared_ptr<const StoredPicture> copy;  // when it is not in the disk cache
        bool cached = false;  // its copy is in the disk cache
        PictureSource source;
        bool resolved = false;  // placed, or known not to decode
        bool restoring = false;
    };

    // needTexture: the picture is among the first to get a texture.
    void StartPicture(irr::u32 index, bool needTexture);
    // pixels may be null: the picture then waits for its copy (texture budget).
    // mipChain: the image's smaller levels follow it in pixels.
    void Place(irr::u32 index, irr::u32* pixels, irr::u32 width, irr::u32 height, double aspect, bool mipChain);
    irr::video::ITexture* MakeTexture(irr::u32* pixels, irr::u32 width, irr::u32 height, bool mipChain);
    void Resolved(irr::u32 index, bool placed);
    bool Wanted(irr::u32 index) const;
    void KeepTexturesNear();
    irr::u32 ArrayPosition(irr::u32 index) const;
    static irr::core::vector3df SlotPosition(irr::u32 index);

    std::unique_ptr<era::spider::IImageSpider> m_pSpider;
    irr::core::array<irr::scene::ISceneNode*> m_arrNodes;
    irr::core::array<irr::video::ITexture*> m_arrTextures;
    irr::IrrlichtDevice* m_pDevice;  // not owned

    std::unique_ptr<CWallBuilder> m_builder;
    std::shared_ptr<CWallImageCache> m_cache;  // of the build in progress
    unsigned m_nGeneration = 0;
    std::vector<Slot> m_slots;
    irr::u32 m_nUnresolved = 0;
    irr::u32 m_nItems = 0;
    irr::u32 m_nCopiesPending = 0;  // placed pictures whose copy is still being made
    float m_fCameraX = 0;
    float m_fTargetX = 0;
    irr::u32 m_nTextureBudget = 0;
    irr::u32 m_nResident = 0;
    int m_nWallLength = 0;
    bool m_bBuilding = false;
    bool m_bDone = false;  // every slot resolved, the stop rule applied
};

}  // namespace era::wall
