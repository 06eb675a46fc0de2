#include "GraphPlayer.h"
#include "Diagnostics.h"
#include "GstPtr.h"
#include "Scaler.h"

#include "KinemoApp.h"
#include "kinemo/include/kinemo.h"

#include <gst/video/videooverlay.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace kinemo {

namespace {

bool Wanted(GstMessage* pMsg);

// playbin's flags (GstPlayFlags): the sink converts video itself; only
// software decoders.
constexpr guint kPlayFlagNativeVideo = 0x40;
constexpr guint kPlayFlagForceSwDecoders = 0x1000;

// How long kmLoad waits for the first frame, and seeks for theirs.
constexpr GstClockTime kRenderTimeout = 10 * GST_SECOND;
constexpr GstClockTime kSeekTimeout = 2 * GST_SECOND;
// How long kmLoad may spend reading a sound file that states no length.
constexpr GstClockTime kScanTimeout = 3 * GST_SECOND;

GstPadProbeReturn OnScannedBuffer(GstPad*, GstPadProbeInfo* pInfo, gpointer pData)
{
    // Streaming thread of the scan; the scanner reads the value only after
    // the pipeline has stopped.
    GstBuffer* pBuffer = GST_PAD_PROBE_INFO_BUFFER(pInfo);
    auto* pEnd = static_cast<gint64*>(pData);
    if (pBuffer && GST_BUFFER_PTS_IS_VALID(pBuffer)) {
        const GstClockTime nDuration = GST_BUFFER_DURATION_IS_VALID(pBuffer) ? GST_BUFFER_DURATION(pBuffer) : 0;
        *pEnd = std::max<gint64>(*pEnd, static_cast<gint64>(GST_BUFFER_PTS(pBuffer) + nDuration));
    }
    return GST_PAD_PROBE_OK;
}

// The length of a file found by reading it through its parser as fast as it
// goes (no decoding): the end of its last frame. 0 when that fails or takes
// longer than kScanTimeout.
gint64 ScanDuration(const std::string& strUri)
{
    GError* pError = nullptr;
    const GstPtr<GstElement> pScan =
        AdoptFloating(gst_parse_launch("urisourcebin name=src ! parsebin ! fakesink name=sink sync=false", &pError));
    g_clear_error(&pError);
    if (!pScan)
        return 0;
    const GstPtr<GstElement> pSrc(gst_bin_get_by_name(GST_BIN(pScan.get()), "src"));
    const GstPtr<GstElement> pSink(gst_bin_get_by_name(GST_BIN(pScan.get()), "sink"));
    if (!pSrc || !pSink)
        return 0;
    gint64 nEnd = 0;
    g_object_set(pSrc.get(), "uri", strUri.c_str(), nullptr);
    {
        const GstPtr<GstPad> pPad(gst_element_get_static_pad(pSink.get(), "sink"));
        gst_pad_add_probe(pPad.get(), GST_PAD_PROBE_TYPE_BUFFER, OnScannedBuffer, &nEnd, nullptr);
    }
    const GstPtr<GstBus> pBus(gst_element_get_bus(pScan.get()));
    GstMessagePtr pMsg;
    if (gst_element_set_state(pScan.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        pMsg.reset(
            gst_bus_timed_pop_filtered(pBus.get(), kScanTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    const bool bComplete = pMsg && GST_MESSAGE_TYPE(pMsg.get()) == GST_MESSAGE_EOS;
    gst_element_set_state(pScan.get(), GST_STATE_NULL);  // the streaming threads are gone after this
    return bComplete ? nEnd : 0;
}

// Runs on whatever thread posts to the bus (often a streaming thread): keeps
// the messages a host may care about for the host's thread, drops the
// chatter. Nothing else happens here.
GstBusSyncReply OnBusSync(GstBus*, GstMessage* pMsg, gpointer pData)
{
    if (Wanted(pMsg))
        static_cast<CGraphNotify*>(pData)->Push(pMsg);  // takes the reference
    else
        gst_message_unref(pMsg);  // a dropped message is the handler's to free
    return GST_BUS_DROP;
}

bool Wanted(GstMessage* pMsg)
{
    switch (GST_MESSAGE_TYPE(pMsg)) {
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
    case GST_MESSAGE_CLOCK_LOST:
    case GST_MESSAGE_BUFFERING:
    case GST_MESSAGE_SEGMENT_DONE: return true;
    case GST_MESSAGE_STATE_CHANGED:
        // Only the pipeline's own state matters, not each element's.
        return GST_IS_PIPELINE(GST_MESSAGE_SRC(pMsg));
    default: return false;
    }
}

// Whether `pMsg` comes from a hardware decoder, or from inside `pSink`.
bool FromHardware(GstMessage* pMsg, GstElement* pSink)
{
    GstObject* pSource = GST_MESSAGE_SRC(pMsg);
    if (!pSource)
        return false;
    if (pSink && (pSource == GST_OBJECT(pSink) || gst_object_has_as_ancestor(pSource, GST_OBJECT(pSink))))
        return true;
    for (GstObject* p = pSource; p; p = GST_OBJECT_PARENT(p)) {
        GstElementFactory* pFactory = GST_IS_ELEMENT(p) ? gst_element_get_factory(GST_ELEMENT(p)) : nullptr;
        const gchar* pszKlass =
            pFactory ? gst_element_factory_get_metadata(pFactory, GST_ELEMENT_METADATA_KLASS) : nullptr;
        if (pszKlass && std::strstr(pszKlass, "Hardware"))
            return true;
    }
    return false;
}

void DeleteNotify(gpointer pData)
{
    std::unique_ptr<CGraphNotify> notify(static_cast<CGraphNotify*>(pData));  // the bus lets go of it
}

int32_t ToSeconds(gint64 nTime)
{
    if (nTime <= 0)
        return 0;
    return static_cast<int32_t>(std::min<gint64>(nTime / GST_SECOND, std::numeric_limits<int32_t>::max()));
}

template <typename T>
void Unref(T*& p)
{
    if (p) {
        gst_object_unref(p);
        p = nullptr;
    }
}

}  // namespace

CGraphNotify::~CGraphNotify()
{
    // Messages hold references to the pipeline's elements. The last Push may
    // have run on a streaming thread; the bus orders it before this through
    // its own reference count, and the lock makes that order plain.
    std::deque<GstMessage*> queue;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        queue.swap(m_queue);
    }
    for (GstMessage* pMsg : queue)
        gst_message_unref(pMsg);
}

void CGraphNotify::Push(GstMessage* pMsg)
{
    Window wnd = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(pMsg);
        if (m_wndNotify && !m_bPending) {
            m_bPending = true;
            wnd = m_wndNotify;
        }
    }
    Wake(wnd);
}

void CGraphNotify::Arm(Window wnd)
{
    Window wndWake = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_wndNotify = wnd;
        if (wnd && !m_queue.empty() && !m_bPending) {
            m_bPending = true;
            wndWake = wnd;
        }
    }
    Wake(wndWake);
}

std::deque<GstMessage*> CGraphNotify::Take()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bPending = false;
    return std::exchange(m_queue, {});
}

