// What high-definition video costs. Two clips are made at run time, 10 s
// each: 1080p30 H.264 (High profile, about 6 Mb/s) and 720p30 WMV. For each
// clip and round, in turn:
//   floor    the file decoded into a synced fake sink (what decoding alone
//            costs, the least any player can spend);
//   area     Kinemo playing it in a host window the size of the kiosk's
//            video area at 1920x1080 (1508x765);
//   full     Kinemo playing it in full view (kmPutFullMode, the screen);
//   playbin  a bare playbin into the same window, converting and scaling
//            as a plain pipeline does (for comparison).
// Prints the CPU seconds of this process per second of video (all threads),
// the ratio to the floor of the same round, the X server's CPU over the same
// time where it can be found (a server of this machine), the frames the
// video sink rendered and dropped (its own statistics), and the frames of
// the clip never shown: those the sink dropped for lateness and those the
// decoder skipped when the sink reported it late (the sink never sees
// these). The load average at each round's start stands beside it: on a
// shared machine, a play that cannot get its share of the processors falls
// behind. Goals: area and full at most 1.5 x the floor, 0 frames not shown.
// Usage: DISPLAY=:81 bench_video_hd [rounds=2] [clip] [play]   (a 1920x1080
// screen). `clip` keeps only the clips whose name contains it ("WMV",
// "H.264"); `play` ("area" or "full") keeps only that Kinemo play beside
// the floor, for profiling one play (perf record -p on this process).
#include "kinemo/MediaFixtures.h"
#include "kinemo/include/kinemo.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kAreaX = 392, kAreaY = 115, kAreaW = 1508, kAreaH = 765;
constexpr double kSeconds = 10.0;
constexpr guint64 kFrames = 300;  // 10 s at 30 frames a second

// The last video sink any pipeline of this process took in, seen through
// the bins' element-added signal, so its statistics can be read after a
// play whichever player built it.
std::mutex g_sinkLock;
GstElement* g_pSink = nullptr;  // guarded by g_sinkLock; a reference of its own

gboolean OnElementAdded(GSignalInvocationHint*, guint nValues, const GValue* pValues, gpointer)
{
    if (nValues < 2)
        return TRUE;
    auto* pElement = static_cast<GstElement*>(g_value_get_object(&pValues[1]));
    GstElementFactory* pFactory = pElement ? gst_element_get_factory(pElement) : nullptr;
    const char* pszName = pFactory ? GST_OBJECT_NAME(pFactory) : "";
    const bool bVideoSink = std::strcmp(pszName, "ximagesink") == 0 || std::strcmp(pszName, "xvimagesink") == 0
                            || std::strcmp(pszName, "glimagesinkelement") == 0 || std::strcmp(pszName, "fakesink") == 0;
    if (bVideoSink) {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        if (g_pSink)
            gst_object_unref(g_pSink);
        g_pSink = GST_ELEMENT(gst_object_ref(pElement));
    }
    return TRUE;  // stay connected
}

struct SinkStats {
    guint64 nRendered = 0, nDropped = 0;
};

SinkStats TakeSinkStats()
{
    SinkStats stats;
    std::lock_guard<std::mutex> guard(g_sinkLock);
    if (!g_pSink)
        return stats;
    GstStructure* pStats = nullptr;
    g_object_get(g_pSink, "stats", &pStats, nullptr);
    if (pStats) {
        gst_structure_get_uint64(pStats, "rendered", &stats.nRendered);
        gst_structure_get_uint64(pStats, "dropped", &stats.nDropped);
        gst_structure_free(pStats);
    }
    gst_object_unref(g_pSink);
    g_pSink = nullptr;
    return stats;
}

double ProcessCpu()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec / 1e6;
}

// The X server of DISPLAY when it runs on this machine: its process id, or 0.
int FindXServer()
{
    const char* pszDisplay = std::getenv("DISPLAY");
    if (!pszDisplay || pszDisplay[0] != ':')
        return 0;
    const std::string display(pszDisplay, std::strcspn(pszDisplay, "."));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string arg; std::getline(in, arg, '\0');)
            args.push_back(arg);
        if (args.empty())
            continue;
        const std::string program = std::filesystem::path(args[0]).filename().string();
        if ((program == "Xvfb" || program == "Xorg" || program == "X")
            && std::find(args.begin(), args.end(), display) != args.end())
            return std::atoi(name.c_str());
    }
    return 0;
}

