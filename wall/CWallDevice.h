#pragma once

#include "platform/x11/GlxHandOff.h"
#include "wall/IrrPtr.h"

#include <irrlicht/IFileSystem.h>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/IrrlichtDevice.h>

namespace era::wall {

// The picture wall's engine device. A plain object with one owner: in the
// kiosk the wall host, which hands the device to the wall classes that need
// the engine; a test or benchmark owns its own. Its owner closes it (or lets
// it go) while the X window it draws into still exists: the engine's
// teardown still talks to that window.
//
// Threads: the device is created and closed on one thread (the interface
// thread in the kiosk) while no render thread runs; in between, others use
// it under their own rules (the wall lock).
class CWallDevice final {
public:
    CWallDevice() = default;
    ~CWallDevice();
    CWallDevice(const CWallDevice&) = delete;
    CWallDevice& operator=(const CWallDevice&) = delete;

    // Creates the device inside an existing X11 window (window id). Tries the
    // OpenGL driver first, then the engine's software renderers. The device
    // takes the window's size at creation and leaves input to the host. A
    // device made before is closed first. Null when none can be made.
    //
    // With OpenGL the rendering context is current on the calling thread
    // afterwards; to render on another thread call ReleaseRenderContext here
    // and AcquireRenderContext on the render thread before its first frame.
    irr::IrrlichtDevice* CreateDevice(unsigned long windowId);
    // A device with the null driver, for work without a display (tests,
    // benchmarks): images, textures (empty ones), scene nodes and picking.
    irr::IrrlichtDevice* CreateNullDevice();

    irr::IrrlichtDevice* GetDevice() const { return m_pDevice.get(); }
    irr::video::IVideoDriver* GetVideoDriver() const;
    irr::io::IFileSystem* GetFileSystem() const;

    // Makes the OpenGL context not current on the calling thread, so another
    // thread can take it. Does nothing for the other drivers.
    void ReleaseRenderContext();
    // Makes the OpenGL context current on the calling thread. True when it is
    // current (or the driver needs no context).
    bool AcquireRenderContext();

    // Closes and drops the device, with its OpenGL context taken to the
    // calling thread first (the driver frees its textures there).
    void CloseDevice();

private:
    IrrPtr<irr::IrrlichtDevice> CreateWithDriver(irr::video::E_DRIVER_TYPE type, unsigned long windowId);

    IrrPtr<irr::IrrlichtDevice> m_pDevice;
    platform::x11::CGlxHandOff m_glContext;  // the OpenGL context of m_pDevice, if it has one
};

}  // namespace era::wall
