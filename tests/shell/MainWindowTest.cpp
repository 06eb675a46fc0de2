/*
 * Opens the real main window over a small Storage tree and checks its state at start: geometry,
 * visible controls, captions, tree contents and painted pixels. It then goes through full view,
 * the Escape key, idle painting and the refresh message. The newspapers are the category at start,
 * so the browser is the viewer in place unless a test sets another category. Tests give the window
 * a size first, because the expected rectangles and pixel positions hold for that size only.
 */
#include "common/MainWindowFixture.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/ui/CButtonST.h"
#include "resources/resource.h"
#include "shell/CFolivarDlg.h"
#include "viewers/CExplorer.h"
#include "viewers/CPdfreader.h"

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using library::CFileTreeCtrl;
using platform::ui::CButtonST;

using shell::CFolivarDlg;
using shell::EdgeRect;

namespace {

// A program folder with a small Storage tree; the window runs in it.
class MainWindowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Written before OpenWindow, because the tree is filled from these files without a further
        // call. The two entries become the two rows that later tests count.
        m_dir.write("Storage/Paper/paper.ini",
                    "[NewsPapers]\nDaily=http://daily.example/\nLocal=\\Storage\\Paper\\Local\\index.htm\n");
        m_dir.write("Storage/Article/A/x.pdf", "%PDF-1.4\n");
        OpenWindow();
    }
    void resize(int w, int h) { ShowAt(w, h); }
};

TEST_F(MainWindowTest, LaysOutTheRealWindow)
{
    struct Case {
        int w, h;
        EdgeRect tree, view, paper, admin, slotN;
    };
    const Case cases[] = {
        {1920,
         1080,
         {0, 115, 362, 945},
         {392, 115, 1900, 945},
         {440, 984, 505, 1040},
         {1772, 984, 1837, 1040},
         {1820, 880, 1880, 925}},
        {1024,
         768,
         {0, 81, 188, 672},
         {218, 81, 1004, 672},
         {215, 692, 280, 748},
         {929, 692, 994, 748},
         {924, 607, 984, 652}},
    };
    for (const Case& c : cases) {
        // Both sizes run on the same window, so the second case also checks that a resize moves
        // everything again.
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        resize(c.w, c.h);
        EXPECT_EQ(EdgeRect::fromQRect(m_dlg->Tree()->geometry()), c.tree);
        EXPECT_EQ(EdgeRect::fromQRect(m_dlg->ViewRect()), c.view);
        // inWindow gives window coordinates. The overlay buttons are children of the viewer, so
        // their own geometry() would be relative to it and could not be compared with the table.
        EXPECT_EQ(inWindow(m_dlg->Browser()), c.view) << "newspapers show the browser";
        EXPECT_EQ(inWindow(m_dlg->Button(IDC_PAPER)), c.paper);
        EXPECT_EQ(inWindow(m_dlg->Button(IDC_ADMIN)), c.admin);
        EXPECT_EQ(inWindow(m_dlg->Button(IDC_FULLVIEW)), c.slotN);
        EXPECT_EQ(m_dlg->Button(IDC_FULLVIEW)->parentWidget(), static_cast<QWidget*>(m_dlg->Browser()));
        const EdgeRect zoom = inWindow(m_dlg->Button(IDC_ACTUALSIZE));
        EXPECT_EQ(zoom.left, c.view.left + 20);
        EXPECT_EQ(zoom.top, c.slotN.top);
        // The product is 0 as soon as either side is, which is all that an empty rectangle needs.
        EXPECT_EQ(m_dlg->Pdf()->width() * m_dlg->Pdf()->height(), 0) << "other viewers get the empty rectangle";
    }
}

