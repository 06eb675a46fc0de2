#pragma once

#include <irrlicht/ISceneNode.h>
#include <irrlicht/ITexture.h>
#include <irrlicht/IFileSystem.h>
#include <irrlicht/irrArray.h>
#include <irrlicht/irrString.h>

#include <memory>

namespace era::spider {
class IImageSpider;
}

namespace era::wall {

class CWallImageCache;

// The picture wall of one folder: one thin textured box per picture on a grid
// of two rows (y = +550 and -550) and columns 1200 apart along x, in the
// plane z = 0. Owns the folder's spider, and the boxes' nodes and textures
// until Clear.
//
// Threads: the manager takes no lock; the caller serialises it with the
// frames (the wall lock). Build creates textures and must run on the thread
// that owns the video driver: with OpenGL, the thread on which the context
// is current (the render thread), so a folder switch is handed to the render
// thread, which calls SetFolder and Build between two frames. Decoding and
// fitting, or reading cached wall images, inside Build use every core; only
// the textures and nodes are made on the calling thread.
class CWallManager {
public:
  static constexpr irr::s32 kColumnPitch = 1200;
  static constexpr irr::s32 kRowY = 550;
  static constexpr irr::s32 kLastIndex = 300;  // at most 301 pictures

  // The engine device must exist (CWallDevice).
  CWallManager();
  virtual ~CWallManager();

  // Clears the current wall, then makes a spider for the folder, which makes
  // the folder the current directory. Returns the spider (owned here).
  era::spider::IImageSpider* SetFolder(irr::core::stringc folder);
  // Scans the folder and places its pictures; returns the wall length (the x
  // of the last picture placed, 0 when none). Pictures that do not decode
  // leave their place empty. Requires SetFolder.
  int Build();
  // Removes every node and texture of the wall and deletes the spider.
  void Clear();
  irr::core::array<irr::scene::ISceneNode*>* GetNodes();
  const irr::core::array<irr::video::ITexture*>& GetTextures() const { return m_arrTextures; }

  // The disk cache of finished wall images shared by every wall manager; by
  // default in CWallImageCache::DefaultDirectory. Pass null to build without
  // a cache.
  static void SetImageCache(std::shared_ptr<CWallImageCache> cache);
  static std::shared_ptr<CWallImageCache> GetImageCache();

private:
  void Place(irr::s32 index, irr::video::IImage* image, int& wallLength);

  era::spider::IImageSpider* m_pSpider = nullptr;  // owned
  irr::core::array<irr::scene::ISceneNode*> m_arrNodes;
  irr::core::array<irr::video::ITexture*> m_arrTextures;
  irr::io::IFileSystem* m_pFileSystem;  // not owned
};

}  // namespace era::wall
