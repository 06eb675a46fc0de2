// Fingers on the main window: the category band and the content tree take
// one finger as the pointer, a pinch over them opens nothing, and touches
// count as a visitor's presence. In-process touch events: the tests' X
// server has no touch device.

#include "common/MainWindowFixture.h"
#include "common/Touch.h"
#include "demo/Fixtures.h"
#include "library/CFileTreeCtrl.h"
#include "library/LoaderState.h"
#include "platform/ui/CButtonST.h"
#include "resources/resource.h"
#include "shell/CFolivarDlg.h"
#include "viewers/CExplorer.h"
#include "viewers/CPdfreader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPdfView>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using shell::CFolivarDlg;

using viewers::CExplorer;

namespace {

using touch::TouchScreen;

class TouchTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Enough newspapers for the tree to scroll.
        std::string ini = "[NewsPapers]\n";
        for (int i = 0; i < 80; ++i)
            ini += "Paper" + std::to_string(i) + "=http://paper" + std::to_string(i) + ".example/\n";
        m_dir.write("Storage/Paper/paper.ini", ini);
        std::filesystem::create_directories(m_dir / "Storage/Article/A");
        for (const char* name : {"x.pdf", "y.pdf"})
            ASSERT_TRUE(demo::fixtures::WritePdf(m_dir.qpath("Storage/Article/A") + u'/' + QLatin1String(name),
                                                 QStringLiteral("第一页"), 2, {}));
        OpenWindow();
        ShowAt(1920, 1080);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        // The start page is on its way before a finger comes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_dlg->Browser()->LocationURL().isEmpty(); }, 10000));
    }
    static int WindowsShown()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() ? 1 : 0;
        return n;
    }
    // A point of a widget in the window's coordinates.
    QPoint At(QWidget* w, QPoint pt) const { return w->mapTo(m_dlg.get(), pt); }
    QPoint Centre(QWidget* w) const { return At(w, w->rect().center()); }
    void Tap(QPoint pt)
    {
        QTest::touchEvent(m_dlg.get(), TouchScreen()).press(0, pt);
        QTest::touchEvent(m_dlg.get(), TouchScreen()).release(0, pt);
    }
    // Two fingers land one after the other and move from `a`/`b` to
    // `a2`/`b2`.
    void Pinch(QPoint a, QPoint b, QPoint a2, QPoint b2)
    {
        QTest::touchEvent(m_dlg.get(), TouchScreen()).press(0, a);
        QTest::touchEvent(m_dlg.get(), TouchScreen()).stationary(0).press(1, b);
        for (int s = 1; s <= 6; ++s) {
            QTest::qWait(16);  // a hand's pace
            QTest::touchEvent(m_dlg.get(), TouchScreen()).move(0, a + (a2 - a) * s / 6).move(1, b + (b2 - b) * s / 6);
        }
        QTest::touchEvent(m_dlg.get(), TouchScreen()).release(0, a2).release(1, b2);
    }
    int TreeTop() const { return m_dlg->Tree()->verticalScrollBar()->value(); }
    // Waits until the tree has not moved for a while.
    bool WaitTreeStill()
    {
        return touch::WaitStill([&] { return TreeTop(); }, 300);
    }
};

}  // namespace

// A finger's tap on a category button opens the category, and on a row of
// the tree opens that row, as the pointer's click does.
TEST_F(TouchTest, AFingersTapOpensACategoryAndARow)
{
    CFolivarDlg& d = *m_dlg;
    ASSERT_EQ(d.Category(), CAT_PAPER);
    Tap(Centre(d.Button(IDC_ARTICLE)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Category() == CAT_ARTICLE; }, 5000));
    ASSERT_TRUE(WaitForLoaders());

    library::CFileTreeCtrl* tree = d.Tree();
    QTreeWidgetItem* folder = tree->topLevelItem(0)->child(0);
    ASSERT_EQ(folder->childCount(), 2);
    tree->expandItem(folder);
    QCoreApplication::processEvents();
    const QString shown = d.Pdf()->src();
    QTreeWidgetItem* other = shown.endsWith(folder->child(0)->text(0)) ? folder->child(1) : folder->child(0);
    const QRect row = tree->ItemRowRect(other);
    Tap(At(tree->viewport(), QPoint(row.right() - 3, row.center().y())));
    const QString wanted = "Storage/Article/A/" + other->text(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !library::IsPdfLoading() && d.Pdf()->src().endsWith(wanted); }, 15000))
        << d.Pdf()->src().toStdString();
}

