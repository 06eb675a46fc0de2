#include "wall/CWallDevice.h"
#include "platform/log/Log.h"

#include "wall/WallImage.h"

#include <irrlicht/irrlicht.h>

#include <GL/glx.h>

#include <memory>
#include <mutex>

namespace era::wall {

namespace {
std::mutex g_instanceMutex;                   // guards g_instance
std::unique_ptr<CWallDevice> g_instance;
irr::IrrlichtDevice* g_device = nullptr;      // the process's wall device

// The OpenGL context taken over from the creating thread.
Display* g_glDisplay = nullptr;
GLXDrawable g_glDrawable = 0;
GLXContext g_glContext = nullptr;
}  // namespace

CWallDevice* CWallDevice::GetInstance()
{
  std::lock_guard lock(g_instanceMutex);
  if (!g_instance)
    g_instance.reset(new CWallDevice());
  return g_instance.get();
}

void CWallDevice::DeleteInstance()
{
  std::lock_guard lock(g_instanceMutex);
  g_instance.reset();
}

irr::IrrlichtDevice* CWallDevice::CreateWithDriver(irr::video::E_DRIVER_TYPE type, unsigned long windowId)
{
  irr::SIrrlichtCreationParameters params;
  params.DriverType = type;
  params.WindowId = reinterpret_cast<void*>(windowId);
  // The host forwards mouse input itself; without this the engine would lay
  // an input window over the wall and take the events.
  params.IgnoreInput = true;
  return irr::createDeviceEx(params);
}

irr::IrrlichtDevice* CWallDevice::CreateDevice(unsigned long windowId)
{
  g_glDisplay = nullptr;
  g_glContext = nullptr;
  g_glDrawable = 0;
  irr::IrrlichtDevice* device = CreateWithDriver(irr::video::EDT_OPENGL, windowId);
  if (device) {
    g_glDisplay = glXGetCurrentDisplay();
    g_glDrawable = glXGetCurrentDrawable();
    g_glContext = glXGetCurrentContext();
  } else {
    qCWarning(lcWall) << "OpenGL is not available: the picture wall falls back to software rendering";
    device = CreateWithDriver(irr::video::EDT_BURNINGSVIDEO, windowId);
    if (!device)
      device = CreateWithDriver(irr::video::EDT_SOFTWARE, windowId);
  }
  if (!device) qCCritical(lcWall) << "no rendering device for the picture wall";
  g_device = device;
  return device;
}

irr::IrrlichtDevice* CWallDevice::CreateNullDevice()
{
  irr::SIrrlichtCreationParameters params;
  params.DriverType = irr::video::EDT_NULL;
  params.LoggingLevel = irr::ELL_ERROR;
  g_device = irr::createDeviceEx(params);
  return g_device;
}

irr::IrrlichtDevice* CWallDevice::GetDevice() { return g_device; }

irr::video::IVideoDriver* CWallDevice::GetVideoDriver()
{
  return g_device ? g_device->getVideoDriver() : nullptr;
}

irr::io::IFileSystem* CWallDevice::GetFileSystem()
{
  return g_device ? g_device->getFileSystem() : nullptr;
}

void CWallDevice::ReleaseRenderContext()
{
  if (g_glDisplay && g_glContext)
    glXMakeContextCurrent(g_glDisplay, None, None, nullptr);
}

bool CWallDevice::AcquireRenderContext()
{
  if (!g_glDisplay || !g_glContext)
    return true;
  return glXMakeContextCurrent(g_glDisplay, g_glDrawable, g_glDrawable, g_glContext) == True;
}

void CWallDevice::CloseDevice()
{
  if (!g_device)
    return;
  g_device->closeDevice();
  g_device->run();
  g_device->drop();
  g_device = nullptr;
  g_glDisplay = nullptr;
  g_glContext = nullptr;
  g_glDrawable = 0;
}

irr::video::IImage* CWallDevice::CreateBorderedImage(irr::video::IImage* source, irr::u32 border,
                                                     irr::video::SColor color)
{
  irr::video::IVideoDriver* driver = GetVideoDriver();
  if (!driver || !source)
    return nullptr;
  const auto dim = source->getDimension();
  FittedPicture fitted;
  fitted.width = dim.Width;
  fitted.height = dim.Height;
  fitted.pixels.resize(size_t(dim.Width) * dim.Height);
  if (!fitted.pixels.empty())
    source->copyToScaling(fitted.pixels.data(), dim.Width, dim.Height, irr::video::ECF_A8R8G8B8,
                          dim.Width * 4);
  const irr::u32 w = dim.Width + 2 * border, h = dim.Height + 2 * border;
  irr::video::IImage* result =
      driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(w, h));
  if (!result)
    return nullptr;
  if (result->getPitch() == w * 4 && w && h) {
    ComposeBordered(fitted.pixels.data(), dim.Width, dim.Height, border, color.color,
                    static_cast<irr::u32*>(result->lock()));
    result->unlock();
  }
  return result;
}

}  // namespace era::wall