TEST_F(MainWindowTest, ControlsStartAsTheTemplateSays)
{
    resize(1920, 1080);
    // The casts give the braced list a single element type; without them the loop could not deduce
    // one from the different widget classes.
    for (QWidget* w :
         {static_cast<QWidget*>(m_dlg->Button(IDC_PAPER)), static_cast<QWidget*>(m_dlg->Button(IDC_ARTICLE)),
          static_cast<QWidget*>(m_dlg->Button(IDC_VIDEO)), static_cast<QWidget*>(m_dlg->Button(IDC_PICTURE)),
          static_cast<QWidget*>(m_dlg->Button(IDC_ADMIN)), static_cast<QWidget*>(m_dlg->Tree()),
          static_cast<QWidget*>(m_dlg->Button(IDC_FULLVIEW)), static_cast<QWidget*>(m_dlg->Button(IDC_ACTUALSIZE))})
        EXPECT_TRUE(w->isVisible()) << w->accessibleName().toStdString();
    for (QWidget* w : {static_cast<QWidget*>(m_dlg->Button(IDC_COLLAGE)),
                       static_cast<QWidget*>(m_dlg->Button(IDC_FLASHCAT)), static_cast<QWidget*>(m_dlg->Button(IDC_AR)),
                       static_cast<QWidget*>(m_dlg->Collage2()), static_cast<QWidget*>(m_dlg->Video().Host()),
                       static_cast<QWidget*>(m_dlg->Button(IDC_PLAY)), static_cast<QWidget*>(m_dlg->ViewFrame())})
        EXPECT_FALSE(w->isVisible()) << w->accessibleName().toStdString();
    // Back and forward start disabled, so the browser arrangement hides them.
    EXPECT_FALSE(m_dlg->Button(IDC_BACK)->isEnabled());
    EXPECT_FALSE(m_dlg->Button(IDC_BACK)->isVisible());
    EXPECT_FALSE(m_dlg->Button(IDC_FORWARD)->isVisible());
    EXPECT_EQ(m_dlg->windowTitle(), "Folivar");

    const std::pair<CButtonST*, const char*> names[] = {
        {m_dlg->Button(IDC_PAPER), "报纸"},         {m_dlg->Button(IDC_ARTICLE), "文章"},
        {m_dlg->Button(IDC_VIDEO), "影音"},         {m_dlg->Button(IDC_PICTURE), "图片"},
        {m_dlg->Button(IDC_ADMIN), "管理"},         {m_dlg->Button(IDC_BACK), "后退"},
        {m_dlg->Button(IDC_FORWARD), "前进"},       {m_dlg->Button(IDC_FULLVIEW), "全屏"},
        {m_dlg->Button(IDC_ACTUALSIZE), "实际大小"}};
    for (const auto& [button, name] : names) {
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(name));
        EXPECT_FALSE(button->BitmapOut().isNull()) << name;
    }
    // The bitmap has exactly the size of its slot in the layout: 505 - 440 = 65 wide and 1040 -
    // 984 = 56 high.
    EXPECT_EQ(m_dlg->Button(IDC_PAPER)->BitmapOut().size(), QSize(65, 56));
    EXPECT_EQ(m_dlg->Button(IDC_BACK)->BitmapOut().size(), QSize(65, 45));
}

TEST_F(MainWindowTest, TreeListsTheNewspapers)
{
    resize(1920, 1080);
    CFileTreeCtrl* tree = m_dlg->Tree();
    // There is a single root, the home page, and the newspapers hang below it in the order of
    // paper.ini.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("主页"));
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Daily");
    EXPECT_EQ(root->child(1)->text(0), "Local");
    EXPECT_TRUE(root->isExpanded());
}

TEST_F(MainWindowTest, FullViewOnAndOff)
{
    resize(1920, 1080);
    m_dlg->ToggleFullView();
    EXPECT_TRUE(m_dlg->IsFullView());
    EXPECT_EQ(m_dlg->ViewRect(), m_dlg->rect());
    EXPECT_FALSE(m_dlg->Tree()->isVisible());
    EXPECT_FALSE(m_dlg->Button(IDC_PAPER)->isVisible());
    EXPECT_FALSE(m_dlg->Button(IDC_ADMIN)->isVisible());
    EXPECT_EQ(inWindow(m_dlg->Browser()), (EdgeRect{0, 0, 1920, 1080}));
    // Same margins as in the normal view, measured from the whole client: 1920 - 20 - 60 = 1840
    // and 1080 - 20 - 45 = 1015.
    EXPECT_EQ(inWindow(m_dlg->Button(IDC_FULLVIEW)), (EdgeRect{1840, 1015, 1900, 1060}));
    EXPECT_EQ(EdgeRect::fromQRect(m_dlg->WallRect()), (EdgeRect{393, 116, 1899, 860})) << "keeps the normal wall";

    m_dlg->ToggleFullView();
    EXPECT_FALSE(m_dlg->IsFullView());
    // The second toggle has to bring back the exact rectangles from before, along with the tree
    // and the category buttons.
    EXPECT_EQ(EdgeRect::fromQRect(m_dlg->ViewRect()), (EdgeRect{392, 115, 1900, 945}));
    EXPECT_TRUE(m_dlg->Tree()->isVisible());
    EXPECT_TRUE(m_dlg->Button(IDC_PAPER)->isVisible());
    EXPECT_EQ(inWindow(m_dlg->Button(IDC_FULLVIEW)), (EdgeRect{1820, 880, 1880, 925}));
}

