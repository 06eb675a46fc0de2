/*
 * Turns a picture file in a local folder into wall pixels, using the cache when the file can be
 * keyed. CreateWallPixels asks Source for the path and name, has MakeWallPixels fill the target,
 * then records the aspect and may store a reduced copy. The name is held twice: one copy is
 * normalised, the other keeps its original spelling for opening the file.
 */
#include "wall/CLocalImageItem.h"

#include "wall/CWallBuilder.h"
#include "wall/CWallImageCache.h"
#include "wall/WallImage.h"

namespace era::wall {

CLocalImageItem::CLocalImageItem(std::string folder, irr::core::stringc name)
    : m_strFolder(std::move(folder)), m_strName(name), m_strFileName(name)
{
}

CLocalImageItem::~CLocalImageItem() = default;

bool CLocalImageItem::IsAvailable()
{
    return true;
}

bool CLocalImageItem::IsReady()
{
    return true;
}

float CLocalImageItem::GetAspect()
{
    return IsReady() ? m_fAspect : 0.0f;
}

void CLocalImageItem::NormaliseName()
{
    // The length check comes first because n is unsigned and n - 4 would wrap. "A.JPG" (n = 5)
    // keeps "A." and becomes "A.jpg"; "A.Jpg" stays as it is.
    const irr::u32 n = m_strName.size();
    if (n >= 4 && m_strName.subString(n - 4, 4) == ".JPG") {
        irr::core::stringc lower = m_strName.subString(0, n - 3);
        lower += "jpg";
        m_strName = lower;
    }
}

std::string CLocalImageItem::Path() const
{
    std::string path = m_strFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    // Uses the untouched spelling, as a case-sensitive disk would not find "A.JPG" under "A.jpg".
    path += m_strFileName.c_str();
    return path;
}

bool CLocalImageItem::CreateWallPixels(irr::IrrlichtDevice* engine, CWallImageCache* cache, irr::u32* target,
                                       WallImageInfo& info)
{
    const PictureSource source = Source();
    CWallImageCache::Key key;
    // Only absolute paths are keyed; key is meaningful only when this is true, so cache and key
    // are passed on together or both as null.
    const bool keyed =
        cache && !source.path.empty() && source.path[0] == '/' && CWallImageCache::KeyOf(source.path, key);
    // The fitted picture's buffer is reused from picture to picture on the
    // same thread.
    thread_local FittedPicture fitted;
    bool fromCache = false;
    if (!MakeWallPixels(engine, source, keyed ? cache : nullptr, keyed ? &key : nullptr, fitted, target, info, nullptr,
                        fromCache))
        return false;
    m_fAspect = float(info.aspect);
    // Only reduced pictures are worth keeping: an enlarged one decodes faster
    // than its copy can be read back.
    StoredPicture copy;
    // A 4000x3000 source fitted to 800x600 (12,000,000 against 480,000 pixels) is stored. A failed
    // encoding only skips the store.
    if (keyed && !fromCache && fitted.sourcePixels > std::uint64_t(fitted.width) * fitted.height
        && EncodeFitted(fitted, copy))
        cache->Store(key, copy);
    return true;
}

PictureSource CLocalImageItem::Source()
{
    NormaliseName();
    return PictureSource{Path(), m_strName.c_str()};
}

}  // namespace era::wall
