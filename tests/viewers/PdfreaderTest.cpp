// The PDF viewer: loading from a worker thread, bad files, zoom, toolbar.

#include "demo/Fixtures.h"
#include "common/BadInputs.h"
#include "common/TempDir.h"
#include "common/Touch.h"
#include "platform/files/Paths.h"
#include "platform/ui/CTouchGesture.h"
#include "viewers/CPdfreader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPointingDevice>
#include <QScrollBar>
#include <QScroller>
#include <QPdfView>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

using viewers::CPdfreader;

namespace {

using touch::TouchScreen;

// Runs LoadFile on a thread of its own, as the article loader does, and
// returns its result once the thread has ended.
bool LoadOnWorker(CPdfreader* pReader, const QString& strPath)
{
    std::atomic<bool> bDone{false};
    bool bResult = false;
    std::thread worker([&] {
        bResult = pReader->LoadFile(strPath);
        bDone = true;
    });
    // Keep the GUI thread's loop turning while the worker runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bDone.load(); }, 20000));
    worker.join();
    return bResult;
}

}  // namespace

TEST(Pdfreader, LoadsOnAWorkerThreadAndReportsTheFile)
{
    TempDir dir;
    const QString strPath = dir.qpath("三页.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(strPath, QStringLiteral("Test"), 3, {}));

    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    QSignalSpy shown(&reader, &CPdfreader::DocumentShown);
    EXPECT_TRUE(LoadOnWorker(&reader, strPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strPath; }, 10000));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_TRUE(shown.at(0).at(1).toBool());

    QPdfDocument* doc = reader.document();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->pageCount(), 3);
    EXPECT_EQ(doc->thread(), reader.thread());
    EXPECT_NE(doc->parent(), reader.view());
    EXPECT_EQ(reader.view()->document(), doc);

    // A second document replaces the first.
    const QString strOther = dir.qpath("one.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(strOther, QStringLiteral("Test"), 1, {}));
    EXPECT_TRUE(LoadOnWorker(&reader, strOther));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strOther; }, 10000));
    EXPECT_EQ(reader.document()->pageCount(), 1);
}

TEST(Pdfreader, BadFilesLeaveTheViewerEmpty)
{
    TempDir dir;
    const QString strGood = dir.qpath("good.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(strGood, QStringLiteral("Test"), 2, {}));
    dir.write("corrupt.pdf",
              "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
              "garbage garbage garbage\n%%EOF\n");
    dir.write("empty.pdf", "");
    dir.write("notes.pdf", std::string(1000, '\x7f'));
    // A real PDF cut off half way.
    {
        const std::string whole = TempDir::read(strGood.toStdString());
        dir.write("cut.pdf", whole.substr(0, whole.size() / 2));
    }

    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    const char* bad[] = {"corrupt.pdf", "empty.pdf", "notes.pdf", "cut.pdf", "missing.pdf", ""};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(reader.LoadFile(strGood));
        ASSERT_EQ(reader.src(), strGood);
        const QString strBad = *name ? dir.qpath(name) : QString();
        QSignalSpy shown(&reader, &CPdfreader::DocumentShown);
        EXPECT_FALSE(LoadOnWorker(&reader, strBad));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 10000));
        EXPECT_FALSE(shown.at(0).at(1).toBool());
        EXPECT_EQ(reader.src(), QString());
        EXPECT_EQ(reader.document(), nullptr);
        EXPECT_EQ(reader.view()->document(), nullptr);
        QTest::qWait(20);  // let it paint the empty state
    }
    // The viewer still works afterwards.
    EXPECT_TRUE(LoadOnWorker(&reader, strGood));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strGood; }, 10000));
}

// What stands on a PDF's name may not be a file: each is refused at once
// (a pipe with no writer would hold the loader for good), and the next
// good PDF opens.
TEST(Pdfreader, NonFilesAreRefusedWithoutWaiting)
{
    using badinputs::Kind;
    TempDir dir;
    const QString strGood = dir.qpath("good.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(strGood, QStringLiteral("Test"), 2, {}));
    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    for (Kind kind : {Kind::Fifo, Kind::Folder, Kind::DanglingLink, Kind::LinkLoop}) {
        SCOPED_TRACE(badinputs::KindName(kind));
        const auto bad = dir / (std::string(badinputs::KindName(kind)) + ".pdf");
        badinputs::Make(kind, bad);
        badinputs::Watchdog watchdog(badinputs::KindName(kind), std::chrono::seconds(30));
        EXPECT_FALSE(LoadOnWorker(&reader, QString::fromStdString(bad.string())));
        EXPECT_TRUE(LoadOnWorker(&reader, strGood));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.src() == strGood; }, 10000));
    }
}