void CGraphNotify::Wake(Window wnd) const
{
    // Sent outside the lock: a late wake-up only costs the host an empty
    // drain, and X requests never run under the queue's lock.
    if (wnd)
        m_app.PostToWindow(wnd, WM_KM_GRAPHEVENT, 0, 0);
}

CGraphPlayer::CGraphPlayer(CKinemoApp& app, Window hwndHost) : m_app(app), m_hwndHost(hwndHost) {}

CGraphPlayer::~CGraphPlayer()
{
    Teardown();
}

void CGraphPlayer::Load(const std::string& strUri)
{
    // A hardware decoder or sink that fails on this file (a stream its chip
    // does not take, a driver fault) gives way to the software path once.
    const VideoPath& path = m_app.videoPath();
    bool bSoftware = !path.HardwareDecoding() && path.output != VideoPath::Output::XVideo
                     && path.output != VideoPath::Output::OpenGL;
    for (;;) {
        if (!BuildGraph(bSoftware)) {
            Teardown();
            return;
        }
        CreateVideoWindow();
        bool bHardwareFault = false;
        if (RenderFile(strUri, bHardwareFault))
            break;
        if (bSoftware || !bHardwareFault)
            return;  // the pipeline stays, empty: its total time reads 0
        LogLine(4, "the hardware video path failed on this file; playing it in software");
        Teardown();
        bSoftware = true;
    }

    // A file without a picture leaves the video window unmapped, so the
    // host window shows whatever its owner draws there.
    gint nVideoStreams = 0;
    g_object_get(m_pGraph, "n-video", &nVideoStreams, nullptr);
    m_bPicture = nVideoStreams > 0;
    // Sound that states no length (an MP3 without a Xing/Info header) has
    // it read off the file now; the parser of the playback works it out
    // only after much of the file has played.
    gint64 nDuration = 0;
    if (!m_bPicture && !QueryDuration(nDuration))
        m_nScannedDuration = ScanDuration(strUri);

    // From now on the host hears about bus messages; some are waiting already.
    m_pNotify->Arm(m_app.ParentOf(m_hwndHost));

    int nWidth = 0, nHeight = 0;
    if (m_wndVideo && HostSize(nWidth, nHeight))
        FitVideoWindow(nWidth, nHeight);
    // The pipeline rests paused on the first frame: "stopped" with the cued
    // picture on screen.
    RedrawFrame();
    // The cued frame went through in the default order (its size was not
    // known before); the order for this file's size takes effect with the
    // next frame and shows the same picture.
    ChooseScalingOrder();
    m_ePlayState = PlayState::Stopped;
}

