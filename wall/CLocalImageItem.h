#pragma once

#include "wall/IImageItem.h"

#include <irrlicht/irrString.h>

#include <string>

namespace irr {
class IrrlichtDevice;
}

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

    // The stored name (after any ".JPG" rewrite) and the name on disk.
    const irr::core::stringc& GetName() const { return m_strName; }
    const irr::core::stringc& GetFileName() const { return m_strFileName; }

    // The finished wall image (the picture fitted into 960 x 720 and the
    // 7-pixel soft border, 0xAARRGGBB rows without padding) written into
    // target, which has room for kWallImageMaxPixels pixels: the wall's one
    // way of making its images, safe to call on a worker thread. False when
    // the file cannot be decoded or is refused (damaged, empty, or larger
    // than the size limit). With a cache (may be null) and an absolute path,
    // a cached image is read back instead of decoding, and a newly made one
    // is stored.
    bool CreateWallPixels(irr::IrrlichtDevice* engine, CWallImageCache* cache, irr::u32* target, WallImageInfo& info);

    // The file's path and the name its decoder sees: a name ending in ".JPG"
    // is changed to end in ".jpg" for good, while the file is still opened
    // under the name it has on disk (case-sensitive file systems). For work
    // on other threads, which must not touch the item.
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
