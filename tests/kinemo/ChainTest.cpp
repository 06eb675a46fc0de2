// The engine driven the way an unattended host drives it: kmHandleGraphEvent
// is called only when a WM_KM_GRAPHEVENT arrives, never by a timer, and the
// next file is loaded only when WM_KM_PLAYCOMPLETE arrives. A wake-up lost
// anywhere between the streaming threads and the host shows up here as a
// clip whose end never comes.
#include <gtest/gtest.h>

#include <memory>

#include "MediaFixtures.h"
#include "kinemo/include/kinemo.h"

// After GoogleTest: Xlib's macros (None, Bool) collide with its names.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Clip {
    const char* name;
    std::chrono::milliseconds length;
};

// Short clips of every kind the kiosk lists, each about 0.4 s.
const Clip kClips[] = {
    {"mjpeg.avi", 400ms},  {"h264.mp4", 400ms}, {"wmv2.wmv", 400ms},
    {"theora.ogg", 400ms}, {"xing.mp3", 400ms}, {"plain.mp3", 400ms},
};

class Chain : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_media = std::make_unique<kmtest::MediaFolder>();
        const auto& m = *s_media;
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "mjpeg.avi", 4, 10, "red"));
        ASSERT_TRUE(kmtest::MakeH264Mp4(m / "h264.mp4", 8, 20));
        ASSERT_TRUE(kmtest::MakeWmvClip(m / "wmv2.wmv", 4, 10));
        ASSERT_TRUE(kmtest::MakeTheoraOgg(m / "theora.ogg", 8, 20));
        ASSERT_TRUE(kmtest::MakeMp3Tone(m / "xing.mp3", 0.4, true));
        ASSERT_TRUE(kmtest::MakeMp3Tone(m / "plain.mp3", 0.4, false));
        ASSERT_TRUE(kmtest::MakeMp3Tone(m / "vbr-2.5s.mp3", 2.5, false));
        ASSERT_TRUE(kmtest::MakeMp3Tone(m / "cbr-2.5s.mp3", 2.5, false, 128));
        ASSERT_TRUE(kmtest::MakeMp3Tone(m / "xing-2.5s.mp3", 2.5, true));
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "red-2.5s.avi", 25, 10, "red"));

        s_display = XOpenDisplay(nullptr);
        ASSERT_NE(s_display, nullptr) << "needs an X display";
        s_top = XCreateSimpleWindow(s_display, DefaultRootWindow(s_display), 0, 0, 480, 360, 0, 0, 0x404040);
        s_host = XCreateSimpleWindow(s_display, s_top, 10, 10, 320, 240, 0, 0, 0);
        XMapWindow(s_display, s_top);
        XMapWindow(s_display, s_host);
        XSync(s_display, False);
        s_atom = XInternAtom(s_display, KM_MESSAGE_ATOM, False);
        kmInitialize();
        kmAttach(s_host);
    }
    static void TearDownTestSuite()
    {
        kmQuit();
        if (s_display)
            XCloseDisplay(s_display);
        s_display = nullptr;
        s_media.reset();
    }
    void TearDown() override { kmQuit(); }

    static void Load(const std::string& name) { kmLoad(kmtest::Wide(*s_media / name).c_str()); }

    // The host's event loop until `deadline` or the first WM_KM_PLAYCOMPLETE
    // (when `stopAtComplete`). Answers WM_KM_GRAPHEVENT, and nothing else,
    // with kmHandleGraphEvent. Returns the number of completions seen.
    static int Run(Clock::time_point deadline, bool stopAtComplete)
    {
        int completes = 0;
        while (Clock::now() < deadline) {
            while (XPending(s_display)) {
                XEvent ev;
                XNextEvent(s_display, &ev);
                if (ev.type != ClientMessage || ev.xclient.message_type != s_atom)
                    continue;
                if (ev.xclient.data.l[0] == WM_KM_GRAPHEVENT)
                    kmHandleGraphEvent();
                else if (ev.xclient.data.l[0] == WM_KM_PLAYCOMPLETE)
                    ++completes;
            }
            if (stopAtComplete && completes)
                return completes;
            // Sleep in the X connection until something comes or the deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd fd{ConnectionNumber(s_display), POLLIN, 0};
            if (left.count() > 0)
                poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
        }
        return completes;
    }

    // Whether the host window has a mapped child (the engine's video window).
    static bool HostCovered()
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool mapped = false;
        if (XQueryTree(s_display, s_host, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attrs{};
                if (XGetWindowAttributes(s_display, children[i], &attrs) && attrs.map_state == IsViewable)
                    mapped = true;
            }
            if (children)
                XFree(children);
        }
        return mapped;
    }

    static std::unique_ptr<kmtest::MediaFolder> s_media;
    static Display* s_display;
    static Window s_top, s_host;
    static Atom s_atom;
};

std::unique_ptr<kmtest::MediaFolder> Chain::s_media;
Display* Chain::s_display = nullptr;
Window Chain::s_top = 0;
Window Chain::s_host = 0;
Atom Chain::s_atom = 0;

TEST_F(Chain, EveryEndOfAChainOfMixedClipsArrivesExactlyOnce)
{
    constexpr int kPlays = 200;
    struct Stall {
        int play;
        const char* clip;
        bool endWasWaiting;  // a drain by hand found the end: the wake-up was lost
    };
    std::vector<Stall> stalls;
    std::vector<std::string> early;
    const size_t kinds = sizeof kClips / sizeof kClips[0];
    for (int play = 0; play < kPlays; ++play) {
        const Clip& clip = kClips[static_cast<size_t>(play) % kinds];
        Load(clip.name);
        const auto started = Clock::now();
        kmPlay();
        // The end must come, and only once: a second one for the same clip
        // would end the next clip before its time.
        if (!Run(started + clip.length + 8s, true)) {
            kmHandleGraphEvent();
            stalls.push_back({play, clip.name, Run(Clock::now() + 300ms, true) > 0});
            continue;
        }
        if (Clock::now() - started < clip.length / 2)
            early.push_back(std::to_string(play) + " " + clip.name);
    }
    kmStop();
    EXPECT_EQ(Run(Clock::now() + 1s, false), 0) << "an end arrived twice";
    for (const Stall& s : stalls)
        ADD_FAILURE() << "play " << s.play << " (" << s.clip << ") never heard of its end"
                      << (s.endWasWaiting ? "; it was waiting unannounced" : "");
    for (const std::string& e : early)
        ADD_FAILURE() << "play " << e << " ended before half its length: a duplicate end";
}

TEST_F(Chain, SoundThatStatesNoLengthHasOneAtOnceAndTheExactOneWhilePlaying)
{
    // Variable and constant rate without a header, and with one: each has
    // its length as soon as it is loaded, and the same once it has played.
    for (const char* file : {"vbr-2.5s.mp3", "cbr-2.5s.mp3", "xing-2.5s.mp3"}) {
        Load(file);
        EXPECT_EQ(kmGetTotalTime(), 2) << file << ": 0 would make a host take it for unplayable";
        EXPECT_FALSE(HostCovered()) << file << ": sound alone leaves the host window to the host";
        kmPlay();
        EXPECT_EQ(Run(Clock::now() + 10s, true), 1) << file;
        EXPECT_EQ(kmGetTotalTime(), 2) << file << ": the length once it has played";
        kmQuit();
    }
    Load("red-2.5s.avi");
    EXPECT_EQ(kmGetTotalTime(), 2);
    EXPECT_TRUE(HostCovered()) << "a picture covers the host window";
}

}  // namespace
