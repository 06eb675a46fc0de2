// Fingers on the kiosk's web browser, on real Qt WebEngine pages.

#include "common/TempDir.h"
#include "common/Touch.h"
#include "viewers/CExplorer.h"
#include "viewers/NavigationPolicy.h"

#include <QApplication>
#include <QAction>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <string>

using viewers::CExplorer;

namespace {

using touch::TouchScreen;

constexpr int kLoadTimeout = 20000;

struct StorageScope {
    explicit StorageScope(const QString& strFolder) { viewers::SetStorageFolder(strFolder); }
    ~StorageScope() { viewers::SetStorageFolder({}); }
    StorageScope(const StorageScope&) = delete;
    StorageScope& operator=(const StorageScope&) = delete;
};

struct Touched {
    TempDir dir;
    StorageScope storage{dir.qpath()};
    CExplorer browser;

    bool Open(const char* name)
    {
        browser.resize(800, 600);
        browser.show();
        if (!QTest::qWaitForWindowExposed(&browser))
            return false;
        QSignalSpy spy(browser.view()->page(), &QWebEnginePage::loadFinished);
        browser.Navigate(dir.qpath(name));
        return spy.wait(kLoadTimeout);
    }
    QWidget* Target() const { return browser.view()->focusProxy(); }
    QVariant Js(const QString& strScript)
    {
        QVariant result;
        bool bDone = false;
        browser.view()->page()->runJavaScript(strScript, [&](const QVariant& v) {
            result = v;
            bDone = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return bDone; }, kLoadTimeout));
        return result;
    }
    double Scale() { return Js(QStringLiteral("window.visualViewport.scale")).toDouble(); }
    // Starts recording, in the page, the events a visitor's finger causes.
    void Record()
    {
        Js(
            QStringLiteral("window.seen = [];"
                           "for (const n of ['contextmenu', 'click', 'dragstart', 'dragend', 'drop', 'mousemove'])"
                           "  window.addEventListener(n, e => window.seen.push(e.type), true);"));
    }
    QStringList Seen()
    {
        QStringList seen = Js(QStringLiteral("window.seen")).toStringList();
        seen.removeDuplicates();
        return seen;
    }
    QString Selection() { return Js(QStringLiteral("String(window.getSelection())")).toString(); }
    bool WaitForPage(const QString& strName)
    {
        return QTest::qWaitFor([&] { return browser.LocationURL().fileName() == strName; }, kLoadTimeout);
    }
    void Pinch(QPoint centre, int from, int to)
    {
        const auto at = [&](int distance, int side) { return centre + QPoint(side * distance / 2, 0); };
        // The fingers land one after the other, as a hand's do.
        QTest::touchEvent(Target(), TouchScreen()).press(0, at(from, -1));
        QTest::touchEvent(Target(), TouchScreen()).stationary(0).press(1, at(from, 1));
        for (int s = 1; s <= 10; ++s) {
            const int distance = from + (to - from) * s / 10;
            QTest::qWait(16);  // a finger's pace: the engine reads speeds
            QTest::touchEvent(Target(), TouchScreen()).move(0, at(distance, -1)).move(1, at(distance, 1));
        }
        QTest::touchEvent(Target(), TouchScreen()).release(0, at(to, -1)).release(1, at(to, 1));
    }
};

}  // namespace

