#pragma once

#include "wall/CWallDevice.h"
#include "platform/ui/CTouchGesture.h"
#include "wall/IrrPtr.h"

#include <irrlicht/position2d.h>

#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QEvent;
class QObject;
class QWidget;

namespace irr {
class IrrlichtDevice;
namespace scene {
class CameraAnimator;
class ICameraSceneNode;
class ISceneManager;
}  // namespace scene
namespace video {
class IVideoDriver;
}
}  // namespace irr

namespace era::wall {

class CWallManager;
class CWallWindow;

// The picture wall inside the main window: the surface the engine draws
// into, the engine device, the wall with its camera and animator, the
// render thread that draws and rebuilds it, the hand-off of folder switches
// from the picture loader thread, the forwarding of mouse input and the
// teardown. All engine objects are touched by the render thread and by the
// UI thread only under the wall lock (era::wall::WallLock()).
class CWallHost final {
public:
    // Creates the (still black) wall surface as a child of `window`.
    explicit CWallHost(QWidget* window);
    ~CWallHost();
    CWallHost(const CWallHost&) = delete;
    CWallHost& operator=(const CWallHost&) = delete;

    // The surface; owned by the window through Qt's parent chain.
    QWidget* Surface() const;

    // Creates the engine device in the surface, the wall, its camera and
    // animator, and starts the render thread. UI thread; does nothing when
    // the wall exists. False (after telling the visitor) when no device can
    // be had.
    bool CreateWall();
    // Rebuilds the wall from a folder. Called from the picture loader
    // thread; returns once the render thread has the new wall's places.
    void ShowPictureFolder(const QString& folder);
    // Mouse and touch input over the surface, passed to the wall's camera.
    // `normalWall` is the wall's rectangle in the normal layout, which the
    // engine's coordinates follow. True: the caller's input filter stops here.
    //
    // One finger does what the mouse does: press, drag, release. Its press
    // waits until the finger moves, lifts or has rested kTouchPressDelayMs,
    // so a second finger landing at once makes a pinch that never picks the
    // picture under the first. Two fingers zoom as the wheel does, within the
    // wheel's limits, continuously: the wall looks as many times nearer as
    // the fingers spread.
    bool ForwardMouse(QObject* target, QEvent* event, const QRect& normalWall);
    static constexpr int kTouchPressDelayMs = 150;
    // Lets go of the visitor's hold: releases the mouse captures, puts a
    // lifted picture back and the camera at its rest over the wall.
    void ReleaseToRest();
    // Large text: the camera rests nearer the wall, its pictures larger.
    void SetPicturesLarge(bool large);
    // Stops the render thread and refuses further folder switches; waits for
    // loader threads inside ShowPictureFolder. The engine objects stay until
    // the host goes.
    void Stop();

    // State for checks and measurements.
    irr::IrrlichtDevice* Device() const { return m_pDevice; }
    CWallManager* Manager() const { return m_pWallManager.get(); }
    irr::scene::ICameraSceneNode* Camera() const { return m_pCamera; }
    irr::scene::CameraAnimator* Animator() const { return m_pAnimator.get(); }
    irr::video::IVideoDriver* VideoDriver() const { return m_pVideoDriver; }
    // Under the wall lock: the wall's length, and the length the places of
    // the build in progress promise (-1 when no build is in progress).
    int WallLength() const { return m_nWallLength; }
    int ExpectedLength() const { return m_nWallExpectedLength; }
    unsigned long Frames() const { return m_nWallFrames.load(); }
    // What the last frame drawn showed of the folder chosen last: how many
    // of its pictures, and whether all of them.
    irr::u32 PicturesOnScreen() const { return m_nPicturesShown.load(); }
    bool AlbumOnScreen() const { return m_bAlbumShown.load(); }
    // Mouse captures taken for the wall and not yet released (UI thread).
    int CaptureCount() const { return m_nWallCaptureCount; }

private:
    void RunRenderLoop();
    bool ServeSwitch();
    void FinishBuildIfDone();
    // Asks the render thread for a frame (any thread).
    void Wake();
    // Tells the render thread that a finished picture waits to be placed.
    void WakeForPicture();
    void PostMouse(int event, int x, int y, float wheel);
    // Holding the wall lock: hands the finger's latest move to the camera.
    void DeliverMove();
    void ForwardTouch(QEvent* event, double scaleX, double scaleY);
    // The held-back press of a finger goes to the camera now.
    void PressTouch();
    void FreeEngineObjects();

    QWidget* m_pWindow;  // the main window, the surface's parent
    CWallWindow* m_pSurface;  // owned by m_pWindow
    int m_nWallCaptureCount = 0;
    // Touch (UI thread): the finger's gesture, its press not yet posted, and
    // whether the camera has its press; the pinch's depth so far.
    platform::ui::CTouchGesture m_touch;
    bool m_bTouchPressWaiting = false;
    bool m_bTouchPressed = false;
    unsigned m_nTouchGeneration = 0;
    irr::core::position2d<irr::s32> m_ptTouchPress;
    irr::core::position2d<irr::s32> m_ptTouchLast;
    float m_fPinchStartZ = 0.0f;
    float m_fPinchZ = 0.0f;
    bool m_bLargePictures = false;  // UI thread; the animator takes it under the wall lock
    // The finger's latest position during a drag, in engine pixels, waiting
    // for the next frame or event: moves come faster than frames, and only
    // the last one matters, since each carries the whole position.
    std::mutex m_mtxMove;  // guards the two fields below
    bool m_bMovePending = false;
    irr::core::position2d<irr::s32> m_ptMove;
    // Written by CreateWall before the render thread starts and by the
    // teardown after it ended; in between used under the wall lock.
    CWallDevice m_device;  // the engine device, closed when the host goes
    irr::IrrlichtDevice* m_pDevice = nullptr;  // m_device's, once made
    std::unique_ptr<CWallManager> m_pWallManager;
    irr::scene::ICameraSceneNode* m_pCamera = nullptr;  // owned by the scene
    IrrPtr<irr::scene::CameraAnimator> m_pAnimator;  // the camera holds a second reference
    irr::scene::ISceneManager* m_pSceneManager = nullptr;
    irr::video::IVideoDriver* m_pVideoDriver = nullptr;
    int m_nWallLength = 0;
    int m_nWallExpectedLength = -1;
    std::atomic<unsigned long> m_nWallFrames{0};
    std::atomic<irr::u32> m_nPicturesShown{0};
    std::atomic<bool> m_bAlbumShown{false};

    std::thread m_thrRender;  // UI thread: started by CreateWall, joined by Stop
    // Hand-off of folder switches from the picture loader thread to the
    // render thread, which owns the engine's textures.
    std::mutex m_mtxSwitch;  // guards the fields down to m_nSwitchCalls
    std::condition_variable m_cvSwitch;
    bool m_bReady = false;  // the wall exists and accepts folder switches
    bool m_bRendering = false;  // the render thread runs and serves switches
    bool m_bStop = false;  // the teardown asks the render thread to end
    bool m_bWake = false;  // cuts the render thread's hidden-wall poll short
    bool m_bPictureWake = false;  // a finished picture waits to be placed
    std::string m_strFolder;  // the folder shown, in the file system's bytes
    std::string m_strPending;  // the folder the render thread is to switch to
    bool m_bSwitchPending = false;
    unsigned m_nSwitchesAsked = 0;
    unsigned m_nSwitchesDone = 0;
    int m_nSwitchCalls = 0;  // threads inside ShowPictureFolder
};

}  // namespace era::wall