bool CGraphPlayer::BuildGraph(bool bSoftware)
{
    m_pGraph = gst_element_factory_make("playbin", nullptr);
    if (!m_pGraph)
        return false;
    gst_object_ref_sink(m_pGraph);
    m_pEvents = gst_element_get_bus(m_pGraph);
    m_pNotify = new CGraphNotify(m_app);
    gst_bus_set_sync_handler(m_pEvents, OnBusSync, m_pNotify, DeleteNotify);

    // The video sink below scales and converts itself, the conversion at the
    // window's size: playbin's own converter would add a conversion at the
    // file's full size.
    guint nFlags = 0;
    g_object_get(m_pGraph, "flags", &nFlags, nullptr);
    nFlags |= kPlayFlagNativeVideo;
    if (bSoftware || !m_app.videoPath().HardwareDecoding())
        nFlags |= kPlayFlagForceSwDecoders;
    g_object_set(m_pGraph, "flags", nFlags, nullptr);

    if (!m_app.display())
        return false;
    GstElement* pSink = BuildVideoSink(bSoftware);
    if (!pSink)
        return false;
    g_object_set(m_pGraph, "video-sink", pSink, nullptr);
    return true;
}

// The video sink as a bin whose element that draws is m_pVideoSink.
// Software: ximagesink draws frames 1:1, so the picture is scaled to the
// window and converted to the server's pixel format, the conversion at the
// smaller of the two sizes: when shrinking, the scaler works on the decoder's
// own YUV frames (a shrunk frame has far fewer samples to convert) and the
// last converter converts at the window's size; when enlarging, the
// picture is converted at the file's size and the server's format enlarged
// (converting the larger picture costs more than scaling four bytes a
// pixel): a 4:2:0 picture by the scaler itself, line by line as it
// enlarges (MakeScaler), other formats by the first converter. The two caps
// filters choose (ChooseScalingOrder): the first one lets the decoder's
// format through or asks for the server's, the second asks for the
// window's size and, when the scaler converts, the server's format; a
// converter whose input already is what follows it passes frames on
// untouched. The last element before
// the sink writes straight into the sink's shared-memory images (no copy on
// the way to the server). The scaler keeps the aspect ratio with black
// borders. XVideo and OpenGL take the decoder's YUV frames and leave
// converting and scaling to the graphics chip.
GstElement* CGraphPlayer::BuildVideoSink(bool bSoftware)
{
    const VideoPath::Output output = m_app.videoPath().output;
    const bool bXv = !bSoftware && output == VideoPath::Output::XVideo;
    const bool bGl = !bSoftware && output == VideoPath::Output::OpenGL;
    const bool bScale = !bXv && !bGl;
    const auto make = [](bool bWanted, const char* pszFactory) {
        return AdoptFloating(bWanted ? gst_element_factory_make(pszFactory, nullptr) : nullptr);
    };
    const GstPtr<GstElement> pBin = AdoptFloating(gst_bin_new("kinemo-video"));
    const GstPtr<GstElement> pConvertFirst = make(bScale, "videoconvert");
    const GstPtr<GstElement> pFormatCaps = make(bScale, "capsfilter");
    const GstPtr<GstElement> pScale = AdoptFloating(bScale ? MakeScaler() : nullptr);
    const GstPtr<GstElement> pCaps = make(bScale, "capsfilter");
    const GstPtr<GstElement> pConvert = make(!bGl, "videoconvert");
    const GstPtr<GstElement> pSink = make(true, bXv ? "xvimagesink" : bGl ? "glimagesink" : "ximagesink");
    if (!pBin || !pSink || (!bGl && !pConvert) || (bScale && (!pConvertFirst || !pFormatCaps || !pScale || !pCaps)))
        return nullptr;
    // A frame the scaler is still working on when a filter changes (the
    // window resized, full view toggled while playing) arrives in the old
    // caps: delayed filters let it through until the new ones are
    // negotiated, where an immediate one would stop the stream.
    for (GstElement* pFilter : {pFormatCaps.get(), pCaps.get()}) {
        if (pFilter)
            gst_util_set_object_arg(G_OBJECT(pFilter), "caps-change-mode", "delayed");
    }
    if (!bGl)
        g_object_set(pSink.get(), "display", DisplayString(m_app.display()), nullptr);
    g_object_set(pSink.get(), "handle-events", FALSE, nullptr);
    if (bXv || bGl)
        g_object_set(pSink.get(), "force-aspect-ratio", TRUE, nullptr);
    else
        g_object_set(pSink.get(), "pixel-aspect-ratio", "1/1", nullptr);
    // In stream order; the bin takes references of its own, ours go when
    // the holders do.
    GstElement* pPrevious = nullptr;
    for (GstElement* pElement :
         {pConvertFirst.get(), pFormatCaps.get(), pScale.get(), pCaps.get(), pConvert.get(), pSink.get()}) {
        if (!pElement)
            continue;
        gst_bin_add(GST_BIN(pBin.get()), pElement);
        if (pPrevious)
            gst_element_link(pPrevious, pElement);
        else {
            const GstPtr<GstPad> pPad(gst_element_get_static_pad(pElement, "sink"));
            gst_element_add_pad(pBin.get(), gst_ghost_pad_new("sink", pPad.get()));
        }
        pPrevious = pElement;
    }
    m_pVideoSink = GST_ELEMENT(gst_object_ref(pSink.get()));
    m_pFormatCaps = pFormatCaps ? GST_ELEMENT(gst_object_ref(pFormatCaps.get())) : nullptr;
    m_pScaleCaps = pCaps ? GST_ELEMENT(gst_object_ref(pCaps.get())) : nullptr;
    m_eScalingOrder = ScalingOrder::ScaleFirst;
    m_bHardwareSink = bXv || bGl;
    return GST_ELEMENT(gst_object_ref(pBin.get()));
}

