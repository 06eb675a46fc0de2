#pragma once

#include "VideoPath.h"

#include <X11/Xlib.h>

#include <memory>

namespace platform::x11 {
class ErrorTrap;
}

namespace kinemo {

class CGraphPlayer;

// The library-wide state: one per process, created by kmInitialize and kept
// until the process ends. Used on the host's UI thread only, except
// PostToWindow, which streaming threads may call too.
class CKinemoApp final {
public:
    CKinemoApp();
    ~CKinemoApp();
    CKinemoApp(const CKinemoApp&) = delete;
    CKinemoApp& operator=(const CKinemoApp&) = delete;

    // Kinemo's own X connection (null when no display could be opened).
    Display* display() const { return m_pDisplay; }
    Atom messageAtom() const { return m_atomMessage; }

    // Sends one Kinemo ClientMessage to `wnd`. Safe from any thread (the
    // connection runs with Xlib's thread locks).
    void PostToWindow(Window wnd, long nMessage, long wParam, long lParam) const;

    // X parent of `wnd` at this moment; 0 when there is none or `wnd` is gone.
    Window ParentOf(Window wnd) const;

    // How this machine's video is decoded and shown, probed once at start.
    const VideoPath& videoPath() const { return m_videoPath; }
    // Writes videoPath() into the KINEMO_VIDEO_PATH property of `wnd`.
    void AnnounceVideoPath(Window wnd) const;

    // The current player (at most one); null before the first load and
    // after kmQuit.
    CGraphPlayer* Player() const { return m_pPlayer.get(); }
    // Replaces the current player; the old one's pipeline is torn down here.
    void SetPlayer(std::unique_ptr<CGraphPlayer> pPlayer);

    // The window later loads draw into (kmAttach).
    Window VideoHost() const { return m_hwndVideoHost; }
    void SetVideoHost(Window wnd) { m_hwndVideoHost = wnd; }

private:
    std::unique_ptr<CGraphPlayer> m_pPlayer;
    Window m_hwndVideoHost = 0;
    Display* m_pDisplay = nullptr;
    std::unique_ptr<platform::x11::ErrorTrap> m_pErrorTrap;  // keeps m_pDisplay's errors harmless
    Atom m_atomMessage = 0;
    VideoPath m_videoPath;
};

// The application object; null until kmInitialize.
CKinemoApp* KinemoApp();
void CreateKinemoApp();

}  // namespace kinemo
