// Soak of the engine as an unattended host drives it: N chained plays of
// one-second clips, where kmHandleGraphEvent is called only when a
// WM_KM_GRAPHEVENT arrives and the next clip is loaded only when
// WM_KM_PLAYCOMPLETE arrives. Prints:
//  - stalls: plays whose end never arrived within the clip's length + 5 s
//    (and how many of those had the end waiting unannounced);
//  - resident memory and open file descriptors after the warm-up and at the
//    end, and the highest descriptor count seen;
//  - the gap from the end of one clip to the first frame of the next, as a
//    second X connection sees the screen: each clip is one colour with a
//    last frame of a second colour; the end is when that last frame
//    appeared plus one frame time, the first frame is the first sample of
//    the next clip's colour. Median and worst.
// Usage: DISPLAY=:82 bench_video_soak [plays=1000]
#include "../common/ColourClips.h"
#include "kinemo/MediaFixtures.h"
#include "kinemo/include/kinemo.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kFps = 25;
constexpr int kFrames = 25;  // 1 s per clip
constexpr int kHostX = 10, kHostY = 10, kHostW = 320, kHostH = 240;

using ClipKind = benchclips::ColourClip;
const ClipKind kKinds[] = {
    {"red.avi", 0xff0000, 0xffff00, "jpegenc ! avimux"},
    {"blue.mov", 0x0000ff, 0x00ffff, "openh264enc gop-size=25 ! h264parse ! mp4mux"},
    {"green.wmv", 0x00ff00, 0xff00ff, "avenc_wmv2 ! asfmux"},
};
constexpr int kKindCount = 3;

bool MakeClip(const std::filesystem::path& file, const ClipKind& k)
{
    return benchclips::Make(file, k, kFrames, kFps, 160, 120);
}

// Which colour of which kind a sample shows: kind*2 (body) or kind*2+1
// (last frame); -1 for anything else.
int Classify(unsigned r, unsigned g, unsigned b)
{
    return benchclips::Classify(kKinds, r, g, b, 70);
}

long RssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

int OpenFds()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

struct Sample {
    Clock::time_point at;
    int cls;
};

