// The video view of the real main window on X: the engine draws into the
// host window, its messages come back through the window's X events, and
// the sliders, the play button and full view act on real clips.
#include "common/EventWait.h"
#include "common/MainWindowFixture.h"
#include "kinemo/MediaFixtures.h"
#include "kinemo/include/kinemo.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/ui/CButtonST.h"
#include "platform/x11/XEventDecode.h"
#include "resources/resource.h"
#include "shell/CFolivarDlg.h"
#include "video/CMySliderControl.h"
#include "video/CSoundCard.h"
#include "video/CVideoFullScreen.h"
#include "video/CVideoView.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

using namespace video;

namespace {

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    const int deadline = eventwait::Deadline(ms);
    while (!done()) {
        if (t.elapsed() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The X parent of a window, asked of the server.
xcb_window_t XParent(WId window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    xcb_query_tree_reply_t* reply =
        xcb_query_tree_reply(c, xcb_query_tree(c, static_cast<xcb_window_t>(window)), nullptr);
    const xcb_window_t parent = reply ? reply->parent : 0;
    std::free(reply);
    return parent;
}

// The colour the screen shows at the middle of a widget.
QColor ScreenColourAt(QWidget* w)
{
    const QPoint centre = w->mapToGlobal(w->rect().center());
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, centre.x() - 2, centre.y() - 2, 5, 5).toImage();
    return QColor(shot.pixel(2, 2));
}

// A real pointer press and release at a point of the screen.
void Tap(const QPoint& global)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
}

// Counts the engine's end-of-playback messages to a window, as they reach
// the toolkit; the window's own handling of each one follows at once.
class PlayCompleteCount final : public QAbstractNativeEventFilter {
public:
    explicit PlayCompleteCount(WId window)
        : m_window(static_cast<platform::x11::WindowId>(window)),
          m_atom(platform::x11::InternAtom(qApp->nativeInterface<QNativeInterface::QX11Application>()->connection(),
                                           KM_MESSAGE_ATOM))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PlayCompleteCount() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(PlayCompleteCount)