void CGraphPlayer::CreateVideoWindow()
{
    Display* pDisplay = m_app.display();
    int nWidth = 0, nHeight = 0;
    if (!pDisplay || !m_hwndHost || !HostSize(nWidth, nHeight))
        return;  // no usable host: the sink opens a window of its own
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(pDisplay, DefaultScreen(pDisplay));
    attrs.border_pixel = attrs.background_pixel;
    attrs.backing_store = WhenMapped;
    m_wndVideo = XCreateWindow(pDisplay, m_hwndHost, 0, 0, std::max(nWidth, 1), std::max(nHeight, 1), 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWBackPixel | CWBorderPixel | CWBackingStore, &attrs);
    // The sink talks to the server over its own connection: the window must
    // exist there before it learns the id.
    XSync(pDisplay, False);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(m_pVideoSink), m_wndVideo);
    SetScaledSize(nWidth, nHeight);
}

bool CGraphPlayer::RenderFile(const std::string& strUri, bool& bHardwareFault)
{
    bHardwareFault = false;
    g_object_set(m_pGraph, "uri", strUri.c_str(), nullptr);
    GstStateChangeReturn ret = gst_element_set_state(m_pGraph, GST_STATE_PAUSED);
    if (ret != GST_STATE_CHANGE_FAILURE)
        ret = gst_element_get_state(m_pGraph, nullptr, nullptr, kRenderTimeout);
    m_bRendered = ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL;
    if (!m_bRendered) {
        // No threads left behind; once they are gone, every message they
        // posted about the failure is in the queue (the state can read as
        // failed before the error that caused it has been posted).
        gst_element_set_state(m_pGraph, GST_STATE_NULL);
        // A failed load is never announced to the host, so what the graph
        // said about it is logged (when asked for) and let go here.
        for (GstMessage* pTaken : m_pNotify->Take()) {
            const GstMessagePtr pMsg(pTaken);
            if (GST_MESSAGE_TYPE(pMsg.get()) == GST_MESSAGE_ERROR
                && FromHardware(pMsg.get(), m_bHardwareSink ? m_pVideoSink : nullptr))
                bHardwareFault = true;
            LogBusMessage(pMsg.get());
        }
    }
    return m_bRendered;
}