double ServerCpu(int nPid)
{
    if (!nPid)
        return 0;
    std::ifstream in("/proc/" + std::to_string(nPid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long nUser = 0, nSystem = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            nUser = std::stoull(field);
        if (i == 15)
            nSystem = std::stoull(field);
    }
    return static_cast<double>(nUser + nSystem) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Sample {
    double dCpu = 0, dServer = 0;
    SinkStats stats;
    bool bOk = false;
};

// Frames of the clip the sink never drew, whoever skipped them.
guint64 NotShown(const Sample& s)
{
    return s.stats.nRendered < kFrames ? kFrames - s.stats.nRendered : 0;
}

// Runs `pPipeline` to its end; the caller has set it up.
bool RunToEnd(GstElement* pPipeline)
{
    gst_element_set_state(pPipeline, GST_STATE_PLAYING);
    GstBus* pBus = gst_element_get_bus(pPipeline);
    GstMessage* pMsg = gst_bus_timed_pop_filtered(pBus, static_cast<GstClockTime>(kSeconds * 3) * GST_SECOND,
                                                  GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool bOk = pMsg && GST_MESSAGE_TYPE(pMsg) == GST_MESSAGE_EOS;
    if (pMsg)
        gst_message_unref(pMsg);
    gst_object_unref(pBus);
    return bOk;
}

Sample Floor(const std::string& uri, int nServer)
{
    Sample s;
    GError* pError = nullptr;
    GstElement* pPipeline = gst_parse_launch("uridecodebin name=src ! fakesink sync=true", &pError);
    g_clear_error(&pError);
    if (!pPipeline)
        return s;
    GstElement* pSrc = gst_bin_get_by_name(GST_BIN(pPipeline), "src");
    g_object_set(pSrc, "uri", uri.c_str(), nullptr);
    gst_object_unref(pSrc);
    gst_element_set_state(pPipeline, GST_STATE_PAUSED);
    gst_element_get_state(pPipeline, nullptr, nullptr, 10 * GST_SECOND);
    const double c0 = ProcessCpu(), x0 = ServerCpu(nServer);
    s.bOk = RunToEnd(pPipeline);
    s.dCpu = ProcessCpu() - c0;
    s.dServer = ServerCpu(nServer) - x0;
    s.stats = TakeSinkStats();
    gst_element_set_state(pPipeline, GST_STATE_NULL);
    gst_object_unref(pPipeline);
    return s;
}

// A bare playbin into `host`, converting and scaling as it does by itself.
Sample BarePlaybin(const std::string& uri, Window host, Display* pDisplay, int nServer)
{
    Sample s;
    GError* pError = nullptr;
    GstElement* pSinkBin = gst_parse_bin_from_description(
        ("capsfilter caps=video/x-raw,width=" + std::to_string(kAreaW) + ",height=" + std::to_string(kAreaH)
         + ",pixel-aspect-ratio=1/1 ! ximagesink name=xsink display=" + DisplayString(pDisplay))
            .c_str(),
        TRUE, &pError);
    g_clear_error(&pError);
    GstElement* pPlaybin = gst_element_factory_make("playbin", nullptr);
    if (!pSinkBin || !pPlaybin)
        return s;
    GstElement* pSink = gst_bin_get_by_name(GST_BIN(pSinkBin), "xsink");
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(pSink), host);
    gst_object_unref(pSink);
    g_object_set(pPlaybin, "uri", uri.c_str(), "video-sink", pSinkBin, nullptr);
    gst_element_set_state(pPlaybin, GST_STATE_PAUSED);
    gst_element_get_state(pPlaybin, nullptr, nullptr, 10 * GST_SECOND);
    const double c0 = ProcessCpu(), x0 = ServerCpu(nServer);
    s.bOk = RunToEnd(pPlaybin);
    s.dCpu = ProcessCpu() - c0;
    s.dServer = ServerCpu(nServer) - x0;
    s.stats = TakeSinkStats();
    gst_element_set_state(pPlaybin, GST_STATE_NULL);
    gst_object_unref(pPlaybin);
    return s;
}

// Kinemo from kmPlay to its WM_KM_PLAYCOMPLETE, driven as a host drives it.
Sample KinemoPlay(const std::wstring& path, bool bFull, Display* pDisplay, Atom atom, int nServer)
{
    Sample s;
    kmLoad(path.c_str());
    if (kmGetTotalTime() <= 0)
        return s;
    if (bFull)
        kmPutFullMode(1);
    const double c0 = ProcessCpu(), x0 = ServerCpu(nServer);
    kmPlay();
    const auto deadline = Clock::now() + std::chrono::duration<double>(kSeconds * 3);
    while (!s.bOk && Clock::now() < deadline) {
        while (XPending(pDisplay)) {
            XEvent ev;
            XNextEvent(pDisplay, &ev);
            if (ev.type != ClientMessage || ev.xclient.message_type != atom)
                continue;
            if (ev.xclient.data.l[0] == WM_KM_GRAPHEVENT)
                kmHandleGraphEvent();
            else if (ev.xclient.data.l[0] == WM_KM_PLAYCOMPLETE)
                s.bOk = true;
        }
        // Sleeps on the connection as a host's event loop does: waking
        // every few milliseconds to look would be counted as Kinemo's.
        pollfd fd{ConnectionNumber(pDisplay), POLLIN, 0};
        if (!XPending(pDisplay))
            ::poll(&fd, 1, 100);
    }
    s.dCpu = ProcessCpu() - c0;
    s.dServer = ServerCpu(nServer) - x0;
    s.stats = TakeSinkStats();
    if (bFull)
        kmPutFullMode(0);
    kmQuit();
    return s;
}

std::string VideoPathOf(Display* pDisplay, Window wnd)
{
    Atom type = 0;
    int nFormat = 0;
    unsigned long nItems = 0, nAfter = 0;
    unsigned char* pData = nullptr;
    std::string value = "(not announced)";
    if (XGetWindowProperty(pDisplay, wnd, XInternAtom(pDisplay, KM_VIDEO_PATH_ATOM, False), 0, 64, False, XA_STRING,
                           &type, &nFormat, &nItems, &nAfter, &pData)
            == Success
        && pData && nFormat == 8)
        value.assign(reinterpret_cast<const char*>(pData), nItems);
    if (pData)
        XFree(pData);
    return value;
}

double LoadAverage()
{
    double dLoad = 0;
    std::ifstream("/proc/loadavg") >> dLoad;
    return dLoad;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Clip {
    const char* pszName;
    const char* pszFile;
    std::string encoder;
    int nWidth, nHeight;
};

// Moving colour bars under a light veil of coarse noise: detail that keeps
// the encoder at its bit rate, as a filmed picture does.
std::string ClipPipeline(const Clip& clip)
{
    const std::string size = "width=" + std::to_string(clip.nWidth) + ",height=" + std::to_string(clip.nHeight);
    return "compositor name=mix sink_1::alpha=0.35 ! video/x-raw," + size + " ! videoconvert ! " + clip.encoder
           + " ! filesink name=out "
             "videotestsrc num-buffers="
           + std::to_string(kFrames) + " pattern=smpte horizontal-speed=4 ! video/x-raw,"
           + size
           + ",framerate=30/1 ! mix. "
             "videotestsrc num-buffers="
           + std::to_string(kFrames) + " pattern=snow ! video/x-raw,width=240,height=135,framerate=30/1 ! "
             "videoscale method=nearest-neighbour ! video/x-raw,"
           + size + " ! mix.";
}

}  // namespace

int main(int argc, char** argv)
{
    const int nRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const std::string onlyClip = argc > 2 ? argv[2] : "";
    const std::string onlyPlay = argc > 3 ? argv[3] : "";
    gst_init(nullptr, nullptr);
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) {
        std::fprintf(stderr, "bench_video_hd needs an X display (DISPLAY)\n");
        return 1;
    }
    const int nScreen = DefaultScreen(pDisplay);
    const int nScreenW = DisplayWidth(pDisplay, nScreen), nScreenH = DisplayHeight(pDisplay, nScreen);
    const Window top =
        XCreateSimpleWindow(pDisplay, RootWindow(pDisplay, nScreen), 0, 0, nScreenW, nScreenH, 0, 0, 0x404040);
    const Window host = XCreateSimpleWindow(pDisplay, top, kAreaX, kAreaY, kAreaW, kAreaH, 0, 0, 0);
    XMapWindow(pDisplay, top);
    XMapWindow(pDisplay, host);
    XSync(pDisplay, False);
    const int nServer = FindXServer();

    g_type_class_unref(g_type_class_ref(GST_TYPE_BIN));
    g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, OnElementAdded, nullptr, nullptr);

    const Clip clips[] = {
        {"1080p30 H.264", "hd.mp4",
         "x264enc bitrate=6000 speed-preset=superfast key-int-max=60 ! video/x-h264,profile=high ! h264parse ! mp4mux",
         1920, 1080},
        {"720p30 WMV", "hd.wmv", "avenc_wmv2 bitrate=4000000 ! asfmux", 1280, 720},
    };
    kmtest::MediaFolder media;
    std::printf("making the clips (10 s each)...\n");
    std::fflush(stdout);
    for (const Clip& clip : clips) {
        if (std::strstr(clip.pszName, onlyClip.c_str()) == nullptr)
            continue;
        if (!kmtest::Encode(ClipPipeline(clip), media / clip.pszFile, 900)) {
            std::fprintf(stderr, "could not make %s\n", clip.pszFile);
            return 1;
        }
    }

    kmInitialize();
    kmAttach(host);
    const Atom atom = XInternAtom(pDisplay, KM_MESSAGE_ATOM, False);
    std::printf("screen %dx%d, video area %dx%d, video path %s, X server %s\n", nScreenW, nScreenH, kAreaW, kAreaH,
                VideoPathOf(pDisplay, host).c_str(), nServer ? "found" : "not found (its CPU is not shown)");

    for (const Clip& clip : clips) {
        if (std::strstr(clip.pszName, onlyClip.c_str()) == nullptr)
            continue;
        const auto file = media / clip.pszFile;
        gchar* pszUri = gst_filename_to_uri(file.c_str(), nullptr);
        const std::string uri = pszUri;
        g_free(pszUri);
        const std::wstring wide = kmtest::Wide(file);
        std::printf(
            "\n%s, %.1f MB, %d round(s); CPU s per s of video (X server's in brackets), frames rendered/dropped "
            "by the sink, frames not shown\n",
            clip.pszName, std::filesystem::file_size(file) / 1e6, nRounds);
        std::vector<double> floors, areas, fulls, bares, areaRatios, fullRatios;
        guint64 nNotShown = 0;
        bool bAllEnded = true;
        for (int r = 0; r < nRounds; ++r) {
            const double dLoad = LoadAverage();
            const Sample floor = Floor(uri, nServer);
            const bool bArea = onlyPlay.empty() || onlyPlay == "area";
            const bool bFull = onlyPlay.empty() || onlyPlay == "full";
            const Sample area = bArea ? KinemoPlay(wide, false, pDisplay, atom, nServer) : Sample{};
            const Sample full = bFull ? KinemoPlay(wide, true, pDisplay, atom, nServer) : Sample{};
            const Sample bare = onlyPlay.empty() ? BarePlaybin(uri, host, pDisplay, nServer) : Sample{};
            const auto line = [](const char* pszWhat, const Sample& s, double dFloor) {
                std::printf("    %-8s %5.3f (%5.3f)  x%4.2f  %3llu/%llu  %3llu%s\n", pszWhat, s.dCpu / kSeconds,
                            s.dServer / kSeconds, dFloor > 0 ? s.dCpu / dFloor : 0,
                            static_cast<unsigned long long>(s.stats.nRendered),
                            static_cast<unsigned long long>(s.stats.nDropped),
                            static_cast<unsigned long long>(NotShown(s)), s.bOk ? "" : "  (did not reach the end)");
            };
            std::printf("  round %d (load average %.2f)\n", r + 1, dLoad);
            line("floor", floor, floor.dCpu);
            if (bArea)
                line("area", area, floor.dCpu);
            if (bFull)
                line("full", full, floor.dCpu);
            if (onlyPlay.empty())
                line("playbin", bare, floor.dCpu);
            std::fflush(stdout);
            floors.push_back(floor.dCpu / kSeconds);
            areas.push_back(area.dCpu / kSeconds);
            fulls.push_back(full.dCpu / kSeconds);
            bares.push_back(bare.dCpu / kSeconds);
            if (floor.dCpu > 0) {
                areaRatios.push_back(area.dCpu / floor.dCpu);
                fullRatios.push_back(full.dCpu / floor.dCpu);
            }
            nNotShown += (bArea ? NotShown(area) : 0) + (bFull ? NotShown(full) : 0);
            bAllEnded = bAllEnded && (area.bOk || !bArea) && (full.bOk || !bFull);
        }
        std::printf(
            "  median: floor %.3f, area %.3f (x%.2f, goal <= 1.50), full %.3f (x%.2f, goal <= 1.50), "
            "playbin %.3f; Kinemo frames not shown %llu (goal 0)%s\n",
            Median(floors), Median(areas), Median(areaRatios), Median(fulls), Median(fullRatios), Median(bares),
            static_cast<unsigned long long>(nNotShown), bAllEnded ? "" : "; a Kinemo play did not reach the end");
        std::fflush(stdout);
    }
    kmUninitialize();
    XCloseDisplay(pDisplay);
    return 0;
}
