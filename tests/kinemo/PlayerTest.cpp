// The engine's player on a real X server: windows made with Xlib stand in
// for the host (a top window with the video host as its child), media are
// made by GStreamer's encoders, and Kinemo's ClientMessages are read from
// the test's own connection as the host's event loop would.
#include <gtest/gtest.h>

#include <memory>

#include "MediaFixtures.h"
#include "kinemo/include/kinemo.h"

// After GoogleTest: Xlib's macros (None, Bool) collide with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Received {
    int graphEvents = 0;
    int completes = 0;
    std::vector<Window> completeWindows;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool isRed() const { return r > 180 && g < 80 && b < 80; }
    // Each channel clearly on (1) or off (0), as three bits r g b; -1 when
    // one is neither.
    int bits() const
    {
        int n = 0;
        for (int c : {r, g, b}) {
            if (c > 70 && c < 130)
                return -1;
            n = n * 2 + (c >= 130 ? 1 : 0);
        }
        return n;
    }
};

}  // namespace

class Player : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_media = std::make_unique<kmtest::MediaFolder>();
        const auto& m = *s_media;
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "red-2s.avi", 20, 10, "red"));
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "red-10s.avi", 100, 10, "red"));
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "long-59.9s.avi", 599, 10, "smpte", 64, 48));
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "short-0.9s.avi", 9, 10));
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m / "bars-400x300.avi", 100, 10, "smpte", 400, 300));
        ASSERT_TRUE(kmtest::MakeWmv(m / "clip.wmv"));
        ASSERT_TRUE(kmtest::MakeMp3(m / "tone.mp3"));
        ASSERT_TRUE(kmtest::MakeUnknownCodecAvi(m / "red-2s.avi", m / "unknown-codec.avi"));
        const std::string clip = kmtest::ReadBytes(m / "red-2s.avi");
        kmtest::WriteBytes(m / "truncated.avi", clip.substr(0, clip.size() / 3));
        kmtest::WriteBytes(m / "garbage.avi", kmtest::Garbage(64 * 1024));
        kmtest::WriteBytes(m / "empty.avi", "");
        std::filesystem::create_directories(m / "folder.avi");
        std::filesystem::copy_file(m / "red-2s.avi", m / "阅览室 视频 clip.avi");

        s_display = XOpenDisplay(nullptr);
        ASSERT_NE(s_display, nullptr) << "needs an X display";
        const Window root = DefaultRootWindow(s_display);
        const unsigned long grey = 0x404040;
        s_top = XCreateSimpleWindow(s_display, root, 0, 0, 640, 480, 0, 0, grey);
        s_host = XCreateSimpleWindow(s_display, s_top, 20, 20, 320, 240, 0, 0, 0);
        s_top2 = XCreateSimpleWindow(s_display, root, 700, 0, 400, 300, 0, 0, grey);
        s_host2 = XCreateSimpleWindow(s_display, s_top2, 10, 10, 200, 150, 0, 0, 0);
        for (Window w : {s_top, s_host, s_top2, s_host2})
            XMapWindow(s_display, w);
        XSync(s_display, False);
        s_atom = XInternAtom(s_display, KM_MESSAGE_ATOM, False);

        kmInitialize();
        kmInitialize();  // a second call changes nothing
    }
    static void TearDownTestSuite()
    {
        kmQuit();
        if (s_display)
            XCloseDisplay(s_display);
        s_display = nullptr;
        s_media.reset();
    }
    void SetUp() override
    {
        kmQuit();
        kmAttach(s_host);
        XResizeWindow(s_display, s_host, 320, 240);
        XSync(s_display, False);
        Pump(0ms, false);
    }
    void TearDown() override { kmQuit(); }

    static void Load(const std::string& name) { kmLoad(kmtest::Wide(*s_media / name).c_str()); }

    // Reads the engine's messages for `span`; with `handle` it answers
    // WM_KM_GRAPHEVENT as the host does, by calling kmHandleGraphEvent.
    static Received Pump(std::chrono::milliseconds span, bool handle, int stopAtCompletes = 0)
    {
        Received got;
        const auto end = std::chrono::steady_clock::now() + span;
        do {
            while (XPending(s_display)) {
                XEvent ev;
                XNextEvent(s_display, &ev);
                if (ev.type != ClientMessage || ev.xclient.message_type != s_atom)
                    continue;
                EXPECT_EQ(ev.xclient.format, 32);
                EXPECT_EQ(ev.xclient.data.l[1], 0);
                EXPECT_EQ(ev.xclient.data.l[2], 0);
                if (ev.xclient.data.l[0] == WM_KM_GRAPHEVENT) {
                    ++got.graphEvents;
                    if (handle)
                        kmHandleGraphEvent();
                } else if (ev.xclient.data.l[0] == WM_KM_PLAYCOMPLETE) {
                    ++got.completes;
                    got.completeWindows.push_back(ev.xclient.window);
                }
            }
            if (stopAtCompletes && got.completes >= stopAtCompletes)
                break;
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < end);
        return got;
    }

    static int ChildCount(Window w)
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree(s_display, w, &root, &parent, &children, &count);
        if (children)
            XFree(children);
        return static_cast<int>(count);
    }

    // Colour on screen at (x, y) of window `w`.
    static Rgb PixelAt(Window w, int x, int y)
    {
        const Window root = DefaultRootWindow(s_display);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(s_display, w, root, x, y, &rx, &ry, &child);
        XImage* image = XGetImage(s_display, root, rx, ry, 1, 1, AllPlanes, ZPixmap);
        Rgb rgb;
        if (image) {
            const unsigned long p = XGetPixel(image, 0, 0);
            rgb = {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
            XDestroyImage(image);
        }
        return rgb;
    }

    // Whether the seven colour bars of the test pattern stand where they
    // belong in a picture shown at (x, y) of window `w`, `width` x `height`.
    static bool BarsShown(Window w, int x, int y, int width, int height)
    {
        // white, yellow, cyan, green, magenta, red, blue
        constexpr int kBars[] = {0b111, 0b110, 0b011, 0b010, 0b101, 0b100, 0b001};
        for (int i = 0; i < 7; ++i) {
            if (PixelAt(w, x + (2 * i + 1) * width / 14, y + height / 3).bits() != kBars[i])
                return false;
        }
        return true;
    }

    static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds span = 3000ms)
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    static std::unique_ptr<kmtest::MediaFolder> s_media;
    static Display* s_display;
    static Window s_top, s_host, s_top2, s_host2;
    static Atom s_atom;
};