void CGraphPlayer::Teardown()
{
    if (m_ePlayState != PlayState::Stopped) {
        if (m_pGraph && m_bRendered)
            gst_element_set_state(m_pGraph, GST_STATE_PAUSED);
        m_ePlayState = PlayState::Stopped;
    }
    if (m_pEvents && m_pNotify) {
        gst_bus_set_sync_handler(m_pEvents, nullptr, nullptr, nullptr);  // frees m_pNotify
        m_pNotify = nullptr;
    }
    Display* pDisplay = m_app.display();
    if (m_wndVideo && pDisplay) {
        XUnmapWindow(pDisplay, m_wndVideo);
        XFlush(pDisplay);
    }
    Unref(m_pScaleCaps);
    Unref(m_pFormatCaps);
    Unref(m_pVideoSink);
    // The sink lets go of the window (and its X connection) on the way to
    // NULL; only then may the window go.
    if (m_pGraph)
        gst_element_set_state(m_pGraph, GST_STATE_NULL);
    if (m_pEvents) {
        // Queued messages hold references to the pipeline that owns the bus:
        // drop them, or neither would ever be freed.
        gst_bus_set_flushing(m_pEvents, TRUE);
        Unref(m_pEvents);
    }
    Unref(m_pGraph);
    if (m_wndVideo && pDisplay) {
        XDestroyWindow(pDisplay, m_wndVideo);
        XFlush(pDisplay);
    }
    m_wndVideo = 0;
    m_bRendered = false;
    m_bPicture = false;
    m_nScannedDuration = 0;
    m_bFullScreen = false;
    m_nScaledWidth = m_nScaledHeight = 0;
    m_eScalingOrder = ScalingOrder::ScaleFirst;
    m_strShownFormat.clear();
    m_bHardwareSink = false;
}

void CGraphPlayer::Play()
{
    if (m_ePlayState == PlayState::Running || !m_pGraph)
        return;
    if (m_bRendered)
        gst_element_set_state(m_pGraph, GST_STATE_PLAYING);
    m_ePlayState = PlayState::Running;
}

void CGraphPlayer::Pause()
{
    if (m_ePlayState == PlayState::Paused || !m_pGraph)
        return;
    if (m_bRendered)
        gst_element_set_state(m_pGraph, GST_STATE_PAUSED);
    m_ePlayState = PlayState::Paused;
}

void CGraphPlayer::Stop()
{
    if (m_ePlayState == PlayState::Stopped)
        return;
    // Stopped keeps the picture and the position, so it rests paused.
    if (m_pGraph && m_bRendered)
        gst_element_set_state(m_pGraph, GST_STATE_PAUSED);
    m_ePlayState = PlayState::Stopped;
}

int32_t CGraphPlayer::HandleGraphEvent()
{
    if (!m_pEvents || !m_pNotify)
        return 0;
    // One batch per call: whatever arrives after the Take() wakes the host
    // again.
    for (GstMessage* pTaken : m_pNotify->Take()) {
        const GstMessagePtr pMsg(pTaken);
        if (GST_MESSAGE_TYPE(pMsg.get()) == GST_MESSAGE_EOS)
            m_app.PostToWindow(m_app.ParentOf(m_hwndHost), WM_KM_PLAYCOMPLETE, 0, 0);
        LogBusMessage(pMsg.get());
    }
    return KM_E_TIMEOUT;
}

