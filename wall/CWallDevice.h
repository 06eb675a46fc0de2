#pragma once

#include "wall/IrrPtr.h"

#include <irrlicht/IFileSystem.h>
#include <irrlicht/IImage.h>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/IrrlichtDevice.h>
#include <irrlicht/SColor.h>

namespace era::wall {

// Holder of the picture wall's one engine device. Every wall class reaches
// the engine through it. The device pointer is process-wide: deleting the
// holder (DeleteInstance) does not touch the device.
class CWallDevice final {
public:
    static CWallDevice* GetInstance();
    // Deletes the holder (the host's teardown); the device stays.
    static void DeleteInstance();

    // Creates the device inside an existing X11 window (window id). Tries the
    // OpenGL driver first, then the engine's software renderers. The device
    // takes the window's size at creation and leaves input to the host. The
    // result (also null) becomes the process's device.
    //
    // With OpenGL the rendering context is current on the calling thread
    // afterwards; to render on another thread call ReleaseRenderContext here
    // and AcquireRenderContext on the render thread before its first frame.
    irr::IrrlichtDevice* CreateDevice(unsigned long windowId);
    // A device with the null driver, for work without a display (tests,
    // benchmarks): images, textures (empty ones), scene nodes and picking.
    irr::IrrlichtDevice* CreateNullDevice();

    irr::IrrlichtDevice* GetDevice();
    irr::video::IVideoDriver* GetVideoDriver();
    irr::io::IFileSystem* GetFileSystem();

    // Makes the OpenGL context not current on the calling thread, so another
    // thread can take it. Does nothing for the other drivers.
    void ReleaseRenderContext();
    // Makes the OpenGL context current on the calling thread. True when it is
    // current (or the driver needs no context).
    bool AcquireRenderContext();

    // Closes and drops the device. The product keeps its device for the life
    // of the process; tests use this to start again with a fresh one.
    void CloseDevice();

private:
    CWallDevice() = default;
    IrrPtr<irr::IrrlichtDevice> CreateWithDriver(irr::video::E_DRIVER_TYPE type, unsigned long windowId);
};

}  // namespace era::wall