std::unique_ptr<kmtest::MediaFolder> Player::s_media;
Display* Player::s_display = nullptr;
Window Player::s_top = 0, Player::s_host = 0, Player::s_top2 = 0, Player::s_host2 = 0;
Atom Player::s_atom = 0;

TEST_F(Player, PlayStateRecordsTheLastRequest)
{
    EXPECT_EQ(kmGetPlayState(), KMPS_NOMEDIA);
    Load("red-2s.avi");
    EXPECT_EQ(kmGetTotalTime(), 2);
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);
    kmPlay();
    EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING);
    kmPause();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);
    kmPlay();
    kmStop();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);
    kmSeekToBegin();

    // Played to its end: one completion, and the state still says playing.
    kmPlay();
    Received got = Pump(8s, true, 1);
    EXPECT_EQ(got.completes, 1);
    EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING);
    EXPECT_EQ(kmGetCurrentPosition(), 2);

    // kmPlay at the end does nothing: no second run, no second completion.
    kmPlay();
    got = Pump(1500ms, true);
    EXPECT_EQ(got.completes, 0);
    EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING);

    // kmStop then kmPlay runs the pipeline again: still at the end, it ends
    // again at once.
    kmStop();
    kmPlay();
    EXPECT_EQ(Pump(4s, true, 1).completes, 1);

    // kmStop, back to the start and kmPlay run the file again to its end.
    kmStop();
    kmSeekToBegin();
    EXPECT_EQ(kmGetCurrentPosition(), 0);
    kmPlay();
    EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING);
    got = Pump(8s, true, 1);
    EXPECT_EQ(got.completes, 1);

    kmQuit();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOMEDIA);
    EXPECT_EQ(kmGetTotalTime(), 0);
}

TEST_F(Player, TimesAreTruncatedToWholeSeconds)
{
    const struct {
        const char* name;
        int32_t seconds;
    } cases[] = {{"long-59.9s.avi", 59}, {"short-0.9s.avi", 0}, {"red-2s.avi", 2}, {"clip.wmv", 2}, {"tone.mp3", 1}};
    for (const auto& c : cases) {
        Load(c.name);
        EXPECT_EQ(kmGetTotalTime(), c.seconds) << c.name;
    }
    Load("long-59.9s.avi");
    kmSetCurrentPosition(59);
    EXPECT_EQ(kmGetCurrentPosition(), 59);
    kmSeekToEnd();  // 59.9 s
    EXPECT_EQ(kmGetCurrentPosition(), 59);
}

TEST_F(Player, HandleGraphEventOnAnEmptyQueuePostsNothing)
{
    Load("red-2s.avi");
    Pump(500ms, true);  // whatever the load left on the bus
    EXPECT_EQ(kmHandleGraphEvent(), KM_E_TIMEOUT);
    const Received got = Pump(700ms, false);
    EXPECT_EQ(got.completes, 0);
    EXPECT_EQ(got.graphEvents, 0);
}