    int Count() const { return m_nCount; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto ev = platform::x11::DecodeEvent(eventType.constData(), message);
        if (ev.kind == platform::x11::DecodedEvent::Kind::ClientMessage && ev.window == m_window
            && ev.messageType == m_atom && ev.data[0] == WM_KM_PLAYCOMPLETE)
            ++m_nCount;
        return false;
    }

private:
    platform::x11::WindowId m_window;
    std::uint32_t m_atom;
    int m_nCount = 0;
};

bool IsDark(const QColor& c)
{
    return c.red() < 40 && c.green() < 40 && c.blue() < 40;
}

bool IsRed(const QColor& c)
{
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}

bool IsBlue(const QColor& c)
{
    return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

// Clips shared by the tests; made once.
struct Clips {
    kmtest::MediaFolder folder;
    bool ok = false;
    Clips()
    {
        ok = kmtest::MakeMjpegAvi(folder / "red2.avi", 20, 10, "red")  // 2 s, red
             && kmtest::MakeMjpegAvi(folder / "blue3.avi", 30, 10, "blue")  // 3 s, blue
             && kmtest::MakeMjpegAvi(folder / "short.avi", 9, 10)  // 0.9 s
             && kmtest::MakeMjpegAvi(folder / "long50.avi", 100, 2)  // 50 s
             // Short clips of each kind for the unattended list, 1.2 s each
             // but the sound, whose length is only estimated at first.
             && kmtest::MakeMjpegAvi(folder / "mjpeg1.2.avi", 12, 10, "green")
             && kmtest::MakeH264Mp4(folder / "h264-1.2.mp4", 24, 20)
             && kmtest::MakeTheoraOgg(folder / "theora1.2.ogg", 24, 20)
             && kmtest::MakeWmvClip(folder / "wmv1.2.wmv", 12, 10)
             && kmtest::MakeMp3Tone(folder / "tone2.5.mp3", 2.5, false)
             && kmtest::MakeMp3Tone(folder / "tone30.mp3", 30, false);
        kmtest::WriteBytes(folder / "garbage.avi", kmtest::Garbage(20000));
    }
};

Clips& SharedClips()
{
    static Clips clips;
    return clips;
}

class VideoViewTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SharedClips().ok);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        OpenWindow();
        ASSERT_TRUE(ShowExposed());
    }

    // Copies clips into Storage/Vedio under the given names.
    void Stock(std::initializer_list<std::pair<const char*, const char*>> files)
    {
        std::filesystem::create_directories(m_dir / "Storage/Vedio");
        for (const auto& [source, name] : files)
            std::filesystem::copy_file(SharedClips().folder / source, m_dir / "Storage/Vedio" / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    QString Clip(const char* name) const { return platform::files::fromPath(SharedClips().folder / name); }
};

// What the engine found of this machine's video path is logged, and left
// in the state folder for the content sync to report.
class VideoPathRecordTest : public VideoViewTest {
protected:
    static QStringList& Logged()
    {
        static QStringList lines;
        return lines;
    }
    static void Catch(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && QByteArray(context.category) == "folivar.video")
            Logged() << text;
    }
    void SetUp() override
    {
        qputenv("FOLIVAR_STATE_DIR", platform::files::fromPath(m_dir / "state").toUtf8());
        std::filesystem::create_directories(m_dir / "state");
        Logged().clear();
        m_previous = qInstallMessageHandler(Catch);
        VideoViewTest::SetUp();
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        qunsetenv("FOLIVAR_STATE_DIR");
        VideoViewTest::TearDown();
    }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(VideoPathRecordTest, TheVideoPathIsLoggedAndRecorded)
{
    // Xvfb: MIT-SHM, no XVideo adaptor, no hardware decoder.
    EXPECT_EQ(m_dlg->Video().VideoPath(), QStringLiteral("software+xshm"));
    EXPECT_TRUE(Logged().contains(QStringLiteral("video path: software+xshm"))) << Logged().join(u'|').toStdString();
    const auto file = m_dir / "state/video-path";
    EXPECT_TRUE(WaitFor([&] { return kmtest::ReadBytes(file) == "software+xshm\n"; }, 5000));
}

TEST_F(VideoViewTest, HostIsANativeChildOfTheMainWindow)
{
    m_dlg->OnVideo();
    EXPECT_TRUE(m_dlg->Video().Host()->testAttribute(Qt::WA_NativeWindow));
    EXPECT_EQ(XParent(m_dlg->Video().Host()->winId()), static_cast<xcb_window_t>(m_dlg->winId()));
}

TEST_F(VideoViewTest, PlayButtonBeforeAnyLoadDoesNothing)
{
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();  // empty storage: nothing loaded
    ASSERT_TRUE(d.Button(IDC_PLAY)->isVisible());
    EXPECT_EQ(d.Video().State(), PlayState::Unplayable);
    QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton);
    QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton);
    EXPECT_EQ(d.Video().State(), PlayState::Unplayable);
    EXPECT_EQ(d.Button(IDC_PLAY)->accessibleName(), QStringLiteral("播放"));
    EXPECT_FALSE(d.Video().IsTimerRunning());
    EXPECT_NE(kmGetPlayState(), KMPS_PLAYING);
}

