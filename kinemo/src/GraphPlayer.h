#pragma once

#include <X11/Xlib.h>
#include <gst/gst.h>

#include <atomic>
#include <cstdint>
#include <string>

class CKinemoApp;

// What the bus sync handler needs to wake the host. Shared between the UI
// thread and GStreamer's streaming threads; the bus owns it (freed by the
// handler's destroy notify), the player keeps a pointer while the handler is
// installed.
struct SGraphNotify {
    const CKinemoApp* pApp = nullptr;
    std::atomic<Window> wndNotify{0}; // 0 until the load sets it
    std::atomic<bool> bPending{false}; // a WM_KM_GRAPHEVENT is on its way
};

// One loaded file: a playbin pipeline, its bus, its video sink drawing into
// a child window of the host window. Created by kmLoad, used on the host's
// UI thread only.
class CGraphPlayer final {
public:
    CGraphPlayer(CKinemoApp& app, Window hwndHost);
    ~CGraphPlayer();
    CGraphPlayer(const CGraphPlayer&) = delete;
    CGraphPlayer& operator=(const CGraphPlayer&) = delete;

    // Builds the pipeline for `strUri` and cues its first frame.
    void Load(const std::string& strUri);
    // Stops, detaches from the windows and frees the pipeline.
    void Teardown();

    void Play();
    void Pause();
    void Stop();
    int32_t HandleGraphEvent();
    int32_t NotifyOwnerMessage(Window wnd, uint32_t nMsg, int32_t wParam, int32_t lParam);
    int32_t GetTotalTime() const;
    int32_t GetCurrentPosition() const;
    void SetCurrentPosition(int64_t nMediaTime);
    void SeekToEnd();
    int32_t GetVolume() const;
    void SetVolume(int32_t nVolume);
    void PutFullMode(bool bFull);
    void AdjustToWindow();

    bool HasPlayer() const { return m_pGraph != nullptr; }
    int playState() const { return m_nPlayState; }

private:
    bool BuildGraph();
    bool RenderFile(const std::string& strUri);
    void CreateVideoWindow();
    void FitVideoWindow(int nWidth, int nHeight);
    void SetScaledSize(int nWidth, int nHeight);
    void RedrawFrame();
    bool HostSize(int& nWidth, int& nHeight) const;
    bool QueryDuration(gint64& nDuration) const;
    void SeekTo(gint64 nTime);

    CKinemoApp& m_app;

    // The pipeline and its facets, in the order they are released.
    GstElement* m_pGraph = nullptr;     // playbin: control, seeking, audio volume
    GstBus* m_pEvents = nullptr;        // the pipeline's bus: the event queue
    GstElement* m_pVideoSink = nullptr; // the overlay sink (ximagesink)
    GstElement* m_pScaleCaps = nullptr; // capsfilter fixing the picture size
    SGraphNotify* m_pNotify = nullptr;  // owned by the bus's sync handler
    Window m_wndVideo = 0;              // our child window of the host
    bool m_bRendered = false;           // the file prerolled
    bool m_bFullScreen = false;
    int m_nScaledWidth = 0, m_nScaledHeight = 0;

    int m_nPlayState = 0;               // 0 stopped, 1 paused, 2 running: what was asked
    Window m_hwndHost = 0;              // host window when the player was created
    int32_t m_nVolume = 0;              // last volume set, hundredths of a dB
};