TEST_F(Player, OneCompletionForAnEndAmongOtherMessages)
{
    Load("red-2s.avi");
    Pump(300ms, true);
    kmPlay();
    // Let the state changes and the end of stream pile up unanswered: the
    // clip plays to its end, and what came meanwhile is read for a while.
    EXPECT_TRUE(WaitUntil([] { return kmGetCurrentPosition() >= 2; }, 10000ms)) << "the clip never reached its end";
    Received got = Pump(300ms, false);
    EXPECT_EQ(got.graphEvents, 1) << "wake-ups are coalesced until the host answers";
    EXPECT_EQ(got.completes, 0) << "completion is only posted by kmHandleGraphEvent";

    EXPECT_EQ(kmHandleGraphEvent(), KM_E_TIMEOUT);
    got = Pump(1000ms, false);
    EXPECT_EQ(got.completes, 1);
    ASSERT_EQ(got.completeWindows.size(), 1u);
    EXPECT_EQ(got.completeWindows[0], s_top) << "sent to the X parent of the host window";

    // The queue is empty now.
    EXPECT_EQ(kmHandleGraphEvent(), KM_E_TIMEOUT);
    EXPECT_EQ(Pump(500ms, false).completes, 0);
}

TEST_F(Player, SeekKeepsTheState)
{
    Load("long-59.9s.avi");
    kmSetCurrentPosition(30);
    EXPECT_EQ(kmGetCurrentPosition(), 30);
    // Nothing may happen, so this waits for a time, not for an event.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(kmGetCurrentPosition(), 30) << "a stopped pipeline stays stopped";
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);

    kmSetCurrentPosition(-5);  // refused
    EXPECT_EQ(kmGetCurrentPosition(), 30);

    kmPlay();
    kmSetCurrentPosition(40);
    EXPECT_TRUE(WaitUntil([] { return kmGetCurrentPosition() >= 41; }, 5000ms))
        << "a running pipeline plays on from the new place";
    EXPECT_LE(kmGetCurrentPosition(), 43);
    EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING);

    kmSeekToBegin();
    EXPECT_LE(kmGetCurrentPosition(), 1);
}

TEST_F(Player, VolumeRoundTrips)
{
    Load("red-2s.avi");
    EXPECT_EQ(kmGetVolume(), 0);
    for (int32_t volume : {-1, -250, -1000, -2000, -5000, -9999, -10000, 0}) {
        kmSetVolume(volume);
        EXPECT_EQ(kmGetVolume(), volume);
    }
    kmSetVolume(-1000);
    kmSetVolume(1);  // louder than full: refused
    kmSetVolume(-10001);  // below silence: refused
    EXPECT_EQ(kmGetVolume(), -1000);
    Load("red-2s.avi");
    EXPECT_EQ(kmGetVolume(), 0) << "a new player starts at full volume";
}

TEST_F(Player, AttachAfterLoadAffectsOnlyTheNextLoad)
{
    Load("red-2s.avi");
    kmAttach(s_host2);
    EXPECT_EQ(ChildCount(s_host), 1) << "the video window stays in the first host";
    EXPECT_EQ(ChildCount(s_host2), 0);
    kmPlay();
    Received got = Pump(8s, true, 1);
    ASSERT_EQ(got.completes, 1);
    EXPECT_EQ(got.completeWindows[0], s_top);

    Load("red-2s.avi");
    EXPECT_EQ(ChildCount(s_host), 0) << "the old video window is gone";
    EXPECT_EQ(ChildCount(s_host2), 1);
    kmPlay();
    got = Pump(8s, true, 1);
    ASSERT_EQ(got.completes, 1);
    EXPECT_EQ(got.completeWindows[0], s_top2);
}

TEST_F(Player, UninitializeLeavesAnEmptyPlayer)
{
    Load("red-2s.avi");
    kmPlay();
    kmUninitialize();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);
    kmPlay();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING) << "no pipeline: kmPlay does nothing";
    EXPECT_EQ(kmGetTotalTime(), 0);
    EXPECT_EQ(kmGetVolume(), 0);
    EXPECT_EQ(kmHandleGraphEvent(), 0);
    EXPECT_EQ(kmNotifyOwnerMessage(s_top, KM_OWNER_PAINT, 0, 0), 1);
    EXPECT_EQ(ChildCount(s_host), 0);
    EXPECT_EQ(Pump(500ms, true).completes, 0);

    Load("red-2s.avi");  // and the next load works as usual
    EXPECT_EQ(kmGetTotalTime(), 2);
}