TEST_F(VideoViewTest, VideoStateFollowsLoadsAndTheButton)
{
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    const int volume = -300;
    d.Video().Volume()->SetPos(volume);

    struct Step {
        const char* what;
        std::function<void()> act;
        PlayState state;
        bool timer;
        int range;  // position slider maximum afterwards
        const char* name;  // play button's accessible name
    };
    const Step steps[] = {
        {"load a playable clip", [&] { d.LoadVideo(Clip("blue3.avi")); }, PlayState::Playing, true, 3, "暂停"},
        {"button pauses", [&] { QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton); }, PlayState::Paused, true, 3,
         "播放"},
        {"button plays", [&] { QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton); }, PlayState::Playing, true, 3,
         "暂停"},
        // A file that cannot be played shows the stopped state: the play
        // icon, not the pause icon over the previous file's last frame.
        {"0.9 s clip is not played", [&] { d.LoadVideo(Clip("short.avi")); }, PlayState::Unplayable, false, 3, "播放"},
        {"button does nothing then", [&] { QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton); },
         PlayState::Unplayable, false, 3, "播放"},
        {"load another playable clip", [&] { d.LoadVideo(Clip("red2.avi")); }, PlayState::Playing, true, 2, "暂停"},
        {"garbage is not played", [&] { d.LoadVideo(Clip("garbage.avi")); }, PlayState::Unplayable, false, 2, "播放"},
        {"missing file is not played", [&] { d.LoadVideo(m_dir.qpath() + QStringLiteral("/none.avi")); },
         PlayState::Unplayable, false, 2, "播放"},
        {"playable again", [&] { d.LoadVideo(Clip("blue3.avi")); }, PlayState::Playing, true, 3, "暂停"},
        {"stop keeps the state", [&] { d.StopVideo(); }, PlayState::Playing, false, 3, "暂停"},
    };
    for (const Step& s : steps) {
        s.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.Video().State(), s.state) << s.what;
        EXPECT_EQ(d.Video().IsTimerRunning(), s.timer) << s.what;
        EXPECT_EQ(d.Video().Position()->maximum(), s.range) << s.what;
        EXPECT_EQ(d.Button(IDC_PLAY)->accessibleName(), QString::fromUtf8(s.name)) << s.what;
        if (s.state != PlayState::Unplayable && s.timer) {
            EXPECT_EQ(kmGetVolume(), volume) << s.what;  // the slider's volume reaches each new file
        }
        if (s.state == PlayState::Unplayable) {
            EXPECT_EQ(d.Video().Position()->GetPos(), 0) << s.what;
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << s.what;  // never a message
    }
    EXPECT_FALSE(d.Video().Host()->isVisible());
    EXPECT_FALSE(d.Video().Position()->isVisible());
    EXPECT_FALSE(d.Video().Volume()->isVisible());
    EXPECT_FALSE(d.Button(IDC_PLAY)->isVisible());
}

