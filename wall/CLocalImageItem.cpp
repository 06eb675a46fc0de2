#include "wall/CLocalImageItem.h"

#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/WallImage.h"

namespace era::wall {

CLocalImageItem::CLocalImageItem(irr::core::stringc name) : m_strName(name), m_strFileName(name) {}

CLocalImageItem::~CLocalImageItem() = default;

bool CLocalImageItem::IsAvailable() { return true; }

bool CLocalImageItem::IsReady() { return true; }

float CLocalImageItem::GetAspect() { return IsReady() ? m_fAspect : 0.0f; }

void CLocalImageItem::NormaliseName()
{
  const irr::u32 n = m_strName.size();
  if (n >= 4 && m_strName.subString(n - 4, 4) == ".JPG") {
    irr::core::stringc lower = m_strName.subString(0, n - 3);
    lower += "jpg";
    m_strName = lower;
  }
}

std::string CLocalImageItem::PathIn(const std::string& directory) const
{
  std::string path = directory;
  if (!path.empty() && path.back() != '/')
    path += '/';
  path += m_strFileName.c_str();
  return path;
}

irr::video::IImage* CLocalImageItem::LoadImage()
{
  CWallDevice* wall = CWallDevice::GetInstance();
  NormaliseName();
  irr::video::IImage* image = DecodePictureFile(PathIn({}), m_strName.c_str(), wall->GetVideoDriver(),
                                                wall->GetFileSystem());
  if (image) {
    const auto dim = image->getDimension();
    m_fAspect = float(double(dim.Height) / double(dim.Width));
  }
  return image;
}

bool CLocalImageItem::CreateWallPixels(const std::string& directory, CWallImageCache* cache, irr::u32* target,
                                       WallImageInfo& info)
{
  CWallDevice* wall = CWallDevice::GetInstance();
  NormaliseName();
  const std::string path = PathIn(directory);
  CWallImageCache::Key key;
  const bool keyed = cache && !path.empty() && path[0] == '/' && CWallImageCache::KeyOf(path, key);
  if (keyed && cache->Load(key, target, kWallImageMaxPixels, info)) {
    m_fAspect = float(info.aspect);
    return true;
  }
  // The fitted picture's buffer is reused from picture to picture on the
  // same thread.
  thread_local FittedPicture fitted;
  if (!FitPictureFile(path, m_strName.c_str(), wall->GetVideoDriver(), wall->GetFileSystem(), fitted) ||
      !ComposeWallImage(fitted, target, info))
    return false;
  m_fAspect = float(info.aspect);
  // Only reduced pictures are worth keeping: an enlarged one decodes faster
  // than its finished copy can be read back.
  if (keyed && fitted.sourcePixels > std::uint64_t(fitted.width) * fitted.height)
    cache->Store(key, target, info);
  return true;
}

irr::video::IImage* CLocalImageItem::CreateWallImage()
{
  CWallDevice* wall = CWallDevice::GetInstance();
  NormaliseName();
  FittedPicture fitted;
  if (!FitPictureFile(PathIn({}), m_strName.c_str(), wall->GetVideoDriver(), wall->GetFileSystem(), fitted))
    return nullptr;
  m_fAspect = float(fitted.aspect);
  return CreateBorderedWallImage(wall->GetVideoDriver(), fitted);
}

}  // namespace era::wall