int32_t CGraphPlayer::NotifyOwnerMessage(Window wnd, uint32_t nMsg, int32_t wParam, int32_t)
{
    if (!m_pVideoSink)
        return 1;
    Display* pDisplay = m_app.display();
    switch (nMsg) {
    case KM_OWNER_SHOWWINDOW:
        if (wnd && pDisplay) {
            if (wParam)
                XMapWindow(pDisplay, wnd);
            else
                XUnmapWindow(pDisplay, wnd);
            XSync(pDisplay, False);
        }
        RedrawFrame();
        break;
    case KM_OWNER_PAINT:
    case KM_OWNER_SIZE:
    case KM_OWNER_MOVE: RedrawFrame(); break;
    default: break;
    }
    return 0;
}

bool CGraphPlayer::QueryDuration(gint64& nDuration) const
{
    nDuration = 0;
    return m_pGraph && m_bRendered && gst_element_query_duration(m_pGraph, GST_FORMAT_TIME, &nDuration)
           && nDuration > 0;
}

// When the file could not be read through in time, a sound-only file's
// length is its size over the bit rate the parser has seen so far, until
// the parser of the playback works out the true one.
bool CGraphPlayer::EstimateDuration(gint64& nDuration) const
{
    nDuration = 0;
    gint64 nBytes = 0;
    if (!m_pGraph || !m_bRendered || m_bPicture || !gst_element_query_duration(m_pGraph, GST_FORMAT_BYTES, &nBytes)
        || nBytes <= 0)
        return false;
    GstTagList* pTagsOut = nullptr;
    g_signal_emit_by_name(m_pGraph, "get-audio-tags", 0, &pTagsOut);
    const GstTagListPtr pTags(pTagsOut);
    if (!pTags)
        return false;
    guint nBitrate = 0;
    if (!gst_tag_list_get_uint(pTags.get(), GST_TAG_BITRATE, &nBitrate) || nBitrate == 0)
        gst_tag_list_get_uint(pTags.get(), GST_TAG_NOMINAL_BITRATE, &nBitrate);
    if (nBitrate == 0)
        return false;
    nDuration = static_cast<gint64>(gst_util_uint64_scale(static_cast<guint64>(nBytes), 8 * GST_SECOND, nBitrate));
    return nDuration > 0;
}

int32_t CGraphPlayer::GetTotalTime() const
{
    gint64 nDuration = 0;
    if (QueryDuration(nDuration))
        return ToSeconds(nDuration);
    if (m_nScannedDuration > 0)
        return ToSeconds(m_nScannedDuration);
    if (EstimateDuration(nDuration))
        return ToSeconds(nDuration);
    return 0;
}

int32_t CGraphPlayer::GetCurrentPosition() const
{
    gint64 nPosition = 0;
    if (!m_pGraph || !m_bRendered || !gst_element_query_position(m_pGraph, GST_FORMAT_TIME, &nPosition))
        return 0;
    return ToSeconds(nPosition);
}

void CGraphPlayer::SeekTo(gint64 nTime)
{
    if (!m_pGraph || !m_bRendered || nTime < 0)
        return;
    // A flushing seek keeps the pipeline's state: paused stays paused (and
    // prerolls the new frame), playing plays on. Waiting for it to settle
    // lets the next position query see the new place.
    if (gst_element_seek_simple(m_pGraph, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                nTime))
        gst_element_get_state(m_pGraph, nullptr, nullptr, kSeekTimeout);
}

void CGraphPlayer::SetCurrentPosition(int64_t nSeconds)
{
    if (nSeconds < 0)
        return;
    SeekTo(nSeconds * static_cast<gint64>(GST_SECOND));
}

void CGraphPlayer::SeekToEnd()
{
    gint64 nDuration = 0;
    if (!QueryDuration(nDuration) && (nDuration = m_nScannedDuration) <= 0)
        EstimateDuration(nDuration);
    SeekTo(nDuration);
}

int32_t CGraphPlayer::GetVolume() const
{
    if (!m_pGraph)
        return 0;
    gdouble dLinear = 1.0;
    g_object_get(m_pGraph, "volume", &dLinear, nullptr);
    if (dLinear <= 0.0)
        return -10000;
    return static_cast<int32_t>(std::max(-10000L, std::lround(2000.0 * std::log10(dLinear))));
}