TEST_F(VideoViewTest, DraggingThePositionThumbSeeksAndTheTimerResumes)
{
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    d.LoadVideo(Clip("long50.avi"));
    ASSERT_EQ(d.Video().State(), PlayState::Playing);
    ASSERT_EQ(d.Video().Position()->maximum(), 50);
    CMySliderControl* s = d.Video().Position();

    std::vector<std::pair<int, int>> tracks;  // (slider position, engine position) per thumb-track
    QObject::connect(s, &CMySliderControl::HScroll, s, [&](CMySliderControl*, int code, int pos) {
        if (code == SB_THUMBTRACK)
            tracks.emplace_back(pos, kmGetCurrentPosition());
    });

    // The pixel where the thumb's centre stands for a value.
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = Qt::Horizontal;
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    const QRect groove = s->GetChannelRect();
    const int thumbLen = s->GetThumbRect().width();
    const auto xFor = [&](int value) {
        return groove.left() + thumbLen / 2
               + QStyle::sliderPositionFromValue(s->minimum(), s->maximum(), value, groove.width() - thumbLen);
    };
    const int y = s->height() / 2;
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, QPointF(x, y), s->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(s, &ev);
    };

    const int start = s->GetPos();
    send(QEvent::MouseButtonPress, s->GetThumbRect().center().x(), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(s->isSliderDown());
    for (int value : {20, 35, 42}) {
        send(QEvent::MouseMove, xFor(value), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(s->GetPos(), value);
    }
    send(QEvent::MouseButtonRelease, xFor(42), Qt::LeftButton, Qt::NoButton);
    ASSERT_GE(tracks.size(), 3u);
    EXPECT_EQ(tracks.front().first, 20);
    for (const auto& [pos, engine] : tracks)
        EXPECT_EQ(engine, pos) << "each thumb-track seeks to the thumb's second";
    EXPECT_EQ(tracks.back().first, 42);
    EXPECT_EQ(s->GetPos(), 42);
    EXPECT_GE(kmGetCurrentPosition(), 42);
    EXPECT_NE(start, 42);

    // The timer runs again and moves the slider on with the playback.
    EXPECT_TRUE(d.Video().IsTimerRunning());
    EXPECT_TRUE(WaitFor([&] { return s->GetPos() >= 43; }, 4000)) << s->GetPos();
}

TEST_F(VideoViewTest, VolumeSliderSetsTheEngineVolume)
{
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    d.LoadVideo(Clip("long50.avi"));
    CMySliderControl* v = d.Video().Volume();
    ASSERT_EQ(v->minimum(), -1000);
    ASSERT_EQ(v->maximum(), 0);
    v->SetPos(0);
    // A press on the channel left of the thumb: one page to the pointer.
    const QPoint at(v->GetChannelRect().left() + v->GetChannelRect().width() / 4, v->height() / 2);
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_LT(v->GetPos(), 0);
    EXPECT_EQ(kmGetVolume(), v->GetPos());
    EXPECT_TRUE(d.Video().IsTimerRunning());  // the volume leaves the position timer alone
}

TEST_F(VideoViewTest, PlaybackAdvancesThroughTheListAndWraps)
{
    Stock({{"red2.avi", "1-red.avi"}, {"blue3.avi", "2-blue.avi"}});
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    ASSERT_EQ(d.Tree()->Content().Files().size(), 2);
    const bool redFirst = d.Tree()->Content().Files()[0].endsWith(QStringLiteral("1-red.avi"));
    const int firstLength = redFirst ? 2 : 3;
    const int secondLength = redFirst ? 3 : 2;
    const auto firstColour = redFirst ? IsRed : IsBlue;
    const auto secondColour = redFirst ? IsBlue : IsRed;

    // The first file plays at once, drawn inside the host window.
    EXPECT_EQ(d.Video().State(), PlayState::Playing);
    EXPECT_EQ(d.Video().Position()->maximum(), firstLength);
    EXPECT_TRUE(WaitFor([&] { return firstColour(ScreenColourAt(d.Video().Host())); }, 3000))
        << ScreenColourAt(d.Video().Host()).name().toStdString();

    // Its end starts the second, and the range follows the new file.
    ASSERT_TRUE(WaitFor([&] { return d.Video().Position()->maximum() == secondLength; }, 8000));
    EXPECT_EQ(d.Tree()->Content().LastVideo(), d.Tree()->Content().Files()[1]);
    EXPECT_EQ(d.Video().State(), PlayState::Playing);
    EXPECT_TRUE(WaitFor([&] { return secondColour(ScreenColourAt(d.Video().Host())); }, 3000));

    // After the last the first again.
    ASSERT_TRUE(WaitFor([&] { return d.Video().Position()->maximum() == firstLength; }, 8000));
    EXPECT_EQ(d.Tree()->Content().LastVideo(), d.Tree()->Content().Files()[0]);
    EXPECT_TRUE(WaitFor([&] { return firstColour(ScreenColourAt(d.Video().Host())); }, 3000));
}

TEST_F(VideoViewTest, EmptiedFolderLoadsNothingNew)
{
    Stock({{"red2.avi", "1-red.avi"}, {"blue3.avi", "2-blue.avi"}});
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    const QString playing = d.Tree()->Content().LastVideo();
    PlayCompleteCount ends(d.winId());
    std::filesystem::remove_all(m_dir / "Storage/Vedio");
    std::filesystem::create_directories(m_dir / "Storage/Vedio");

    // The end of the playing clip finds no next file: nothing new loads.
    ASSERT_TRUE(WaitFor([&] { return ends.Count() >= 1; }, 8000)) << "the clip never ended";
    QCoreApplication::processEvents();
    EXPECT_EQ(d.Tree()->Content().LastVideo(), playing);
    // Coming back to the category lists nothing and loads nothing: the
    // timer stays off and the state is what it was.
    const PlayState state = d.Video().State();
    ASSERT_EQ(state, PlayState::Playing);
    d.OnArticle();
    d.OnVideo();
    EXPECT_TRUE(d.Tree()->Content().Files().isEmpty());
    EXPECT_EQ(d.Tree()->topLevelItemCount(), 1);  // only the category's root
    EXPECT_EQ(d.Video().State(), state);
    EXPECT_FALSE(d.Video().IsTimerRunning());
    EXPECT_TRUE(d.Video().Host()->isVisible());
    // The first press pauses the stopped engine, the second plays on.
    QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton);
    EXPECT_EQ(d.Video().State(), PlayState::Paused);
    EXPECT_EQ(d.Button(IDC_PLAY)->accessibleName(), QStringLiteral("播放"));
    QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton);
    EXPECT_EQ(d.Video().State(), PlayState::Playing);
    EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING);
}