TEST_F(Player, UnplayableFilesLeaveAPlayerWithNoLength)
{
    const std::string names[] = {"missing.avi", "folder.avi",    "empty.avi",
                                 "garbage.avi", "truncated.avi", "unknown-codec.avi"};
    for (const auto& name : names) {
        Load(name);
        EXPECT_EQ(kmGetTotalTime(), 0) << name;
        EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING) << name;
        kmPlay();  // records the request; nothing to run
        EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING) << name;
        kmSetCurrentPosition(1);
        EXPECT_EQ(kmGetCurrentPosition(), 0) << name;
        kmHandleGraphEvent();
    }
    kmLoad(nullptr);
    EXPECT_EQ(kmGetTotalTime(), 0);
    kmLoad(L"");
    EXPECT_EQ(kmGetTotalTime(), 0);

    Load("阅览室 视频 clip.avi");  // the next load replaces the empty player normally
    EXPECT_EQ(kmGetTotalTime(), 2);
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);
}

TEST_F(Player, VideoFillsTheHostWindowAndFollowsIt)
{
    Load("red-10s.avi");  // 160x120, cued on its first frame
    EXPECT_TRUE(WaitUntil([] { return PixelAt(s_host, 5, 5).isRed() && PixelAt(s_host, 314, 234).isRed(); }))
        << "the first frame, scaled to the 320x240 host";

    XResizeWindow(s_display, s_host, 400, 300);
    XSync(s_display, False);
    kmAdjustToWindow();
    EXPECT_TRUE(WaitUntil([] { return PixelAt(s_host, 394, 294).isRed(); })) << "refit to 400x300";
    EXPECT_EQ(kmNotifyOwnerMessage(s_top, KM_OWNER_PAINT, 0, 0), 0);

    kmPlay();
    if (const char* hold = std::getenv("KINEMO_TEST_HOLD_SECONDS"))  // time for a screenshot by hand
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(hold)));

    // Paused, so the check does not race the decoder: a loaded machine may
    // drop late full-screen frames while playing.
    kmPause();
    Screen* screen = DefaultScreenOfDisplay(s_display);
    const Window root = DefaultRootWindow(s_display);
    // The 4:3 picture fills the screen's height, with borders left and right.
    const int right = WidthOfScreen(screen) / 2, bottom = HeightOfScreen(screen) - 5;
    kmPutFullMode(1);
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(root, right, bottom).isRed(); })) << "full screen";
    kmPutFullMode(0);
    EXPECT_TRUE(WaitUntil([&] { return !PixelAt(root, right, bottom).isRed(); })) << "back in the host";
    EXPECT_TRUE(WaitUntil([] { return PixelAt(s_host, 394, 294).isRed(); }));
    EXPECT_EQ(ChildCount(s_host), 1);
}

// The software path converts and scales in an order that depends on whether
// the picture is enlarged or shrunk; the picture must stay right whichever
// way the window changes, paused and playing.
TEST_F(Player, PictureStaysRightFromShrinkingToEnlargingAndBack)
{
    Load("bars-400x300.avi");  // 4:3 like every window below
    const auto resize = [](int width, int height) {
        XResizeWindow(s_display, s_host, width, height);
        XSync(s_display, False);
        kmAdjustToWindow();
    };
    struct Step {
        int width, height;
    };
    for (const Step step : {Step{320, 240}, Step{600, 450}, Step{200, 150}, Step{480, 360}}) {
        resize(step.width, step.height);
        EXPECT_TRUE(WaitUntil([&] { return BarsShown(s_host, 0, 0, step.width, step.height); }))
            << "paused at " << step.width << "x" << step.height;
    }

    kmPlay();
    resize(240, 180);
    EXPECT_TRUE(WaitUntil([] { return BarsShown(s_host, 0, 0, 240, 180); })) << "playing, shrunk";
    Screen* screen = DefaultScreenOfDisplay(s_display);
    const Window root = DefaultRootWindow(s_display);
    // Full view: the 4:3 picture as high as the screen, borders at the sides.
    const int fullHeight = HeightOfScreen(screen), fullWidth = fullHeight * 4 / 3;
    const int left = (WidthOfScreen(screen) - fullWidth) / 2;
    kmPutFullMode(1);
    EXPECT_TRUE(WaitUntil([&] { return BarsShown(root, left, 0, fullWidth, fullHeight); })) << "playing, full view";
    kmPutFullMode(0);
    EXPECT_TRUE(WaitUntil([] { return BarsShown(s_host, 0, 0, 240, 180); })) << "playing, back in the host";
    resize(640, 480);
    EXPECT_TRUE(WaitUntil([] { return BarsShown(s_host, 0, 0, 640, 480); })) << "playing, enlarged";
    kmPause();
}
