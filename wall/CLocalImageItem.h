#pragma once

#include "wall/IImageItem.h"

#include <irrlicht/irrString.h>

#include <string>

namespace era::wall {

class CWallImageCache;
struct PictureSource;
struct WallImageInfo;

// A picture file: its folder (absolute) and its name there.
class CLocalImageItem final : public IImageItem {
public:
    CLocalImageItem(std::string folder, irr::core::stringc name);
    ~CLocalImageItem() override;

    bool IsAvailable() override;
    bool IsReady() override;
    float GetAspect() override;
    // Decodes the picture, fits it into 960 x 720 and adds the 7-pixel soft
    // border. Null when the file cannot be decoded or is refused (damaged,
    // empty, or larger than the size limit).
    irr::video::IImage* CreateWallImage() override;
    // The picture as the engine decodes it. A name ending in ".JPG" is changed
    // to end in ".jpg" for good; the file is still opened under the name it has
    // on disk, so this works on case-sensitive file systems too.
    irr::video::IImage* LoadImage() override;

    // The stored name (after any ".JPG" rewrite) and the name on disk.
    const irr::core::stringc& GetName() const { return m_strName; }
    const irr::core::stringc& GetFileName() const { return m_strFileName; }

    // The finished wall image (picture and border, 0xAARRGGBB rows without
    // padding) written into target, which has room for kWallImageMaxPixels
    // pixels, for the wall manager's parallel build: safe to call on a worker
    // thread. With a cache (may be null) and an absolute path, a cached image
    // is read back instead of decoding, and a newly made one is stored.
    bool CreateWallPixels(CWallImageCache* cache, irr::u32* target, WallImageInfo& info);

    // The file's path and the name its decoder sees, after the ending rule;
    // for work on other threads, which must not touch the item.
    PictureSource Source();
    // Set from a finished wall image made elsewhere.
    void SetAspect(float aspect) { m_fAspect = aspect; }

private:
    void NormaliseName();
    std::string Path() const;

    std::string m_strFolder;  // in the file system's bytes
    irr::core::stringc m_strName;
    float m_fAspect = 0.0f;
    irr::core::stringc m_strFileName;  // as listed on disk; never rewritten
};

}  // namespace era::wall
