// The picture wall inside the real main window on an X server: the engine
// device in the wall surface with OpenGL, the render thread's frames on the
// screen, folder switches from the picture loader thread, the mouse
// forwarding with its scaling, and the teardown.

#include "common/EventWait.h"
#include "common/MainWindowFixture.h"
#include "common/Touch.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "shell/CFolivarDlg.h"
#include "platform/ui/CTouchGesture.h"
#include "wall/CWallHost.h"
#include "wall/IrrPtr.h"
#include "wall/CWallImageCache.h"
#include "wall/CWallLock.h"
#include "wall/CWallManager.h"
#include "wall/CameraAnimator.h"
#include "wall/WallFixtures.h"

#include <irrlicht/irrlicht.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using irr::scene::ISceneNode;
using touch::TouchScreen;

// Sits beside the wall's camera animator and records the mouse events the
// camera hands to its animators. Its fields are guarded by the wall lock,
// under which the host posts its events.
class EventProbe final : public irr::scene::ISceneNodeAnimator {
public:
    void animateNode(ISceneNode*, irr::u32) override {}
    ISceneNodeAnimator* createClone(ISceneNode*, irr::scene::ISceneManager*) override { return nullptr; }
    bool isEventReceiverEnabled() const override { return true; }
    bool OnEvent(const irr::SEvent& event) override
    {
        if (event.EventType == irr::EET_MOUSE_INPUT_EVENT)
            m_events.push_back(event.MouseInput);
        return false;
    }
    std::vector<irr::SEvent::SMouseInput> m_events;
};

// Counts pixels of the picture colours on the screen inside a rectangle.
struct ScreenColours {
    int red = 0, green = 0, blue = 0, yellow = 0, black = 0, total = 0;
};