TEST_F(VideoViewTest, FullViewShowsOnlyTheVideoAndTheSmallWindow)
{
    Stock({{"long50.avi", "long.avi"}});
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    ASSERT_EQ(d.Video().State(), PlayState::Playing);
    const QRect normalVideo(392, 115, 1900 - 392, 880 - 115);  // the view down to the slot's top
    EXPECT_EQ(d.Video().Host()->geometry(), normalVideo);
    EXPECT_EQ(d.Video().Position()->geometry(), QRect(QPoint(392, 880), QPoint(1795 - 1, 905 - 1)));
    EXPECT_EQ(d.Button(IDC_PLAY)->geometry(), QRect(QPoint(417, 915), QPoint(481 - 1, 947 - 1)));
    EXPECT_EQ(d.Video().Volume()->geometry(), QRect(QPoint(531, 915), QPoint(601 - 1, 947 - 1)));
    EXPECT_EQ(d.Button(IDC_FULLVIEW)->geometry(), QRect(QPoint(1820, 880), QPoint(1880 - 1, 925 - 1)));
    EXPECT_FALSE(d.Video().FullScreenWindow()->isVisible());

    // A real press on the full-view button.
    QTest::mousePress(d.Button(IDC_FULLVIEW), Qt::LeftButton);
    QTest::mouseRelease(d.Button(IDC_FULLVIEW), Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(d.IsFullView());
    EXPECT_EQ(d.Video().Host()->geometry(), d.rect());
    for (QWidget* w : {static_cast<QWidget*>(d.Video().Position()), static_cast<QWidget*>(d.Video().Volume()),
                       static_cast<QWidget*>(d.Button(IDC_PLAY)), static_cast<QWidget*>(d.Button(IDC_FULLVIEW)),
                       static_cast<QWidget*>(d.Tree()), static_cast<QWidget*>(d.Button(IDC_VIDEO))})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    CVideoFullScreen* small = d.Video().FullScreenWindow();
    ASSERT_TRUE(small->isVisible());
    const QRect slot(QPoint(1840, 1015), QPoint(1900 - 1, 1060 - 1));  // where the button stood in full view
    EXPECT_EQ(small->geometry(), slot);
    // Its one button, found by the name a screen reader reads.
    QAbstractButton* leave = nullptr;
    for (auto* b : small->findChildren<QAbstractButton*>())
        if (b->accessibleName() == QStringLiteral("退出全屏"))
            leave = b;
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->geometry(), small->rect());
    EXPECT_TRUE(WaitFor([&] { return d.Video().Host()->isVisible(); }, 1000));

    // Its button: hidden first, then the layout comes back.
    QTest::mouseClick(leave, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(small->isVisible());
    EXPECT_FALSE(d.IsFullView());
    EXPECT_EQ(d.Video().Host()->geometry(), normalVideo);
    for (QWidget* w : {static_cast<QWidget*>(d.Video().Position()), static_cast<QWidget*>(d.Video().Volume()),
                       static_cast<QWidget*>(d.Button(IDC_PLAY)), static_cast<QWidget*>(d.Button(IDC_FULLVIEW)),
                       static_cast<QWidget*>(d.Tree()), static_cast<QWidget*>(d.Button(IDC_VIDEO))})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(d.Button(IDC_FULLVIEW)->accessibleName(), QStringLiteral("全屏"));
    EXPECT_EQ(d.Video().State(), PlayState::Playing);  // the video played on

    // Full view with another viewer never shows the small window.
    d.OnPaper();
    d.ToggleFullView();
    EXPECT_FALSE(small->isVisible());
    d.ToggleFullView();
}

TEST_F(VideoViewTest, AnotherCategoryStopsTheVideo)
{
    Stock({{"long50.avi", "long.avi"}});
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    ASSERT_EQ(kmGetPlayState(), KMPS_PLAYING);
    d.OnArticle();
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);
    EXPECT_FALSE(d.Video().IsTimerRunning());
    EXPECT_FALSE(d.Video().Host()->isVisible());
    EXPECT_EQ(d.Video().State(), PlayState::Playing);  // the state is left as it was
}

}  // namespace