void CGraphPlayer::SetVolume(int32_t nVolume)
{
    if (!m_pGraph || nVolume > 0 || nVolume < -10000)
        return;
    // Hundredths of a dB to an amplitude factor; the bottom of the scale is
    // true silence rather than -100 dB.
    const gdouble dLinear = nVolume <= -10000 ? 0.0 : std::pow(10.0, nVolume / 2000.0);
    g_object_set(m_pGraph, "volume", dLinear, nullptr);
}

bool CGraphPlayer::HostSize(int& nWidth, int& nHeight) const
{
    Display* pDisplay = m_app.display();
    XWindowAttributes attrs{};
    if (!pDisplay || !m_hwndHost || !XGetWindowAttributes(pDisplay, m_hwndHost, &attrs))
        return false;
    nWidth = attrs.width;
    nHeight = attrs.height;
    return true;
}

void CGraphPlayer::FitVideoWindow(int nWidth, int nHeight)
{
    Display* pDisplay = m_app.display();
    if (!pDisplay || !m_wndVideo)
        return;
    XUnmapWindow(pDisplay, m_wndVideo);
    XMoveResizeWindow(pDisplay, m_wndVideo, 0, 0, std::max(nWidth, 1), std::max(nHeight, 1));
    if (m_bPicture)
        XMapRaised(pDisplay, m_wndVideo);
    // The sink draws over another connection: the window must be mapped at
    // its new size on the server before it draws.
    XSync(pDisplay, False);
    RedrawFrame();
    SetScaledSize(nWidth, nHeight);
}

void CGraphPlayer::SetScaledSize(int nWidth, int nHeight)
{
    if (!m_pScaleCaps || nWidth < 1 || nHeight < 1)
        return;
    if (nWidth == m_nScaledWidth && nHeight == m_nScaledHeight)
        return;
    m_nScaledWidth = nWidth;
    m_nScaledHeight = nHeight;
    ApplyScaleCaps();
    ChooseScalingOrder();
    // A paused pipeline sends no new frame by itself: cue the current one
    // again at the new size.
    if (m_bRendered && m_ePlayState != PlayState::Running) {
        gint64 nPosition = 0;
        if (gst_element_query_position(m_pGraph, GST_FORMAT_TIME, &nPosition) && nPosition >= 0
            && gst_element_seek_simple(m_pGraph, GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), nPosition))
            gst_element_get_state(m_pGraph, nullptr, nullptr, kSeekTimeout);
    }
}

void CGraphPlayer::ChooseScalingOrder()
{
    if (!m_pFormatCaps || !m_pVideoSink || m_nScaledWidth < 1 || m_nScaledHeight < 1)
        return;
    // The first converter's input is what the decoder gives; the sink's
    // input has the server's format.
    const GstPtr<GstPad> pFilterPad(gst_element_get_static_pad(m_pFormatCaps, "sink"));
    const GstPtr<GstPad> pConvertedPad(pFilterPad ? gst_pad_get_peer(pFilterPad.get()) : nullptr);
    const GstPtr<GstElement> pConvertFirst(pConvertedPad ? gst_pad_get_parent_element(pConvertedPad.get()) : nullptr);
    const GstPtr<GstPad> pDecodedPad(pConvertFirst ? gst_element_get_static_pad(pConvertFirst.get(), "sink") : nullptr);
    const GstPtr<GstPad> pShownPad(gst_element_get_static_pad(m_pVideoSink, "sink"));
    const GstCapsPtr pDecoded(pDecodedPad ? gst_pad_get_current_caps(pDecodedPad.get()) : nullptr);
    const GstCapsPtr pShown(pShownPad ? gst_pad_get_current_caps(pShownPad.get()) : nullptr);
    if (!pDecoded || !pShown || gst_caps_is_empty(pDecoded.get()) || gst_caps_is_empty(pShown.get()))
        return;
    const GstStructure* pIn = gst_caps_get_structure(pDecoded.get(), 0);
    const gchar* pszFormat = gst_structure_get_string(gst_caps_get_structure(pShown.get(), 0), "format");
    const gchar* pszDecoded = gst_structure_get_string(pIn, "format");
    gint nWidth = 0, nHeight = 0, nParN = 1, nParD = 1;
    if (!pszFormat || !pszDecoded || !gst_structure_get_int(pIn, "width", &nWidth)
        || !gst_structure_get_int(pIn, "height", &nHeight) || nWidth < 1 || nHeight < 1)
        return;
    if (!gst_structure_get_fraction(pIn, "pixel-aspect-ratio", &nParN, &nParD) || nParN < 1 || nParD < 1)
        nParN = nParD = 1;
    // The picture as the scaler fits it into the window, aspect kept.
    const double dAspect = static_cast<double>(nWidth) * nParN / (static_cast<double>(nHeight) * nParD);
    double dShownW = m_nScaledWidth, dShownH = m_nScaledHeight;
    if (dShownW > dShownH * dAspect)
        dShownW = dShownH * dAspect;
    else
        dShownH = dShownW / dAspect;
    ScalingOrder eOrder = ScalingOrder::ScaleFirst;
    if (dShownW * dShownH > static_cast<double>(nWidth) * nHeight)
        eOrder = ConvertsWhileEnlarging(gst_video_format_from_string(pszDecoded)) ? ScalingOrder::ConvertWhileEnlarging
                                                                                  : ScalingOrder::ConvertFirst;
    if (eOrder == m_eScalingOrder && m_strShownFormat == pszFormat)
        return;
    m_eScalingOrder = eOrder;
    m_strShownFormat = pszFormat;
    // A changed filter asks the elements before it to negotiate again at
    // the next frame.
    const GstCapsPtr pCaps(eOrder == ScalingOrder::ConvertFirst
                               ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, pszFormat, nullptr)
                               : gst_caps_new_any());
    g_object_set(m_pFormatCaps, "caps", pCaps.get(), nullptr);
    ApplyScaleCaps();
}