// Two fingers zoom the page with the engine's own pinch, within its limits,
// and open nothing even when they land on a link.
TEST(BrowserTouch, PinchZoomsThePageWithinItsLimits)
{
    Touched t;
    t.dir.write("a.htm",
                "<html><body style='margin:0'>"
                "<a href='b.htm' style='display:block;height:600px;background:#ccc;font-size:40px'>link</a>"
                "</body></html>");
    t.dir.write("b.htm", "<html><body>b</body></html>");
    ASSERT_TRUE(t.Open("a.htm"));
    ASSERT_DOUBLE_EQ(t.Scale(), 1.0);
    const QVariant width = t.Js(QStringLiteral("window.innerWidth"));

    t.Pinch(QPoint(400, 300), 100, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.Scale() > 1.5; }, 5000)) << "spread fingers zoom in: " << t.Scale();
    EXPECT_EQ(t.Js(QStringLiteral("window.innerWidth")), width) << "a visual zoom, the page keeps its layout";

    t.Pinch(QPoint(400, 300), 50, 750);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.Scale() > 3.0; }, 5000)) << t.Scale();
    EXPECT_LE(t.Scale(), 5.0) << "the engine's largest zoom holds";

    t.Pinch(QPoint(400, 300), 700, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.Scale() < 1.01; }, 5000)) << t.Scale();
    EXPECT_DOUBLE_EQ(t.Scale(), 1.0) << "never smaller than the page";
    EXPECT_EQ(t.browser.LocationURL().fileName(), QStringLiteral("a.htm")) << "a pinch over a link opens nothing";
    EXPECT_DOUBLE_EQ(t.browser.view()->page()->zoomFactor(), 1.0);
}

// A finger that rests on a link or on text, briefly or for a long press,
// acts as a tap when it lifts, once: no word is selected, no context menu
// event reaches the page, no window or menu opens.
TEST(BrowserTouch, ALongPressIsATapOnRelease)
{
    struct Case {
        const char* name;
        int restMs;  // how long the finger rests before it lifts
        QPoint at;
        bool onLink;
    };
    const Case cases[] = {
        {"tap on a link", 0, QPoint(100, 50), true},
        {"long press on a link", 1200, QPoint(100, 50), true},
        {"long press on text", 1200, QPoint(60, 150), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Touched t;
        t.dir.write("a.htm",
                    "<html><body style='margin:0'>"
                    "<a href='b.htm' style='display:block;width:300px;height:100px;background:#ccc'>link</a>"
                    "<p style='font-size:40px;margin:0;padding-top:20px'>Words to read here</p>"
                    "</body></html>");
        t.dir.write("b.htm", "<html><body>b</body></html>");
        ASSERT_TRUE(t.Open("a.htm"));
        t.Record();
        QSignalSpy navigations(&t.browser, &CExplorer::BeforeNavigate2);
        const int windows = int(QApplication::topLevelWidgets().size());

        QTest::touchEvent(t.Target(), TouchScreen()).press(0, c.at);
        QTest::qWait(c.restMs);  // the finger rests: the long press is a matter of time
        EXPECT_EQ(t.browser.LocationURL().fileName(), QStringLiteral("a.htm")) << "nothing opens while it rests";
        EXPECT_EQ(t.Selection(), QString());
        QTest::touchEvent(t.Target(), TouchScreen()).release(0, c.at);

        if (c.onLink) {
            ASSERT_TRUE(t.WaitForPage(QStringLiteral("b.htm"))) << "the lift opens the link";
            // Let a second opening, if one were coming, arrive.
            QSignalSpy loads(t.browser.view()->page(), &QWebEnginePage::loadFinished);
            ASSERT_TRUE(loads.count() > 0 || loads.wait(kLoadTimeout));
            EXPECT_EQ(navigations.count(), 1) << "opened once";
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return t.Seen().contains(QStringLiteral("click")); }, 5000))
                << "the lift is a click: " << t.Seen().join(' ').toStdString();
            EXPECT_EQ(t.Selection(), QString()) << "no word selected";
            EXPECT_FALSE(t.Seen().contains(QStringLiteral("contextmenu")));
            EXPECT_EQ(navigations.count(), 0);
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows) << "no menu or handle window";
    }
}

