// Kinemo benchmark. Prints:
//  1. load-to-first-frame (kmLoad until the first frame is cued) and
//     play-to-running (kmPlay until the pipeline reports PLAYING), against a
//     bare playbin drawing into the same window, in the same run (medians);
//  2. resident memory and open file descriptors after 10 and after N
//     kmLoad/kmPlay/kmStop cycles on a short clip.
// Usage: DISPLAY=:81 bench_kinemo [cycles=1000]
#include "kinemo/MediaFixtures.h"
#include "kinemo/include/kinemo.h"

#include <X11/Xlib.h>
#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Set by the log hook when any pipeline completes its change to PLAYING.
std::atomic<Clock::rep> g_playingAt{0};

// Stores only the time of the latest completion, so a later pipeline overwrites an earlier one.
// GStreamer calls a log function on the thread that logs, often a streaming thread, which is why
// the stamp is atomic.
void OnLog(GstDebugCategory*, GstDebugLevel, const gchar*, const gchar*, gint, GObject* object,
           GstDebugMessage* message, gpointer)
{
    // The elements inside a pipeline log their own state changes with the same text; without this
    // test a sink that gets there first would set the stamp.
    if (!object || !GST_IS_PIPELINE(object))
        return;
    const gchar* text = gst_debug_message_get(message);
    if (text && std::strstr(text, "completed state change to PLAYING"))
        g_playingAt = Clock::now().time_since_epoch().count();
}

// Milliseconds from `since` to the stamp left by OnLog, or -1 if none arrives within 5 s. Stamps
// older than `since` belong to an earlier run and are ignored, so nothing has to be reset between
// runs.
double WaitPlaying(Clock::time_point since)
{
    const auto end = since + 5s;
    while (Clock::now() < end) {
        const auto at = g_playingAt.load();
        if (at && Clock::time_point(Clock::duration(at)) >= since)
            return std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(at)) - since).count();
        // The nap delays only the return: the result comes from the hook's own stamp, not from the
        // moment this loop notices it.
        std::this_thread::sleep_for(200us);
    }
    return -1;
}

double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values; 15
// samples give index 7, and an empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The second field of statm is the resident set in pages. With 4096-byte pages, 2560 pages make
// 2560 * 4 = 10240 KB. An unreadable file gives 0.
long ResidentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The count includes the descriptor the iteration itself holds open; both samples carry it, so
// their comparison is unaffected.
int OpenFds()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Events left unread would pile up in Xlib's queue and count towards the resident memory measured
// here.
void DrainX(Display* display)
{
    while (XPending(display)) {
        XEvent ev;
        XNextEvent(display, &ev);
    }
}

// The same work without Kinemo: playbin into the same window.
void BarePlaybin(const std::string& uri, Window host, double& load, double& play)
{
    const auto t0 = Clock::now();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("ximagesink", nullptr);
    // The handle must be set before the sink starts, or it would open a window of its own.
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink), host);
    // playbin takes over the sink's floating reference, so only playbin is unreferenced at the
    // end.
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", sink, nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    // The change to PAUSED is asynchronous; this waits up to 10 s for the first frame to reach the
    // sink, which ends the load time.
    gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND);
    const auto t1 = Clock::now();
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    play = WaitPlaying(t1);
    load = Ms(t0, t1);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
}

// The load time is simply how long kmLoad takes to return; kmQuit falls outside both timings.
void KinemoPlay(const std::wstring& path, double& load, double& play)
{
    const auto t0 = Clock::now();
    kmLoad(path.c_str());
    const auto t1 = Clock::now();
    kmPlay();
    play = WaitPlaying(t1);
    load = Ms(t0, t1);
    kmQuit();
}

}  // namespace

