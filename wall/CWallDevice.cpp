/*
 * Creates, hands out and tears down the wall's engine device, and moves its OpenGL context between
 * threads. Both create methods close the earlier device first, and the device belongs to this
 * object, so engine pointers obtained from it must not be used after CloseDevice or another create
 * call. The getters return null while there is no device.
 */
#include "wall/CWallDevice.h"
#include "platform/log/Log.h"

#include "wall/IrrPtr.h"

#include "platform/x11/GlxHandOff.h"

#include <irrlicht/irrlicht.h>

namespace era::wall {

CWallDevice::~CWallDevice()
{
    CloseDevice();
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
    CloseDevice();
    IrrPtr<irr::IrrlichtDevice> device = CreateWithDriver(irr::video::EDT_OPENGL, windowId);
    if (device) {
        // Has to happen here, while the context made current by the creation is still on this
        // thread. The software drivers skip this step.
        m_glContext.TakeCurrent();
    } else {
        qCWarning(lcWall) << "OpenGL is not available: the picture wall falls back to software rendering";
        device = CreateWithDriver(irr::video::EDT_BURNINGSVIDEO, windowId);
        if (!device)
            device = CreateWithDriver(irr::video::EDT_SOFTWARE, windowId);
    }
    if (!device)
        qCCritical(lcWall) << "no rendering device for the picture wall";
    m_pDevice = std::move(device);
    return m_pDevice.get();
}

irr::IrrlichtDevice* CWallDevice::CreateNullDevice()
{
    CloseDevice();
    irr::SIrrlichtCreationParameters params;
    params.DriverType = irr::video::EDT_NULL;
    params.LoggingLevel = irr::ELL_ERROR;
    m_pDevice = IrrPtr<irr::IrrlichtDevice>::Adopt(irr::createDeviceEx(params));
    return m_pDevice.get();
}

irr::video::IVideoDriver* CWallDevice::GetVideoDriver() const
{
    return m_pDevice ? m_pDevice->getVideoDriver() : nullptr;
}

irr::io::IFileSystem* CWallDevice::GetFileSystem() const
{
    return m_pDevice ? m_pDevice->getFileSystem() : nullptr;
}

void CWallDevice::ReleaseRenderContext()
{
    m_glContext.Release();
}

bool CWallDevice::AcquireRenderContext()
{
    return m_glContext.Acquire();
}

void CWallDevice::CloseDevice()
{
    // A repeated call does nothing, as when the destructor follows an explicit close.
    if (!m_pDevice)
        return;
    m_glContext.Acquire();
    m_pDevice->closeDevice();
    m_pDevice->run();
    m_pDevice.Reset();  // the engine lets go of its context as it goes
    // Comes after the reset because the engine still uses the context while the device is being
    // dropped.
    m_glContext.Clear();
}

}  // namespace era::wall