// Links and pictures stay where they are when pulled, by a finger or by the
// mouse (a finger on a panel that reports as a mouse): no drag starts, no
// link opens.
TEST(BrowserTouch, PullingALinkOrPictureStartsNoDrag)
{
    Touched t;
    t.dir.write("a.htm",
                "<html><body style='margin:0'>"
                "<a href='b.htm' style='display:block;width:300px;height:100px;background:#ccc'>link</a>"
                "<img src='p.svg' style='display:block;width:200px;height:200px'>"
                "</body></html>");
    t.dir.write("b.htm", "<html><body>b</body></html>");
    t.dir.write("p.svg",
                "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'>"
                "<rect width='20' height='20' fill='red'/></svg>");
    ASSERT_TRUE(t.Open("a.htm"));
    for (const QPoint from : {QPoint(100, 50), QPoint(100, 200)}) {
        SCOPED_TRACE(from.y() < 100 ? "link" : "picture");
        t.Record();
        QTest::mousePress(t.Target(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(t.Target(), from + QPoint(20 * i, 10 * i));
            QTest::qWait(20);  // a hand's pace
        }
        QTest::mouseRelease(t.Target(), Qt::LeftButton, {}, from + QPoint(200, 100));
        t.Record();  // a marker: the page still hears the mouse afterwards
        QTest::mouseMove(t.Target(), from + QPoint(210, 110));
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.Seen().contains(QStringLiteral("mousemove")); }, 5000));

        t.Record();
        QTest::mousePress(t.Target(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::mouseMove(t.Target(), from + QPoint(20 * i, 10 * i));
            QTest::qWait(20);
        }
        QTest::mouseRelease(t.Target(), Qt::LeftButton, {}, from + QPoint(200, 100));
        QTest::touchEvent(t.Target(), TouchScreen()).press(0, from);
        for (int i = 1; i <= 10; ++i) {
            QTest::touchEvent(t.Target(), TouchScreen()).move(0, from + QPoint(20 * i, 10 * i));
            QTest::qWait(20);
        }
        QTest::touchEvent(t.Target(), TouchScreen()).release(0, from + QPoint(200, 100));
        t.Js(QStringLiteral("1"));  // the page has taken in the events sent so far
        const QStringList seen = t.Seen();
        EXPECT_FALSE(seen.contains(QStringLiteral("dragend"))) << seen.join(' ').toStdString();
        EXPECT_FALSE(seen.contains(QStringLiteral("drop")));
        EXPECT_EQ(t.browser.LocationURL().fileName(), QStringLiteral("a.htm"));
    }
}

// No swipe and no history button of a mouse goes back or forward; the
// kiosk's own commands still do.
TEST(BrowserTouch, SwipesAndHistoryButtonsLeaveTheHistoryAlone)
{
    Touched t;
    for (const char* name : {"a.htm", "b.htm", "c.htm"})
        t.dir.write(name, std::string("<html><body><p style='font-size:40px'>") + name + "</p></body></html>");
    ASSERT_TRUE(t.Open("a.htm"));
    for (const char* name : {"b.htm", "c.htm"}) {
        t.browser.Navigate(t.dir.qpath(name));
        ASSERT_TRUE(t.WaitForPage(QLatin1String(name)));
    }
    const auto goBack = [&] {
        QSignalSpy loads(t.browser.view()->page(), &QWebEnginePage::loadFinished);
        t.browser.GoBack();
        return loads.wait(kLoadTimeout);
    };

    // Quick swipes both ways and the mouse's back button, then the kiosk's
    // own back: one page back, so nothing else went back before it.
    for (const int dx : {500, -500}) {
        const QPoint from(dx > 0 ? 100 : 700, 300);
        QTest::touchEvent(t.Target(), TouchScreen()).press(0, from);
        for (int i = 1; i <= 5; ++i) {
            QTest::touchEvent(t.Target(), TouchScreen()).move(0, from + QPoint(dx * i / 5, 0));
            QTest::qWait(10);  // a quick swipe
        }
        QTest::touchEvent(t.Target(), TouchScreen()).release(0, from + QPoint(dx, 0));
    }
    QTest::mouseClick(t.Target(), Qt::BackButton, {}, QPoint(400, 300));
    ASSERT_TRUE(goBack());
    EXPECT_EQ(t.browser.LocationURL().fileName(), QStringLiteral("b.htm"));

    // The mouse's forward button, then the kiosk's back: the first page.
    QTest::mouseClick(t.Target(), Qt::ForwardButton, {}, QPoint(400, 300));
    ASSERT_TRUE(goBack());
    EXPECT_EQ(t.browser.LocationURL().fileName(), QStringLiteral("a.htm"));
}