// File names are bytes: odd ones open like any other.
TEST(Pdfreader, OddFileNamesOpen)
{
    TempDir dir;
    const std::string names[] = {"line\nbreak.pdf", "quote\"s'.pdf", "back\\slash.pdf", "bad\xff\xfeutf8.pdf",
                                 std::string(251, 'n') + ".pdf"};
    CPdfreader reader;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(demo::fixtures::WritePdf(dir.qpath("w.pdf"), QStringLiteral("Test"), 1, {}));
        std::filesystem::rename(dir / "w.pdf", dir / name);
        const QString strPath = platform::files::fromPath(dir / name);
        EXPECT_TRUE(reader.LoadFile(strPath));
        EXPECT_EQ(reader.src(), strPath);
    }
}

// Loads finish in any order; only the latest request's document is shown.
TEST(Pdfreader, AnOlderLoadFinishingLateIsDropped)
{
    TempDir dir;
    const QString strOld = dir.qpath("old.pdf");
    const QString strNew = dir.qpath("new.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(strOld, QStringLiteral("Test"), 3, {}));
    ASSERT_TRUE(demo::fixtures::WritePdf(strNew, QStringLiteral("Test"), 1, {}));
    CPdfreader reader;
    reader.show();
    std::atomic<bool> bOldLoaded{false};
    // The worker's document is queued for the GUI thread, which has not run
    // its loop yet; meanwhile a newer request is served directly.
    std::thread worker([&] {
        reader.LoadFile(strOld);
        bOldLoaded = true;
    });
    while (!bOldLoaded.load())
        std::this_thread::yield();
    worker.join();
    ASSERT_TRUE(reader.LoadFile(strNew));
    // The older document's hand-over was queued before the worker ended:
    // deliver it now.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(reader.src(), strNew);
    ASSERT_NE(reader.document(), nullptr);
    EXPECT_EQ(reader.document()->pageCount(), 1);
}

TEST(Pdfreader, ViewerMayGoBeforeTheWorkerDelivers)
{
    TempDir dir;
    const QString strPath = dir.qpath("late.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(strPath, QStringLiteral("Test"), 40, {}));

    auto reader = std::make_unique<CPdfreader>();
    std::atomic<bool> bDone{false};
    CPdfreader* raw = reader.get();
    std::thread worker([&] {
        raw->LoadFile(strPath);
        bDone = true;
    });
    // The worker has the viewer in hand; the GUI thread's loop has not run,
    // so its document cannot have arrived yet. Destroy the viewer first.
    while (!bDone.load())
        std::this_thread::yield();
    worker.join();
    reader.reset();
    // The queued hand-over now finds no viewer and must drop the document.
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

TEST(Pdfreader, ZoomAndToolbar)
{
    TempDir dir;
    const QString strPath = dir.qpath("z.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(strPath, QStringLiteral("Test"), 2, {}));
    CPdfreader reader;
    reader.resize(600, 800);
    reader.show();
    ASSERT_TRUE(reader.LoadFile(strPath));

    reader.setZoom(250.0f);
    EXPECT_EQ(reader.view()->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(reader.view()->zoomFactor(), 2.5);
    reader.setZoom(100.0f);
    EXPECT_DOUBLE_EQ(reader.view()->zoomFactor(), 1.0);

    const int nViewHeight = reader.view()->height();
    reader.setShowToolbar(false);
    // The page takes the toolbar's room once the layout has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.view()->height() > nViewHeight; }, 5000));
    reader.setShowToolbar(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.view()->height() == nViewHeight; }, 5000))
        << reader.view()->height();
}

namespace {

// A reader on the screen with a document of several pages, fitted to its
// width, and fingers on its pages (in-process touch events: the tests' X
// server has no touch device).
struct TouchedReader {
    TempDir dir;
    CPdfreader reader;
    QWidget* pages = nullptr;

    bool Open()
    {
        const QString strPath = dir.qpath("t.pdf");
        if (!demo::fixtures::WritePdf(strPath, QStringLiteral("Touch"), 5, {}))
            return false;
        reader.resize(600, 800);
        reader.show();
        pages = reader.view()->viewport();
        // Laid out: the pages are taller than the view, so it scrolls.
        return QTest::qWaitForWindowExposed(&reader) && reader.LoadFile(strPath)
               && QTest::qWaitFor([&] { return reader.view()->verticalScrollBar()->isVisible(); }, 5000);
    }
    int Page() const { return reader.view()->pageNavigator()->currentPage(); }
    int Top() const { return reader.view()->verticalScrollBar()->value(); }
    // Waits until the pages have not moved for a while.
    bool WaitStill()
    {
        return touch::WaitStill([&] { return Top(); }, 250);
    }
    void Drag(QPoint from, QPoint way, int moves)
    {
        QTest::touchEvent(pages, TouchScreen()).press(0, from);
        for (int s = 1; s <= moves; ++s)
            QTest::touchEvent(pages, TouchScreen()).move(0, from + way * s / moves);
        QTest::touchEvent(pages, TouchScreen()).release(0, from + way);
    }
    void Pinch(QPoint centre, int from, int to)
    {
        const auto at = [&](int distance, int side) { return centre + QPoint(side * distance / 2, 0); };
        QTest::touchEvent(pages, TouchScreen()).press(0, at(from, -1)).press(1, at(from, 1));
        for (int s = 1; s <= 4; ++s) {
            const int distance = from + (to - from) * s / 4;
            QTest::touchEvent(pages, TouchScreen()).move(0, at(distance, -1)).move(1, at(distance, 1));
        }
        QTest::touchEvent(pages, TouchScreen()).release(0, at(to, -1)).release(1, at(to, 1));
    }
};

}  // namespace

// Two fingers zoom around the point between them, within 50 % and 400 %;
// a two-finger tap changes nothing.
TEST(Pdfreader, PinchZoomsAroundTheFingersWithinLimits)
{
    struct Case {
        int from, to;  // the fingers' distance at the start and at the end
        double expected;  // the zoom after, against the fitted zoom; 0: a limit
        double limit;
    };
    const Case cases[] = {
        {100, 200, 2.0, 0}, {200, 150, 0.75, 0}, {50, 1000, 0, 4.0}, {400, 20, 0, 0.5}, {150, 150, 1.0, 0}};
    for (const Case& c : cases) {
        TouchedReader t;
        ASSERT_TRUE(t.Open());
        const double fitted = t.reader.EffectiveZoom();
        ASSERT_GT(fitted, 0.5);
        ASSERT_LT(fitted * 2, 4.0);
        const QPoint centre(300, 300);
        const QPointF content(t.reader.view()->horizontalScrollBar()->value() + centre.x(), t.Top() + centre.y());
        t.Pinch(centre, c.from, c.to);
        const double zoom = t.reader.EffectiveZoom();
        EXPECT_NEAR(zoom, c.limit > 0 ? c.limit : fitted * c.expected, 0.01) << c.from << " -> " << c.to;
        EXPECT_EQ(t.Page(), 0);
        if (c.expected > 1.0) {
            // The point of the first page between the fingers stays between
            // them: in the page's own points it is the same before and after.
            const QMargins m = t.reader.view()->documentMargins();
            const QPointF after(t.reader.view()->horizontalScrollBar()->value() + centre.x(), t.Top() + centre.y());
            const QPointF before = (content - QPointF(m.left(), m.top())) / fitted;
            EXPECT_NEAR((after.x() - m.left()) / zoom, before.x(), 3);
            EXPECT_NEAR((after.y() - m.top()) / zoom, before.y(), 3);
        }
    }
}

// A quick sideways swipe turns the page, a slow one or a zoomed-in page does
// not; a vertical flick scrolls on after the finger lifts; a long press
// does nothing at all.
TEST(Pdfreader, SwipesTurnPagesFlicksScrollOnLongPressesDoNothing)
{
    TouchedReader t;
    ASSERT_TRUE(t.Open());
    t.Drag(QPoint(450, 400), QPoint(-240, 10), 3);
    EXPECT_EQ(t.Page(), 1) << "a swipe to the left: the next page";
    t.Drag(QPoint(450, 400), QPoint(-240, -10), 3);
    EXPECT_EQ(t.Page(), 2);
    t.Drag(QPoint(150, 400), QPoint(240, 0), 3);
    EXPECT_EQ(t.Page(), 1) << "a swipe to the right: the previous page";
    QTest::touchEvent(t.pages, TouchScreen()).press(0, QPoint(450, 400));
    QTest::qWait(int(CPdfreader::kSwipeMaxMs) + 100);  // the finger rests before it moves
    QTest::touchEvent(t.pages, TouchScreen()).move(0, QPoint(210, 400));
    QTest::touchEvent(t.pages, TouchScreen()).release(0, QPoint(210, 400));
    EXPECT_EQ(t.Page(), 1) << "a slow sideways drag is no swipe";

    // A long press: nothing moves, nothing opens.
    const int top = t.Top();
    const int page = t.Page();
    const double zoom = t.reader.EffectiveZoom();
    QTest::touchEvent(t.pages, TouchScreen()).press(0, QPoint(300, 400));
    QTest::qWait(int(platform::ui::CTouchGesture::kLongPressMs) + 100);
    QTest::touchEvent(t.pages, TouchScreen()).release(0, QPoint(300, 400));
    QTest::qWait(100);  // nothing may happen: a time, not an event
    EXPECT_EQ(t.Top(), top);
    EXPECT_EQ(t.Page(), page);
    EXPECT_DOUBLE_EQ(t.reader.EffectiveZoom(), zoom);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Zoomed in, a sideways drag moves along the page instead.
    t.reader.setZoom(300.0f);
    ASSERT_GT(t.reader.view()->horizontalScrollBar()->maximum(), 0);
    const int topBefore = t.Top();
    t.Drag(QPoint(450, 400), QPoint(-240, 0), 3);
    EXPECT_EQ(t.Top(), topBefore) << "no page turned";
    EXPECT_GT(t.reader.view()->horizontalScrollBar()->value(), 0);
    t.reader.setZoom(100.0f);

    // A flick upwards: the pages go on scrolling after the lift.
    const int before = t.Top();
    t.Drag(QPoint(300, 600), QPoint(0, -300), 3);
    const int lifted = t.Top();
    EXPECT_GT(lifted, before + 100) << "the pages follow the finger";
    int last = -1;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int now = std::exchange(last, t.Top());
            return now == last && last > lifted + 100;
        },
        10000))
        << "the pages scroll on with the flick's speed, then stop";
}

