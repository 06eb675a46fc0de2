#pragma once

#include <X11/Xlib.h>
#include <gst/gst.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace kinemo {

class CKinemoApp;

// The hand-over of bus messages from GStreamer's threads to the host's UI
// thread, and the wake-up that goes with it. The posting thread keeps each
// message it wants here (the bus's own queue stays empty) and wakes the host
// when none is outstanding; the host takes the whole batch and re-arms the
// wake-up in the same locked step. Because the message is queued before the
// wake-up is decided, and the batch is taken together with the re-arm, no
// message can sit here without a wake-up on its way: either the host's next
// Take() gets it, or the re-arm came first and its poster sends a new one.
// The bus owns it (freed by the sync handler's destroy notify, possibly on a
// streaming thread after the player is gone); the player keeps a pointer
// while the handler is installed.
class CGraphNotify final {
public:
    explicit CGraphNotify(const CKinemoApp& app) : m_app(app) {}
    ~CGraphNotify();
    CGraphNotify(const CGraphNotify&) = delete;
    CGraphNotify& operator=(const CGraphNotify&) = delete;

    // Posting thread: keeps `pMsg` (takes the reference) and wakes the host
    // unless a wake-up is already outstanding or no window is known yet.
    void Push(GstMessage* pMsg);
    // UI thread: from now on wake `wnd`; wakes it at once when messages are
    // already waiting.
    void Arm(Window wnd);
    // UI thread: every waiting message, oldest first (the caller unrefs
    // them); the next Push wakes the host again.
    std::deque<GstMessage*> Take();

private:
    void Wake(Window wnd) const;

    const CKinemoApp& m_app;
    std::mutex m_lock;
    std::deque<GstMessage*> m_queue;  // guarded by m_lock
    Window m_wndNotify = 0;  // guarded by m_lock; 0 until the load arms it
    bool m_bPending = false;  // guarded by m_lock: a wake-up sent and not yet taken
};

// One loaded file: a playbin pipeline, its bus, its video sink drawing into
// a child window of the host window. Created by kmLoad, used on the host's
// UI thread only.
class CGraphPlayer final {
public:
    // What the host last asked of the media graph.
    enum class PlayState { Stopped, Paused, Running };
    // Where the software path converts to the server's format: after
    // scaling (shrunk pictures), before it (enlarged), or while enlarging
    // (enlarged 4:2:0 pictures, a strip of lines at a time).
    enum class ScalingOrder { ScaleFirst, ConvertFirst, ConvertWhileEnlarging };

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
    PlayState playState() const { return m_ePlayState; }

private:
    // `bSoftware`: decode, convert and scale in software whatever the
    // machine's video path offers.
    bool BuildGraph(bool bSoftware);
    GstElement* BuildVideoSink(bool bSoftware);
    // `bHardwareFault` tells a failure that a hardware decoder or a hardware
    // video sink caused, which the software path may not have.
    bool RenderFile(const std::string& strUri, bool& bHardwareFault);
    void CreateVideoWindow();
    void FitVideoWindow(int nWidth, int nHeight);
    void SetScaledSize(int nWidth, int nHeight);
    // Software path: converts before scaling or while enlarging when the
    // picture is enlarged, after it when shrunk, from the decoded size and
    // the window's.
    void ChooseScalingOrder();
    void ApplyScaleCaps();
    void RedrawFrame();
    bool HostSize(int& nWidth, int& nHeight) const;
    bool QueryDuration(gint64& nDuration) const;
    bool EstimateDuration(gint64& nDuration) const;
    void SeekTo(gint64 nTime);

    CKinemoApp& m_app;

    // The pipeline and its facets, in the order they are released.
    GstElement* m_pGraph = nullptr;  // playbin: control, seeking, audio volume
    GstBus* m_pEvents = nullptr;  // the pipeline's bus: the event queue
    GstElement* m_pVideoSink = nullptr;  // the overlay sink (ximagesink, xvimagesink or glimagesink)
    GstElement* m_pFormatCaps =
        nullptr;  // capsfilter before the scaler: any format, or the sink's; null where the sink scales
    GstElement* m_pScaleCaps = nullptr;  // capsfilter fixing the picture size; null where the sink scales
    ScalingOrder m_eScalingOrder = ScalingOrder::ScaleFirst;
    std::string m_strShownFormat;  // the sink's format, which m_pScaleCaps asks for when converting while enlarging
    bool m_bHardwareSink = false;  // the sink is XVideo's or OpenGL's
    CGraphNotify* m_pNotify = nullptr;  // owned by the bus's sync handler
    Window m_wndVideo = 0;  // our child window of the host
    bool m_bRendered = false;  // the file prerolled
    bool m_bPicture = false;  // the file has a video stream to show
    gint64 m_nScannedDuration = 0;  // length read off a sound file that states none
    bool m_bFullScreen = false;
    int m_nScaledWidth = 0, m_nScaledHeight = 0;

    PlayState m_ePlayState = PlayState::Stopped;
    Window m_hwndHost = 0;  // host window when the player was created
    int32_t m_nVolume = 0;  // last volume set, hundredths of a dB
};

}  // namespace kinemo