TEST_F(MainWindowTest, EscapeIsSwallowedAndFullViewFollowsThePress)
{
    resize(1920, 1080);
    // Escape closes a QDialog by default. It is sent to the window and to the tree, since the key
    // arrives at whichever widget has the focus.
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QTest::keyClick(m_dlg->Tree(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_dlg->isVisible());
    // 0 is also the result of a rejected dialog, so the visibility check above is the one that
    // tells whether Escape got through.
    EXPECT_EQ(m_dlg->result(), 0);

    QTest::mousePress(m_dlg->Button(IDC_FULLVIEW), Qt::LeftButton);
    EXPECT_TRUE(m_dlg->IsFullView()) << "on the press, before any release";
    QTest::mouseRelease(m_dlg->Button(IDC_FULLVIEW), Qt::LeftButton);
    EXPECT_TRUE(m_dlg->IsFullView()) << "the release only frees the pointer";
    // A full click is one press and one release. Only the press toggles, so full view goes off
    // once and stays off.
    QTest::mouseClick(m_dlg->Button(IDC_FULLVIEW), Qt::LeftButton);
    EXPECT_FALSE(m_dlg->IsFullView());
}

TEST_F(MainWindowTest, PaintsTheSkin)
{
    resize(1920, 1080);
    // grab renders the widget and its children into an image, so the samples do not depend on what
    // covers the window on screen.
    const QImage shot = m_dlg->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    // The header band is dark teal, the button band dark; the category
    // button in its slot shows its light tile.
    const QColor header = shot.pixelColor(960, 40);
    EXPECT_LT(header.lightness(), 110);
    EXPECT_GT(header.blue(), header.red());
    const QColor band = shot.pixelColor(1000, 1060);
    EXPECT_LT(band.lightness(), 80);
    // The point lies inside the newspapers button, which spans 440 to 505 across and 984 to 1040
    // down.
    const QColor tile = shot.pixelColor(472, 1030);
    EXPECT_GT(tile.lightness(), 180) << "the newspapers button is drawn in its slot";
}

// An idle window paints a few times and then rests: a repaint that asks for
// the next one starves the web view of the GUI thread.
TEST_F(MainWindowTest, AnIdleWindowStopsPainting)
{
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 for a paint event and 0 for others. Returning false passes the
            // event on, so the window still paints while it is counted.
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    resize(1920, 1080);
    // The filter sees events sent to the main window itself, not those of its child widgets.
    m_dlg->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    // processEvents returns early when the queue is empty, so the clock ends this loop and the
    // number of events does not.
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_LT(counter.paints, 10);
}

TEST_F(MainWindowTest, PicturesPaintABlackStrip)
{
    resize(1920, 1080);
    m_dlg->SetCategory(CAT_PICTURE);
    m_dlg->LayoutControls();
    const QImage shot = m_dlg->grab().toImage();
    // Both points lie in the view but below the wall, which ends at 860 while the view goes on to
    // 945.
    EXPECT_EQ(shot.pixelColor(1200, 940), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(400, 862), QColor(Qt::black));
}

TEST_F(MainWindowTest, RefreshMessageRerunsTheCurrentCategory)
{
    resize(1920, 1080);
    m_dlg->SetCategory(CAT_AR);
    m_dlg->Tree()->clear();
    // sendEvent delivers at once and does not take ownership, so one event on the stack serves
    // both sends.
    QEvent refresh(QEvent::Type(WM_REFRESHCATEGORY));
    QCoreApplication::sendEvent(m_dlg.get(), &refresh);
    // The tree was emptied by hand, so it stays empty only if the refresh adds nothing; the
    // newspapers below must fill it again from the same state.
    EXPECT_EQ(m_dlg->Tree()->topLevelItemCount(), 0) << "nothing for the AR category";

    m_dlg->SetCategory(CAT_PAPER);
    QCoreApplication::sendEvent(m_dlg.get(), &refresh);
    ASSERT_EQ(m_dlg->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(m_dlg->Tree()->topLevelItem(0)->childCount(), 2);
}

}  // namespace