// After a flick, the next finger holds the pages where they are: its press
// stops the run-out and its lift leaves them there, whether it lands while
// the pages still move or after they stopped, and whether it taps or drags.
TEST(Pdfreader, TouchAfterAFlickLeavesThePagesWhereTheFingerHeldThem)
{
    struct Case {
        const char* name;
        bool waitForStop;  // the pages come to rest before the next touch
        int drag;  // how far the next finger moves up (pixels)
    };
    const Case cases[] = {
        {"tap while the pages run on", false, 0},
        {"tap after they stopped", true, 0},
        {"short drag after they stopped", true, 40},
        {"short drag while they run on", false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchedReader t;
        ASSERT_TRUE(t.Open());
        t.Drag(QPoint(300, 700), QPoint(0, -300), 3);
        const int lifted = t.Top();
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.Top() > lifted + 30; }, 5000)) << "the pages run on";
        if (c.waitForStop) {
            ASSERT_TRUE(t.WaitStill());
        }
        const QPoint at(300, 400);
        QTest::touchEvent(t.pages, TouchScreen()).press(0, at);
        const int held = t.Top();
        if (c.drag > 0)
            QTest::touchEvent(t.pages, TouchScreen()).move(0, at - QPoint(0, c.drag));
        QTest::touchEvent(t.pages, TouchScreen()).release(0, at - QPoint(0, c.drag));
        const int after = t.Top();
        EXPECT_NEAR(after, held + c.drag, 2) << "the lift leaves the pages where the finger held them";
        if (c.drag == 0) {
            // Nothing moves them after a tap either (a drag may flick on).
            ASSERT_TRUE(t.WaitStill());
            EXPECT_NEAR(t.Top(), after, 2);
        }
    }
}
