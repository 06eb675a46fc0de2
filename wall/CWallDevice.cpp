#include "wall/CWallDevice.h"
#include "platform/log/Log.h"

#include "wall/IrrPtr.h"

#include "platform/x11/GlxHandOff.h"

#include <irrlicht/irrlicht.h>

#include <memory>
#include <mutex>
#include <vector>

namespace era::wall {

namespace {
std::mutex g_instanceMutex;  // guards g_instance
std::unique_ptr<CWallDevice> g_instance;

// The process's wall device, and those of hosts before the current one.
// Leaked on purpose: the product keeps its device until the process ends,
// and a device dropped after its window is gone (among the statics at exit,
// or when a later host makes its own) would touch that window.
struct Devices {
    IrrPtr<irr::IrrlichtDevice> current;
    std::vector<IrrPtr<irr::IrrlichtDevice>> earlier;
};

Devices& TheDevices()
{
    static auto* devices = new Devices();
    return *devices;
}

IrrPtr<irr::IrrlichtDevice>& Device()
{
    return TheDevices().current;
}

irr::IrrlichtDevice* Install(IrrPtr<irr::IrrlichtDevice> device)
{
    Devices& devices = TheDevices();
    if (devices.current)
        devices.earlier.push_back(std::move(devices.current));
    devices.current = std::move(device);
    return devices.current.get();
}

// The OpenGL context of the process's device, taken over from the thread
// that created it (see the hand-off's note on which thread writes it).
platform::x11::CGlxHandOff g_glContext;
}  // namespace

CWallDevice* CWallDevice::GetInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new CWallDevice());  // make_unique cannot reach the private constructor
    return g_instance.get();
}

void CWallDevice::DeleteInstance()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

IrrPtr<irr::IrrlichtDevice> CWallDevice::CreateWithDriver(irr::video::E_DRIVER_TYPE type, unsigned long windowId)
{
    irr::SIrrlichtCreationParameters params;
    params.DriverType = type;
    params.WindowId = reinterpret_cast<void*>(windowId);
    // The host forwards mouse input itself; without this the engine would lay
    // an input window over the wall and take the events.
    params.IgnoreInput = true;
    return IrrPtr<irr::IrrlichtDevice>::Adopt(irr::createDeviceEx(params));
}

irr::IrrlichtDevice* CWallDevice::CreateDevice(unsigned long windowId)
{
    g_glContext.Clear();
    IrrPtr<irr::IrrlichtDevice> device = CreateWithDriver(irr::video::EDT_OPENGL, windowId);
    if (device) {
        g_glContext.TakeCurrent();
    } else {
        qCWarning(lcWall) << "OpenGL is not available: the picture wall falls back to software rendering";
        device = CreateWithDriver(irr::video::EDT_BURNINGSVIDEO, windowId);
        if (!device)
            device = CreateWithDriver(irr::video::EDT_SOFTWARE, windowId);
    }
    if (!device)
        qCCritical(lcWall) << "no rendering device for the picture wall";
    return Install(std::move(device));
}

irr::IrrlichtDevice* CWallDevice::CreateNullDevice()
{
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_NULL;
    params.LoggingLevel = irr::ELL_ERROR;
    return Install(IrrPtr<irr::IrrlichtDevice>::Adopt(irr::createDeviceEx(params)));
}

irr::IrrlichtDevice* CWallDevice::GetDevice()
{
    return Device().get();
}

irr::video::IVideoDriver* CWallDevice::GetVideoDriver()
{
    return Device() ? Device()->getVideoDriver() : nullptr;
}

irr::io::IFileSystem* CWallDevice::GetFileSystem()
{
    return Device() ? Device()->getFileSystem() : nullptr;
}

void CWallDevice::ReleaseRenderContext()
{
    g_glContext.Release();
}

bool CWallDevice::AcquireRenderContext()
{
    return g_glContext.Acquire();
}

void CWallDevice::CloseDevice()
{
    IrrPtr<irr::IrrlichtDevice>& device = Device();
    if (!device)
        return;
    device->closeDevice();
    device->run();
    device.Reset();
    g_glContext.Clear();
}

}  // namespace era::wall