namespace {

TEST_F(VideoViewTest, PressOnThePausedPositionChannelSeeksAndStaysPaused)
{
    Stock({{"blue3.avi", "blue.avi"}});
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    const QString first = d.Tree()->Content().LastVideo();
    ASSERT_EQ(d.Video().Position()->maximum(), 3);
    QTest::mouseClick(d.Button(IDC_PLAY), Qt::LeftButton);
    ASSERT_EQ(d.Video().State(), PlayState::Paused);
    CMySliderControl* s = d.Video().Position();
    // Two thirds along the channel: second 2.
    const QPoint at(s->GetChannelRect().width() * 2 / 3 + 2, s->height() / 2);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(s->GetPos(), 2);
    EXPECT_EQ(kmGetCurrentPosition(), 2);
    // Nothing may happen, so this waits for a time, not for an event: a clip
    // playing on from second 2 would have reached its end well within it.
    QTest::qWait(2500);
    EXPECT_EQ(d.Tree()->Content().LastVideo(), first);
    EXPECT_EQ(d.Video().State(), PlayState::Paused);
    EXPECT_EQ(kmGetPlayState(), KMPS_NOTPLAYING);
    EXPECT_EQ(s->GetPos(), 2);
}

}  // namespace

namespace {

TEST_F(VideoViewTest, UnattendedListPassesOverADamagedFileAndWrapsTwice)
{
    // Six files in nested folders, one of them damaged, one sound only.
    std::filesystem::create_directories(m_dir / "Storage/Vedio/a/b");
    std::filesystem::create_directories(m_dir / "Storage/Vedio/c");
    Stock({{"mjpeg1.2.avi", "a/1.avi"},
           {"h264-1.2.mp4", "a/b/2.mov"},
           {"garbage.avi", "a/3-damaged.avi"},
           {"theora1.2.ogg", "c/4.mpeg"},
           {"tone2.5.mp3", "c/5.mp3"},
           {"wmv1.2.wmv", "6.wmv"}});
    CFolivarDlg& d = *m_dlg;
    // The list is the file system's order; what must play is that order
    // without the damaged file, round and round.
    d.OnVideo();
    const QStringList list = d.Tree()->Content().Files();
    ASSERT_EQ(list.size(), 6);
    QStringList expected;
    for (const QString& path : list)
        if (!path.endsWith(QStringLiteral("3-damaged.avi")))
            expected << path;

    // Watch what plays: every change of the playing file, as the tree has it.
    QStringList seen{d.Tree()->Content().LastVideo()};
    bool cardWithSound = true, cardWithoutSound = false, stalled = false;
    const int wanted = 2 * static_cast<int>(expected.size()) + 1;  // two wraps and into the third round
    QElapsedTimer sinceChange;
    sinceChange.start();
    while (seen.size() < wanted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QString now = d.Tree()->Content().LastVideo();
        if (now != seen.back()) {
            seen << now;
            sinceChange.restart();
            EXPECT_EQ(d.Video().State(), PlayState::Playing) << now.toStdString();
        }
        const bool sound = now.endsWith(QStringLiteral(".mp3"));
        if (sound && sinceChange.elapsed() > 300)
            cardWithSound = cardWithSound && d.Video().SoundCard()->isVisible();
        if (!sound && sinceChange.elapsed() > 300)
            cardWithoutSound = cardWithoutSound || d.Video().SoundCard()->isVisible();
        if (sinceChange.elapsed() > 12000) {
            stalled = true;  // an end never came, or the list stopped
            break;
        }
    }
    EXPECT_FALSE(stalled) << "stalled on " << seen.back().toStdString() << " after " << seen.size() << " files";
    // The fill starts at the list's first playable file.
    const auto names = [](const QStringList& paths) {
        QStringList out;
        for (const QString& p : paths)
            out << QFileInfo(p).fileName();
        return out.join(u' ').toStdString();
    };
    for (qsizetype k = 0; k < seen.size(); ++k)
        EXPECT_EQ(seen[k].toStdString(), expected[k % expected.size()].toStdString())
            << "file " << k << "; played: " << names(seen) << "; list: " << names(list);
    EXPECT_TRUE(cardWithSound) << "the sound-only file shows its title card";
    EXPECT_FALSE(cardWithoutSound) << "no card over a picture";
}

TEST_F(VideoViewTest, TapOnADamagedFileShowsTheStoppedState)
{
    Stock({{"long50.avi", "long.avi"}, {"garbage.avi", "damaged.avi"}});
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    // Play the good one, whichever the scan put first.
    QTreeWidgetItem* good = nullptr;
    QTreeWidgetItem* damaged = nullptr;
    for (const QString& file : d.Tree()->Content().Files())
        (file.endsWith(QStringLiteral("long.avi")) ? good : damaged) = d.Tree()->ItemOfFile(file);
    ASSERT_TRUE(good && damaged);
    const auto tapRow = [&](QTreeWidgetItem* item) {
        const QRect row = d.Tree()->ItemRowRect(item);
        Tap(d.Tree()->viewport()->mapToGlobal(QPoint(row.left() + 60, row.center().y())));
    };
    if (!d.Tree()->Content().LastVideo().endsWith(QStringLiteral("long.avi"))) {
        tapRow(good);
        ASSERT_TRUE(
            WaitFor([&] { return d.Tree()->Content().LastVideo().endsWith(QStringLiteral("long.avi")); }, 5000));
    }
    ASSERT_TRUE(WaitFor(
        [&] { return d.Video().State() == PlayState::Playing && !IsDark(ScreenColourAt(d.Video().Host())); }, 5000));
    ASSERT_EQ(d.Button(IDC_PLAY)->accessibleName(), QStringLiteral("暂停"));

    tapRow(damaged);
    ASSERT_TRUE(WaitFor([&] { return d.Video().State() == PlayState::Unplayable; }, 5000));
    EXPECT_EQ(d.Button(IDC_PLAY)->accessibleName(), QStringLiteral("播放"));
    EXPECT_EQ(d.Video().Position()->GetPos(), 0);
    EXPECT_FALSE(d.Video().IsTimerRunning());
    EXPECT_TRUE(WaitFor([&] { return IsDark(ScreenColourAt(d.Video().Host())); }, 3000))
        << "the old frame stays: " << ScreenColourAt(d.Video().Host()).name().toStdString();
    // A tap is not an end of playback: nothing else is tried. Nothing may
    // happen, so this waits for a time, not for an event.
    QTest::qWait(1500);
    EXPECT_TRUE(d.Tree()->Content().LastVideo().endsWith(QStringLiteral("damaged.avi")));
}

TEST_F(VideoViewTest, VolumePressLandsUnderTheFinger)
{
    Stock({{"long50.avi", "long.avi"}});
    CFolivarDlg& d = *m_dlg;
    d.OnVideo();
    CMySliderControl* v = d.Video().Volume();
    ASSERT_EQ(v->minimum(), -1000);
    ASSERT_EQ(v->maximum(), 0);
    const QRect channel = v->GetChannelRect();
    struct Case {
        const char* where;
        int x;  // in the slider
        int low, high;  // the volume that must result
    };
    const Case cases[] = {
        {"left end: quietest", channel.left() + 1, -1000, -950},
        {"middle", channel.center().x(), -560, -440},
        {"right end: loudest", channel.right() - 1, -50, 0},
        {"a quarter", channel.left() + channel.width() / 4, -810, -690},
    };
    for (const Case& c : cases) {
        // Start from the other end, so the press is a page step on the channel.
        const int from = c.x < channel.center().x() ? 0 : -1000;
        v->SetPos(from);
        kmSetVolume(from);
        Tap(v->mapToGlobal(QPoint(c.x, v->height() / 2)));
        EXPECT_TRUE(WaitFor([&] { return v->GetPos() != from; }, 3000)) << c.where;
        EXPECT_GE(v->GetPos(), c.low) << c.where;
        EXPECT_LE(v->GetPos(), c.high) << c.where;
        EXPECT_EQ(kmGetVolume(), v->GetPos()) << c.where;
    }
}

TEST_F(VideoViewTest, SoundOnlyFileShowsItsNameOnADriftingCard)
{
    CFolivarDlg& d = *m_dlg;
    Stock({{"long50.avi", "long.avi"}});
    d.OnVideo();
    EXPECT_FALSE(d.Video().SoundCard()->isVisible());
    d.LoadVideo(Clip("tone30.mp3"));
    ASSERT_EQ(d.Video().State(), PlayState::Playing);
    CSoundCard* card = d.Video().SoundCard();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->Title(), QStringLiteral("tone30.mp3"));
    EXPECT_EQ(card->geometry(), QRect(d.Video().Host()->mapToGlobal(QPoint(0, 0)), d.Video().Host()->size()));
    // On screen, away from the title: the card's calm colour, neither the
    // black of an empty host nor the previous file's last frame.
    const auto cardShown = [&] {
        const QPoint at = d.Video().Host()->mapToGlobal(QPoint(8, 8));
        const QColor c = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
        return !IsDark(c) && std::abs(c.green() - c.blue()) < 40 && c.red() < c.green();
    };
    const bool shown = WaitFor(cardShown, 3000);
    if (!shown && std::getenv("FOLIVAR_TEST_SHOTS"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(std::getenv("FOLIVAR_TEST_SHOTS")));
    EXPECT_TRUE(shown) << "range " << d.Video().Position()->maximum() << " total " << kmGetTotalTime() << " pos "
                       << kmGetCurrentPosition() << " card " << card->geometry().width() << "x"
                       << card->geometry().height() << " visible " << card->isVisible();
    const QRect first = card->TitleRect();
    EXPECT_TRUE(card->rect().contains(first));
    EXPECT_TRUE(WaitFor([&] { return card->TitleRect() != first; }, 3000)) << "the title drifts";
    const QPoint step = card->TitleRect().center() - first.center();
    EXPECT_LE(step.manhattanLength(), 40) << "slowly";
    // A picture takes the area back.
    d.LoadVideo(Clip("red2.avi"));
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(WaitFor([&] { return IsRed(ScreenColourAt(d.Video().Host())); }, 3000));
}

}  // namespace