// A finger flicking the tree scrolls it, on after the lift, and opens no row.
TEST_F(TouchTest, TheTreeScrollsOnAfterAFingersFlick)
{
    CFolivarDlg& d = *m_dlg;
    library::CFileTreeCtrl* tree = d.Tree();
    tree->expandAll();
    QCoreApplication::processEvents();
    ASSERT_GT(tree->verticalScrollBar()->maximum(), 400) << "the tree is taller than its place";
    QSignalSpy opened(d.Browser(), &CExplorer::BeforeNavigate2);
    const QUrl before = d.Browser()->LocationURL();

    const QPoint from = Centre(tree->viewport()) + QPoint(0, 200);
    QTest::touchEvent(m_dlg.get(), TouchScreen()).press(0, from);
    for (int s = 1; s <= 6; ++s) {
        QTest::qWait(10);  // a quick flick
        QTest::touchEvent(m_dlg.get(), TouchScreen()).move(0, from - QPoint(0, 60 * s));
    }
    QTest::touchEvent(m_dlg.get(), TouchScreen()).release(0, from - QPoint(0, 360));
    const int lifted = TreeTop();
    EXPECT_GT(lifted, 0) << "the rows follow the finger";
    ASSERT_TRUE(QTest::qWaitFor([&] { return TreeTop() > lifted + 50; }, 5000)) << "and run on after the lift";
    ASSERT_TRUE(WaitTreeStill());
    QTest::qWait(100);  // a tap would open its row through a queued call
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(d.Browser()->LocationURL(), before);
}

// Two fingers over the band or the tree, spreading or closing, open no
// category and no row, and leave the window as it is.
TEST_F(TouchTest, APinchOverTheBandOrTheTreeOpensNothing)
{
    CFolivarDlg& d = *m_dlg;
    QSignalSpy opened(d.Browser(), &CExplorer::BeforeNavigate2);
    const QUrl before = d.Browser()->LocationURL();
    const QPoint article = Centre(d.Button(IDC_ARTICLE));
    const QPoint video = Centre(d.Button(IDC_VIDEO));
    d.Tree()->expandAll();  // rows under every finger
    QCoreApplication::processEvents();
    const QPoint rows = Centre(d.Tree()->viewport());
    const int windows = WindowsShown();

    Pinch(article, video, article - QPoint(150, 0), video + QPoint(150, 0));  // spread over the band
    Pinch(article - QPoint(100, 0), video + QPoint(100, 0), article, video);  // and closed
    Pinch(article, video, article, video + QPoint(300, 0));  // one finger still, on a button
    // One finger still on a row, the other moving away from it.
    library::CFileTreeCtrl* tree = d.Tree();
    ASSERT_GT(tree->topLevelItem(0)->childCount(), 10);
    const QPoint row = At(tree->viewport(), tree->ItemRowRect(tree->topLevelItem(0)->child(3)).center());
    Pinch(row, row + QPoint(0, 60), row, row + QPoint(0, 260));
    ASSERT_TRUE(WaitTreeStill());
    Pinch(rows - QPoint(0, 40), rows + QPoint(0, 40), rows - QPoint(0, 200), rows + QPoint(0, 200));
    ASSERT_TRUE(WaitTreeStill());
    QTest::qWait(100);  // a tap would open its row through a queued call
    EXPECT_EQ(d.Category(), CAT_PAPER);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(d.Browser()->LocationURL(), before);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(WindowsShown(), windows);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.geometry(), QRect(0, 0, 1920, 1080));
}

// Touches on a view that reads them itself (the article's pages: no mouse
// events are made of them) still count as a visitor being there.
TEST_F(TouchTest, TouchesKeepTheVisitor)
{
    CFolivarDlg& d = *m_dlg;
    Tap(Centre(d.Button(IDC_ARTICLE)));  // the kiosk has a visitor
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Category() == CAT_ARTICLE; }, 5000));
    ASSERT_TRUE(WaitForLoaders());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.Pdf()->src().isEmpty(); }, 10000));
    QWidget* pages = d.Pdf()->view()->viewport();
    const QPoint at = Centre(pages);
    d.SetIdleWarning(20000);
    d.SetIdleTimeout(1500);

    // Fingers on the pages for twice the idle time: no question.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        QTest::touchEvent(m_dlg.get(), TouchScreen()).press(0, at);
        QTest::touchEvent(m_dlg.get(), TouchScreen()).move(0, at + QPoint(0, 30));
        QTest::touchEvent(m_dlg.get(), TouchScreen()).release(0, at + QPoint(0, 30));
        ASSERT_FALSE(QTest::qWaitFor([&] { return d.IsIdleWarningShown(); }, 400)) << "asked while touched";
    }
    // Left alone, it asks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.IsIdleWarningShown(); }, 10000));
    d.SetIdleTimeout(0);
}