ScreenColours CountColours(const QRect& area)
{
    ScreenColours c;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return c;
    XImage* shot = XGetImage(dpy, DefaultRootWindow(dpy), area.x(), area.y(), unsigned(area.width()),
                             unsigned(area.height()), AllPlanes, ZPixmap);
    if (shot) {
        for (int y = 0; y < area.height(); y += 2)
            for (int x = 0; x < area.width(); x += 2) {
                const unsigned long p = XGetPixel(shot, x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                c.red += r > 180 && g < 80 && b < 80;
                c.green += g > 150 && r < 80 && b < 80;
                c.blue += b > 180 && r < 100 && g < 100;
                c.yellow += r > 180 && g > 180 && b < 100;
                c.black += r < 10 && g < 10 && b < 10;
                ++c.total;
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(dpy);
    return c;
}

void Wait(int ms)
{
    eventwait::Pump(ms);
}

template <typename Pred>
bool WaitFor(Pred pred, int ms)
{
    return eventwait::Until(pred, ms);
}

constexpr std::uint32_t kRed = 0xE01818, kGreen = 0x18C818, kBlue = 0x1830F0, kYellow = 0xF0F018;

// A program folder with a Storage tree of picture albums, and the real main
// window running in it on the whole 1920 x 1080 screen.
class WallHostTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite()
    {
        s_cache = std::make_unique<TempDir>();
        era::wall::CWallManager::SetImageCache(std::make_shared<era::wall::CWallImageCache>(s_cache->path(), 1 << 28));
    }
    static void TearDownTestSuite()
    {
        era::wall::CWallManager::SetImageCache(nullptr);
        s_cache.reset();
    }

    void SetUp() override
    {
        const auto plain = [](std::uint32_t colour) { return [colour](int, int) { return colour; }; };
        // Album A: four pictures in clear colours among a broken file, an
        // empty one, a cut-off one and one claiming 30000 x 30000 pixels.
        const auto a = m_dir / "Storage/Picture/A";
        std::filesystem::create_directories(a);
        wallfixtures::WriteJpeg(a / "01.jpg", 400, 300, plain(kRed));
        wallfixtures::WriteBytes(a / "02.jpg", "not a picture at all");
        wallfixtures::WriteJpeg(a / "03.jpg", 300, 400, plain(kGreen));
        wallfixtures::WriteBytes(a / "04.jpg", "");
        wallfixtures::WriteJpeg(a / "05.jpg", 400, 300, plain(kRed));
        const std::string whole = wallfixtures::ReadBytes(a / "05.jpg");
        wallfixtures::WriteBytes(a / "05.jpg", whole.substr(0, whole.size() / 3));
        wallfixtures::WriteJpeg(a / "06.jpg", 400, 300, plain(kBlue));
        wallfixtures::WriteJpegClaiming(a / "07.jpg", 30000, 30000);
        wallfixtures::WriteBmp(a / "08.bmp", 320, 240, plain(kYellow));

        OpenWindow();
        ShowAt(1920, 1080);
    }
    void TearDown() override
    {
        ReleaseProbe();
        MainWindowFixture::TearDown();
    }

    // The loader returns as soon as the new wall has its places; its
    // pictures arrive frame by frame. Waits until the last one is placed.
    bool WaitForWall(int ms = 60000)
    {
        return WaitFor(
            [this] {
                std::lock_guard lock(era::wall::WallLock());
                return m_dlg->Wall().Manager() && !m_dlg->Wall().Manager()->IsBuilding()
                       && m_dlg->Wall().ExpectedLength() < 0;
            },
            ms);
    }

    // The wall's nodes and length, read between two frames.
    std::vector<ISceneNode*> Nodes()
    {
        std::lock_guard lock(era::wall::WallLock());
        std::vector<ISceneNode*> nodes;
        if (m_dlg->Wall().Manager())
            for (irr::u32 i = 0; i < m_dlg->Wall().Manager()->GetNodes()->size(); ++i)
                nodes.push_back((*m_dlg->Wall().Manager()->GetNodes())[i]);
        return nodes;
    }

    void AttachProbe()
    {
        std::lock_guard lock(era::wall::WallLock());
        m_probe = era::wall::IrrPtr<EventProbe>::Adopt(new EventProbe());
        m_dlg->Wall().Camera()->addAnimator(m_probe.get());
    }
    void ReleaseProbe()
    {
        if (!m_probe)
            return;
        std::lock_guard lock(era::wall::WallLock());
        m_dlg->Wall().Camera()->removeAnimator(m_probe.get());
        m_probe.Reset();
    }
    std::vector<irr::SEvent::SMouseInput> TakeEvents()
    {
        std::lock_guard lock(era::wall::WallLock());
        auto events = std::move(m_probe->m_events);
        m_probe->m_events.clear();
        return events;
    }

    // The wall surface's rectangle on the screen (the window is at 0, 0).
    QRect WallOnScreen() const
    {
        return QRect(m_dlg->WallSurface()->mapTo(m_dlg.get(), QPoint(0, 0)), m_dlg->WallSurface()->size());
    }

    void PressAt(const QPoint& inWindow)
    {
        QTest::mousePress(m_dlg->WallSurface(), Qt::LeftButton, {},
                          m_dlg->WallSurface()->mapFrom(m_dlg.get(), inWindow));
    }
    void ReleaseAt(const QPoint& inWindow)
    {
        QTest::mouseRelease(m_dlg->WallSurface(), Qt::LeftButton, {},
                            m_dlg->WallSurface()->mapFrom(m_dlg.get(), inWindow));
    }
    void WheelAt(const QPoint& inWindow, int delta)
    {
        const QPoint local = m_dlg->WallSurface()->mapFrom(m_dlg.get(), inWindow);
        QWheelEvent wheel(QPointF(local), QPointF(m_dlg->WallSurface()->mapToGlobal(local)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_dlg->WallSurface(), &wheel);
    }

    era::wall::IrrPtr<EventProbe> m_probe;
    static std::unique_ptr<TempDir> s_cache;
};

std::unique_ptr<TempDir> WallHostTest::s_cache;

TEST_F(WallHostTest, CreatesTheWallOnceDrawsItAndSwitchesFolders)
{
    CFolivarDlg& d = *m_dlg;
    const QString cwd = platform::files::currentDirectory();
    // Before the first visit there is no wall, and a folder switch is ignored.
    d.ShowPictureFolder(m_dir.qpath("Storage/Picture/B"));
    EXPECT_EQ(d.Wall().Device(), nullptr);
    EXPECT_EQ(d.Wall().Manager(), nullptr);

    d.OnPicture();
    ASSERT_NE(d.Wall().Device(), nullptr);
    irr::IrrlichtDevice* device = d.Wall().Device();
    EXPECT_EQ(d.Wall().VideoDriver()->getDriverType(), irr::video::EDT_OPENGL);
    EXPECT_EQ(d.Wall().VideoDriver()->getScreenSize(), irr::core::dimension2d<irr::u32>(1508, 750));

    // The tree opened the first album; its loader returns once the new wall
    // has its places, and the pictures follow. Pictures that do not decode
    // leave their place empty.
    ASSERT_TRUE(WaitForLoaders());
    ASSERT_TRUE(WaitForWall());
    std::vector<ISceneNode*> nodes = Nodes();
    ASSERT_EQ(nodes.size(), 4u);
    const irr::core::vector3df expected[] = {{0, 550, 0}, {1200, 550, 0}, {2400, -550, 0}, {3600, -550, 0}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(nodes[i]->getPosition(), expected[i]) << i;
    EXPECT_EQ(d.Wall().WallLength(), 3600);
    EXPECT_EQ(d.Wall().Animator()->GetWallLength(), 3600);
    EXPECT_EQ(platform::files::currentDirectory(), cwd) << "the switch leaves the current directory alone";

    // The render thread draws the wall: the camera settles in the middle of
    // the wall, where the green, blue and yellow pictures are in view.
    WaitFor(
        [&] {
            const ScreenColours c = CountColours(WallOnScreen());
            return c.green > 3000 && c.blue > 3000 && c.yellow > 3000;
        },
        15000);
    const ScreenColours shown = CountColours(WallOnScreen());
    EXPECT_GT(shown.green, 3000);
    EXPECT_GT(shown.blue, 3000);
    EXPECT_GT(shown.yellow, 3000);
    EXPECT_GT(shown.black, shown.total / 4);

    // A still wall is not drawn again: once the camera has settled the
    // frame count stays put. A wheel turn draws again until the camera
    // settles anew, and so does an expose of the window.
    const auto settled = [&] {
        unsigned long before = d.Wall().Frames();
        for (int i = 0; i < 60; ++i) {
            Wait(250);
            const unsigned long now = d.Wall().Frames();
            if (now == before)
                return true;
            before = now;
        }
        return false;
    };
    ASSERT_TRUE(settled());
    const unsigned long still = d.Wall().Frames();
    Wait(1500);
    EXPECT_EQ(d.Wall().Frames(), still) << "a still wall was drawn again";
    WheelAt(WallOnScreen().center(), -120);
    EXPECT_TRUE(WaitFor([&] { return d.Wall().Frames() > still + 3; }, 10000));
    ASSERT_TRUE(settled());
    const unsigned long zoomed = d.Wall().Frames();
    d.WallSurface()->update();  // as an expose does
    EXPECT_TRUE(WaitFor([&] { return d.Wall().Frames() > zoomed; }, 10000));
    WheelAt(WallOnScreen().center(), 120);
    ASSERT_TRUE(settled());

    // The folder already shown: nothing is rebuilt.
    d.ShowPictureFolder(m_dir.qpath("Storage/Picture/A"));
    EXPECT_EQ(Nodes(), nodes);

    // Another category hides the wall; coming back creates no second device.
    d.OnPaper();
    EXPECT_FALSE(d.WallSurface()->isVisible());
    d.OnPicture();
    ASSERT_TRUE(WaitForLoaders());
    EXPECT_EQ(d.Wall().Device(), device);
    EXPECT_EQ(Nodes(), nodes);  // the first album again: no rebuild

    // A second album, opened from the tree, replaces the wall.
    const auto b = m_dir / "Storage/Picture/B";
    std::filesystem::create_directories(b);
    wallfixtures::WriteJpeg(b / "1.jpg", 200, 150, [](int, int) { return kGreen; });
    wallfixtures::WriteJpeg(b / "2.jpg", 200, 150, [](int, int) { return kBlue; });
    d.Tree()->OpenItem(CAT_PICTURE, QStringLiteral("./Storage/Picture/B"));
    ASSERT_TRUE(WaitForLoaders());
    ASSERT_TRUE(WaitForWall());
    nodes = Nodes();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(d.Wall().WallLength(), 0);
    {
        std::lock_guard lock(era::wall::WallLock());
        EXPECT_EQ(d.Wall().Animator()->GetWallLength(), 0);
        EXPECT_EQ(d.Wall().Animator()->GetTargetX(), 0.0f);
    }
    WaitFor(
        [&] {
            const ScreenColours c = CountColours(WallOnScreen());
            return c.green > 3000 && c.blue > 3000 && c.yellow < 50;
        },
        15000);
    const ScreenColours second = CountColours(WallOnScreen());
    EXPECT_GT(second.green, 3000);
    EXPECT_GT(second.blue, 3000);
    EXPECT_LT(second.yellow, 50);
}

TEST_F(WallHostTest, ForwardsPressesReleasesAndWheelTurnsScaledToTheNormalWall)
{
    CFolivarDlg& d = *m_dlg;
    d.OnPicture();
    ASSERT_NE(d.Wall().Device(), nullptr);
    ASSERT_TRUE(WaitForLoaders());
    EXPECT_EQ(d.WallRect(), QRect(QPoint(393, 116), QPoint(1898, 859)));  // 1506 x 744
    EXPECT_EQ(WallOnScreen(), QRect(392, 115, 1508, 750));
    AttachProbe();

    // A press at window point (500, 300) reaches the camera as (107, 183).
    PressAt(QPoint(500, 300));
    std::vector<irr::SEvent::SMouseInput> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Event, irr::EMIE_LMOUSE_PRESSED_DOWN);
    EXPECT_EQ(events[0].X, 107);
    EXPECT_EQ(events[0].Y, 183);
    EXPECT_EQ(d.Wall().CaptureCount(), 1);
    EXPECT_EQ(QWidget::mouseGrabber(), d.WallSurface());

    // A second press without a release counts a second capture; one release
    // uncounts one and still frees the mouse.
    PressAt(QPoint(700, 400));
    EXPECT_EQ(d.Wall().CaptureCount(), 2);
    ReleaseAt(QPoint(700, 400));
    EXPECT_EQ(d.Wall().CaptureCount(), 1);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Event, irr::EMIE_LMOUSE_LEFT_UP);
    EXPECT_EQ(events[1].X, int((700 - 392) * 1506.0 / 1508));
    EXPECT_EQ(events[1].Y, int((400 - 115) * 744.0 / 750));
    ReleaseAt(QPoint(700, 400));
    EXPECT_EQ(d.Wall().CaptureCount(), 0);
    ReleaseAt(QPoint(700, 400));
    EXPECT_EQ(d.Wall().CaptureCount(), 0);  // never below 0
    TakeEvents();

    // One wheel notch forward is +1.0, one back -1.0, at screen coordinates.
    WheelAt(QPoint(600, 500), 120);
    WheelAt(QPoint(600, 500), -120);
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Event, irr::EMIE_MOUSE_WHEEL);
    EXPECT_FLOAT_EQ(events[0].Wheel, 1.0f);
    EXPECT_FLOAT_EQ(events[1].Wheel, -1.0f);
    EXPECT_EQ(events[0].X, 600);
    EXPECT_EQ(events[0].Y, 500);

    // The enlarged view: the wall surface covers (0, 0, 1920, 1000) and a
    // press at (960, 540) reaches the camera as (753, 401). The presses
    // above may have lifted a picture: the wall goes back to its rest first.
    d.Wall().ReleaseToRest();
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard lock(era::wall::WallLock());
            return !d.Wall().Animator()->IsMoving();
        },
        20000));
    d.ToggleFullView();
    ASSERT_EQ(WallOnScreen(), QRect(0, 0, 1920, 1000));
    PressAt(QPoint(960, 540));
    ReleaseAt(QPoint(960, 540));
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].X, 753);
    EXPECT_EQ(events[0].Y, 401);
    // The engine's frame is stretched over the enlarged window.
    WaitFor(
        [&] {
            const ScreenColours c = CountColours(QRect(0, 0, 1920, 1000));
            const ScreenColours l = CountColours(QRect(0, 250, 1508, 750));
            const int all = c.green + c.blue + c.yellow + c.red;
            return all > 10000 && all > l.green + l.blue + l.yellow + l.red + 1000;
        },
        15000);
    const ScreenColours full = CountColours(QRect(0, 0, 1920, 1000));
    const ScreenColours lowerLeft = CountColours(QRect(0, 250, 1508, 750));
    EXPECT_GT(full.green + full.blue + full.yellow + full.red, 10000);
    EXPECT_GT(full.green + full.blue + full.yellow + full.red,
              lowerLeft.green + lowerLeft.blue + lowerLeft.yellow + lowerLeft.red + 1000);
    d.ToggleFullView();

    // While another category is shown nothing reaches the wall.
    d.OnPaper();
    ASSERT_FALSE(d.WallSurface()->isVisible());
    QTest::mousePress(d.WallSurface(), Qt::LeftButton, {}, QPoint(100, 100));
    WheelAt(QPoint(600, 500), 120);
    EXPECT_EQ(d.Wall().CaptureCount(), 0);
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(WallHostTest, FiveHundredPicturesPlaceThreeHundredAndOneAndTeardownWaitsForTheRebuild)
{
    // An album of 500 pictures.
    const auto many = m_dir / "Storage/Picture/C";
    std::filesystem::create_directories(many);
    for (int i = 0; i < 500; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.jpg", i);
        wallfixtures::WriteJpeg(many / name, 48, 36, [i](int, int) { return std::uint32_t(i * 0x010203); });
    }
    CFolivarDlg& d = *m_dlg;
    d.OnPicture();
    ASSERT_NE(d.Wall().Device(), nullptr);
    ASSERT_TRUE(WaitForLoaders());

    d.Tree()->OpenItem(CAT_PICTURE, QStringLiteral("./Storage/Picture/C"));
    EXPECT_TRUE(library::IsPictureLoading());
    ASSERT_TRUE(WaitForLoaders());
    ASSERT_TRUE(WaitForWall());
    EXPECT_EQ(Nodes().size(), 301u);
    EXPECT_EQ(d.Wall().WallLength(), 180000);
    {
        std::lock_guard lock(era::wall::WallLock());
        EXPECT_EQ(d.Wall().Animator()->GetTargetX(), 90000.0f);
    }

    // Back to album A and at once away: the window goes while the render
    // thread rebuilds or draws. The teardown waits for both threads, ends
    // the render thread outside the wall lock and frees the wall.
    d.Tree()->OpenItem(CAT_PICTURE, QStringLiteral("./Storage/Picture/A"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_dlg.reset();
    EXPECT_FALSE(library::IsPictureLoading());
    bool free = false;
    for (int i = 0; i < 100 && !free; ++i) {
        free = era::wall::WallLock().try_lock();
        if (!free)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(free);
    if (free)
        era::wall::WallLock().unlock();
}

}  // namespace

// A drag moves the wall by the finger's whole way, in the normal and the
// enlarged view, however its moves fall between the render thread's frames:
// every position of the drag reaches the camera scaled alike, so the steps
// add up to the distance from the press to the release.
TEST_F(WallHostTest, DragsMoveTheWallByTheFingersWholeWay)
{
    CFolivarDlg& d = *m_dlg;
    const auto album = m_dir / "Storage/Picture/Long";
    std::filesystem::create_directories(album);
    for (int i = 0; i < 40; ++i)
        wallfixtures::WriteJpeg(album / ("p" + std::to_string(100 + i) + ".jpg"), 64, 48,
                                [](int, int) { return kBlue; });
    d.OnPicture();
    ASSERT_TRUE(WaitForLoaders());
    d.Tree()->OpenItem(CAT_PICTURE, QStringLiteral("./Storage/Picture/Long"));
    ASSERT_TRUE(WaitForLoaders());
    ASSERT_TRUE(WaitForWall());
    ASSERT_EQ(d.Wall().WallLength(), 19 * 1200);
    const auto targetX = [&] {
        std::lock_guard lock(era::wall::WallLock());
        return d.Wall().Animator()->GetTargetX();
    };

    struct Drag {
        bool enlarged;
        int pixels;  // to the left when positive
        int steps;  // move events
        int pauseMs;  // between two moves: 0 sends them faster than frames
    };
    const Drag drags[] = {{false, 40, 1, 0},  {false, -40, 50, 16}, {false, 200, 8, 40}, {false, -200, 50, 0},
                          {true, 40, 50, 16}, {true, -200, 8, 40},  {true, 200, 50, 0},  {true, -40, 1, 0}};
    for (const Drag& drag : drags) {
        if (d.IsFullView() != drag.enlarged)
            d.ToggleFullView();
        const QRect wall = WallOnScreen();
        const QPoint start = wall.center() + QPoint(drag.pixels / 2, 0);  // between the two rows
        const double scale = double(d.WallRect().width()) / wall.width();
        // A press while the camera still flies stops it where it is; on a
        // slow machine that can leave the next drag against the wall's end.
        ASSERT_TRUE(WaitFor(
            [&] {
                std::lock_guard lock(era::wall::WallLock());
                return !d.Wall().Animator()->IsMoving();
            },
            10000))
            << "the camera comes to rest";
        PressAt(start);
        const float pressed = targetX();
        for (int s = 1; s <= drag.steps; ++s) {
            const QPoint at = d.WallSurface()->mapFrom(m_dlg.get(), start - QPoint(drag.pixels * s / drag.steps, 0));
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(d.WallSurface()->mapToGlobal(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(d.WallSurface(), &move);
            if (drag.pauseMs)
                Wait(drag.pauseMs);
        }
        ReleaseAt(start - QPoint(drag.pixels, 0));
        const double expected = drag.pixels * scale * irr::scene::CameraAnimator::DragGain();
        // Each position is whole engine pixels: the two ends cost at most one.
        EXPECT_NEAR(targetX() - pressed, expected, irr::scene::CameraAnimator::DragGain() * 1.01)
            << (drag.enlarged ? "enlarged, " : "") << drag.pixels << " px in " << drag.steps << " moves";
    }
    d.ToggleFullView();
}

// Fingers on the wall, as a touch screen reports them (in-process touch
// events: the test's X server has no touch device). One finger does what
// the mouse does; two fingers zoom within the wheel's limits and never pick
// a picture, whatever lies under them.
TEST_F(WallHostTest, OneFingerActsAsTheMouseAndTwoFingersZoom)
{
    CFolivarDlg& d = *m_dlg;
    d.OnPicture();
    ASSERT_TRUE(WaitForLoaders());
    ASSERT_TRUE(WaitForWall());
    QPointingDevice* screen = TouchScreen();
    QWidget* surface = d.WallSurface();
    const QRect wall = WallOnScreen();
    const double scale = double(d.WallRect().width()) / wall.width();
    const QPoint middle(wall.width() / 2, wall.height() / 2);  // between the two rows
    struct State {
        float x, z;
        bool selected;
    };
    const auto state = [&] {
        std::lock_guard lock(era::wall::WallLock());
        const irr::scene::CameraAnimator* a = d.Wall().Animator();
        return State{a->GetTargetX(), a->GetTargetZ(), a->GetSelected() != nullptr};
    };
    // Where the picture in column 1 (x = 1200) shows once the camera rests.
    const auto pictureAt = [&] {
        std::lock_guard lock(era::wall::WallLock());
        const irr::core::position2d<irr::s32> p =
            d.Wall().Camera()->getSceneManager()->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(
                irr::core::vector3df(1200, 550, 0), d.Wall().Camera());
        return QPoint(int(p.X / scale), int(p.Y / scale));
    };
    const auto atRest = [&] {
        d.Wall().ReleaseToRest();
        return WaitFor(
            [&] {
                std::lock_guard lock(era::wall::WallLock());
                return !d.Wall().Animator()->IsMoving();
            },
            20000);
    };

    // Pinches from rest: the wall comes as many times nearer as the fingers
    // spread, and stops at the wheel's limits.
    struct Pinch {
        int from, to;  // the fingers' distance at the start and at the end
        float z;  // where the camera is to go
    };
    for (const Pinch& p :
         {Pinch{200, 400, -850.0f}, Pinch{400, 200, -2800.0f}, Pinch{100, 1200, -200.0f}, Pinch{300, 340, -1500.0f}}) {
        ASSERT_TRUE(atRest());
        const QPoint a = middle - QPoint(p.from / 2, 0), b = middle + QPoint(p.from / 2, 0);
        QTest::touchEvent(surface, screen).press(0, a).press(1, b);
        for (int s = 1; s <= 5; ++s) {
            const int half = (p.from + (p.to - p.from) * s / 5) / 2;
            QTest::touchEvent(surface, screen).move(0, middle - QPoint(half, 0)).move(1, middle + QPoint(half, 0));
        }
        QTest::touchEvent(surface, screen)
            .release(0, middle - QPoint(p.to / 2, 0))
            .release(1, middle + QPoint(p.to / 2, 0));
        const State after = state();
        EXPECT_NEAR(after.z, p.z, 1.0) << p.from << " -> " << p.to;
        EXPECT_FALSE(after.selected);
        EXPECT_FLOAT_EQ(after.x, 1800.0f) << "a pinch does not move along the wall";
    }

    // A tap on a picture lifts it, as a click does; so does a long press,
    // on its release; a pinch that starts on it, or a two-finger tap, does not.
    ASSERT_TRUE(atRest());
    const QPoint picture = pictureAt();
    ASSERT_TRUE(surface->rect().contains(picture)) << picture.x() << "," << picture.y();
    QTest::touchEvent(surface, screen).press(0, picture);
    QTest::touchEvent(surface, screen).release(0, picture);
    EXPECT_TRUE(state().selected) << "a tap lifts the picture";

    ASSERT_TRUE(atRest());
    QTest::touchEvent(surface, screen).press(0, picture);
    Wait(int(platform::ui::CTouchGesture::kLongPressMs) + 100);  // the finger rests
    QTest::touchEvent(surface, screen).stationary(0);
    QTest::touchEvent(surface, screen).release(0, picture);
    EXPECT_TRUE(state().selected) << "a long press is a tap";

    ASSERT_TRUE(atRest());
    QTest::touchEvent(surface, screen).press(0, picture);
    QTest::touchEvent(surface, screen).stationary(0).press(1, picture + QPoint(150, 0));
    QTest::touchEvent(surface, screen).move(0, picture - QPoint(50, 0)).move(1, picture + QPoint(200, 0));
    QTest::touchEvent(surface, screen).release(0, picture - QPoint(50, 0)).release(1, picture + QPoint(200, 0));
    Wait(2 * era::wall::CWallHost::kTouchPressDelayMs);
    EXPECT_FALSE(state().selected) << "a pinch picks nothing";
    EXPECT_LT(state().z, -1000.0f);

    ASSERT_TRUE(atRest());
    QTest::touchEvent(surface, screen).press(0, picture).press(1, picture + QPoint(120, 0));
    QTest::touchEvent(surface, screen).release(0, picture).release(1, picture + QPoint(120, 0));
    Wait(2 * era::wall::CWallHost::kTouchPressDelayMs);
    EXPECT_FALSE(state().selected) << "a two-finger tap picks nothing";
    EXPECT_FLOAT_EQ(state().z, -1700.0f);

    // One finger drags as the mouse does: 60 px to the left in 6 moves.
    ASSERT_TRUE(atRest());
    const float x0 = state().x;
    QTest::touchEvent(surface, screen).press(0, middle);
    for (int s = 1; s <= 6; ++s)
        QTest::touchEvent(surface, screen).move(0, middle - QPoint(10 * s, 0));
    QTest::touchEvent(surface, screen).release(0, middle - QPoint(60, 0));
    EXPECT_NEAR(state().x - x0, 60 * scale * irr::scene::CameraAnimator::DragGain(),
                irr::scene::CameraAnimator::DragGain() * 1.01);
    std::lock_guard lock(era::wall::WallLock());
    EXPECT_FALSE(d.Wall().Animator()->IsDragging());
}