// The host's side: answers WM_KM_GRAPHEVENT with kmHandleGraphEvent and
// nothing else; returns true at the first WM_KM_PLAYCOMPLETE before
// `deadline`.
bool RunUntilComplete(Display* dpy, Atom atom, Clock::time_point deadline)
{
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != ClientMessage || ev.xclient.message_type != atom)
                continue;
            if (ev.xclient.data.l[0] == WM_KM_GRAPHEVENT)
                kmHandleGraphEvent();
            else if (ev.xclient.data.l[0] == WM_KM_PLAYCOMPLETE)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int plays = argc > 1 ? std::max(3, std::atoi(argv[1])) : 1000;
    kmtest::MediaFolder folder;
    for (const ClipKind& k : kKinds) {
        if (!MakeClip(folder / k.name, k)) {
            std::fprintf(stderr, "bench_video_soak: could not encode %s\n", k.name);
            return 1;
        }
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "bench_video_soak: needs an X display\n");
        return 1;
    }
    const Window top = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 480, 360, 0, 0, 0x404040);
    const Window host = XCreateSimpleWindow(dpy, top, kHostX, kHostY, kHostW, kHostH, 0, 0, 0);
    XMapWindow(dpy, top);
    XMapWindow(dpy, host);
    XSync(dpy, False);
    const Atom atom = XInternAtom(dpy, KM_MESSAGE_ATOM, False);
    kmInitialize();
    kmAttach(host);

    // The sampler: its own connection, the middle of the host window.
    std::vector<Sample> samples;
    std::mutex lock;
    std::atomic<bool> stop{false};
    std::thread sampler([&] {
        Display* s = XOpenDisplay(nullptr);
        const Window root = DefaultRootWindow(s);
        int last = -2;
        while (!stop) {
            XImage* img = XGetImage(s, root, kHostX + kHostW / 2, kHostY + kHostH / 2, 1, 1, AllPlanes, ZPixmap);
            if (img) {
                const unsigned long px = XGetPixel(img, 0, 0);
                XDestroyImage(img);
                const int cls = Classify((px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff);
                if (cls != last) {
                    std::lock_guard<std::mutex> g(lock);
                    samples.push_back({Clock::now(), cls});
                    last = cls;
                }
            }
            std::this_thread::sleep_for(500us);
        }
        XCloseDisplay(s);
    });

    constexpr int kWarmUp = 20;
    long rssWarm = 0;
    int fdsWarm = 0, fdsMax = 0, stalls = 0, unannounced = 0;
    const auto started = Clock::now();
    for (int play = 0; play < plays; ++play) {
        const ClipKind& k = kKinds[play % kKindCount];
        const std::wstring path = kmtest::Wide(folder / k.name);
        kmLoad(path.c_str());
        kmPlay();
        if (!RunUntilComplete(dpy, atom, Clock::now() + 1s + 5s)) {
            ++stalls;
            kmHandleGraphEvent();  // was the end there, unannounced?
            if (RunUntilComplete(dpy, atom, Clock::now() + 300ms))
                ++unannounced;
            std::printf("stall at play %d (%s)\n", play, k.name);
        }
        if (play + 1 == kWarmUp) {
            rssWarm = RssKb();
            fdsWarm = OpenFds();
        }
        if (play >= kWarmUp)
            fdsMax = std::max(fdsMax, OpenFds());
        if ((play + 1) % 100 == 0) {
            std::printf("%d plays, %.0f s, rss %ld kB, fds %d\n", play + 1,
                        std::chrono::duration<double>(Clock::now() - started).count(), RssKb(), OpenFds());
            std::fflush(stdout);
        }
    }
    kmStop();
    stop = true;
    sampler.join();
    const long rssEnd = RssKb();
    const int fdsEnd = OpenFds();
    kmQuit();

    // Gaps: the last frame of kind i seen at t; the next kind's body at u.
    std::vector<double> gaps;
    const double frameMs = 1000.0 / kFps;
    for (size_t n = 0; n < samples.size(); ++n) {
        if (samples[n].cls < 0 || samples[n].cls % 2 != 1)
            continue;
        const int nextBody = ((samples[n].cls / 2 + 1) % kKindCount) * 2;
        for (size_t j = n + 1; j < samples.size(); ++j) {
            if (samples[j].cls == nextBody) {
                gaps.push_back(std::chrono::duration<double, std::milli>(samples[j].at - samples[n].at).count()
                               - frameMs);
                break;
            }
            if (samples[j].cls >= 0 && samples[j].cls % 2 == 1)
                break;  // another end first: this change was not seen whole
        }
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf("plays: %d in %.0f s\n", plays, std::chrono::duration<double>(Clock::now() - started).count());
    std::printf("stalls: %d (end waiting unannounced: %d)  (goal 0)\n", stalls, unannounced);
    std::printf("rss: %ld kB after %d plays, %ld kB at the end: growth %.1f MB  (goal <= 10 MB)\n", rssWarm, kWarmUp,
                rssEnd, (rssEnd - rssWarm) / 1024.0);
    std::printf("fds: %d after %d plays, %d at the end, at most %d  (goal flat)\n", fdsWarm, kWarmUp, fdsEnd, fdsMax);
    if (gaps.empty()) {
        std::printf("gaps: none seen (%zu samples)\n", samples.size());
        return 1;
    }
    std::printf(
        "gaps end -> next first frame: %zu seen, median %.0f ms, 95th %.0f ms, worst %.0f ms  "
        "(goals <= 150 / <= 300 ms)\n",
        gaps.size(), gaps[gaps.size() / 2], gaps[gaps.size() * 95 / 100], gaps.back());
    XCloseDisplay(dpy);
    return stalls == 0 ? 0 : 2;
}