// The window's size for the scaler, and the server's format when the
// scaler converts while enlarging.
void CGraphPlayer::ApplyScaleCaps()
{
    if (!m_pScaleCaps || m_nScaledWidth < 1 || m_nScaledHeight < 1)
        return;
    const GstCapsPtr pCaps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, m_nScaledWidth, "height", G_TYPE_INT,
                                               m_nScaledHeight, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                               nullptr));
    if (m_eScalingOrder == ScalingOrder::ConvertWhileEnlarging && !m_strShownFormat.empty())
        gst_caps_set_simple(pCaps.get(), "format", G_TYPE_STRING, m_strShownFormat.c_str(), nullptr);
    g_object_set(m_pScaleCaps, "caps", pCaps.get(), nullptr);
}

void CGraphPlayer::RedrawFrame()
{
    if (m_pVideoSink && m_bRendered)
        gst_video_overlay_expose(GST_VIDEO_OVERLAY(m_pVideoSink));
}

void CGraphPlayer::PutFullMode(bool bFull)
{
    Display* pDisplay = m_app.display();
    if (!m_wndVideo || !pDisplay || !m_bPicture || bFull == m_bFullScreen)
        return;  // a file without a picture has nothing to show full screen
    m_bFullScreen = bFull;
    XSetWindowAttributes attrs{};
    attrs.override_redirect = bFull ? True : False;
    XChangeWindowAttributes(pDisplay, m_wndVideo, CWOverrideRedirect, &attrs);
    if (bFull) {
        // Out of the host and over the whole screen, above everything, with
        // no window manager frame.
        const int nScreen = DefaultScreen(pDisplay);
        const int nWidth = DisplayWidth(pDisplay, nScreen), nHeight = DisplayHeight(pDisplay, nScreen);
        XReparentWindow(pDisplay, m_wndVideo, RootWindow(pDisplay, nScreen), 0, 0);
        XMoveResizeWindow(pDisplay, m_wndVideo, 0, 0, nWidth, nHeight);
        XMapRaised(pDisplay, m_wndVideo);
        XSync(pDisplay, False);
        RedrawFrame();
        SetScaledSize(nWidth, nHeight);
    } else {
        XReparentWindow(pDisplay, m_wndVideo, m_hwndHost, 0, 0);
        int nWidth = 0, nHeight = 0;
        if (HostSize(nWidth, nHeight))
            FitVideoWindow(nWidth, nHeight);
    }
}

void CGraphPlayer::AdjustToWindow()
{
    // In full-screen mode the window follows the screen; leaving it refits.
    if (!m_wndVideo || m_bFullScreen)
        return;
    int nWidth = 0, nHeight = 0;
    if (HostSize(nWidth, nHeight))
        FitVideoWindow(nWidth, nHeight);
}

}  // namespace kinemo