int main(int argc, char** argv)
{
    // The first memory sample is taken at cycle 10, so fewer cycles are raised to 10; an argument
    // that is no number counts as 0 and also becomes 10.
    const int cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    gst_init(nullptr, nullptr);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_kinemo needs an X display (DISPLAY)\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Window top = XCreateSimpleWindow(display, root, 0, 0, 800, 480, 0, 0, 0x404040);
    const Window host = XCreateSimpleWindow(display, top, 0, 0, 640, 360, 0, 0, 0);
    XMapWindow(display, top);
    XMapWindow(display, host);
    // The server must know the windows before a player uses their ids over another connection.
    XSync(display, False);

    kmtest::MediaFolder media;
    const auto clip = media / "clip.avi", shortClip = media / "short.avi";
    if (!kmtest::MakeMjpegAvi(clip, 75, 25, "smpte", 320, 240) || !kmtest::MakeMjpegAvi(shortClip, 10, 25)) {
        std::fprintf(stderr, "could not make the test clips\n");
        return 1;
    }
    gchar* uri = gst_filename_to_uri(clip.c_str(), nullptr);
    const std::wstring wclip = kmtest::Wide(clip), wshort = kmtest::Wide(shortClip);

    // Without the default handler the state messages are not printed, which would cost time inside
    // the measurements.
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(OnLog, nullptr, nullptr);
    // OnLog depends on this level: the PLAYING message is logged at INFO in this category, and
    // without it WaitPlaying would time out.
    gst_debug_set_threshold_for_name("GST_STATES", GST_LEVEL_INFO);

    kmInitialize();
    kmAttach(host);

    // Warm up both paths (plugin loading, first X connections).
    double load = 0, play = 0;
    BarePlaybin(uri, host, load, play);
    KinemoPlay(wclip, load, play);

    std::vector<double> kmLoadMs, kmPlayMs, bareLoadMs, barePlayMs;
    // The two players alternate, so a change in the machine's load falls on both alike.
    for (int i = 0; i < 15; ++i) {
        KinemoPlay(wclip, load, play);
        kmLoadMs.push_back(load);
        kmPlayMs.push_back(play);
        BarePlaybin(uri, host, load, play);
        bareLoadMs.push_back(load);
        barePlayMs.push_back(play);
        DrainX(display);
    }
    g_free(uri);
    // The memory cycles need no time stamps, so the state messages stop here.
    gst_debug_set_threshold_for_name("GST_STATES", GST_LEVEL_NONE);

    const double kl = Median(kmLoadMs), bl = Median(bareLoadMs), kp = Median(kmPlayMs), bp = Median(barePlayMs);
    std::printf("latency (median of 15, 320x240 MJPEG into a 640x360 window)\n");
    std::printf("  load-to-first-frame  kinemo %7.1f ms   bare playbin %7.1f ms   ratio %.2f (goal <= 1.20)\n", kl, bl,
                bl > 0 ? kl / bl : 0);
    std::printf("  play-to-running      kinemo %7.1f ms   bare playbin %7.1f ms   ratio %.2f (goal <= 1.20)\n", kp, bp,
                bp > 0 ? kp / bp : 0);
    std::fflush(stdout);

    // Both samples are taken with a player loaded, after the same steps.
    long rssAt10 = 0, rssAtN = 0;
    int fdsAt10 = 0, fdsAtN = 0;
    const auto start = Clock::now();
    // kmQuit is not called inside the loop, so the samples compare loading over an existing player
    // again and again.
    for (int i = 1; i <= cycles; ++i) {
        kmLoad(wshort.c_str());
        kmPlay();
        kmStop();
        kmHandleGraphEvent();
        DrainX(display);
        // The first ten cycles let one-time allocations settle before the baseline. With cycles =
        // 10 both samples fall in the same pass.
        if (i == 10) {
            rssAt10 = ResidentKb();
            fdsAt10 = OpenFds();
        }
        if (i == cycles) {
            rssAtN = ResidentKb();
            fdsAtN = OpenFds();
        }
    }
    kmQuit();
    std::printf("memory over %d kmLoad/kmPlay/kmStop cycles (%.1f s)\n", cycles,
                std::chrono::duration<double>(Clock::now() - start).count());
    std::printf("  resident after 10 %ld KB, after %d %ld KB, growth %+.1f MB (goal <= 20 MB)\n", rssAt10, cycles,
                rssAtN, (rssAtN - rssAt10) / 1024.0);
    std::printf("  open file descriptors after 10 %d, after %d %d (goal: equal)\n", fdsAt10, cycles, fdsAtN);
    // Closing the display destroys the host window, so Kinemo is shut down first.
    kmUninitialize();
    XCloseDisplay(display);
    return 0;
}
