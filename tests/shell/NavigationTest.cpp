/*
 * Switches the real window between its categories and checks that the matching viewer takes the
 * view rectangle, the others give it up, and the tree gets the category's root. It also follows a
 * tap from a tree row to the PDF viewer, the refresh message, full view across a change of
 * category, and the zoom reset. PDF loading goes on after the command that started it has
 * returned, so tests that depend on the document process events until IsPdfLoading turns false.
 */
#include "common/MainWindowFixture.h"
#include "demo/Fixtures.h"
#include "library/CFileTreeCtrl.h"
#include "library/LoaderState.h"
#include "common/EventWait.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/ui/CButtonST.h"
#include "resources/resource.h"
#include "shell/CFolivarDlg.h"
#include "viewers/CExplorer.h"
#include "viewers/CFlash.h"
#include "viewers/CPdfreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPdfView>
#include <QTest>
#include <gtest/gtest.h>

using library::CFileTreeCtrl;

using shell::CFolivarDlg;
using shell::EdgeRect;

namespace {

class NavigationTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nDaily=http://daily.example/\n");
        std::filesystem::create_directories(m_dir / "Storage/Article/A");
        // These are real two page documents because the tests wait for them to load and read the
        // viewer's zoom. The picture and the animation below are mere bytes with the right
        // extension, enough for the tree and the arrangement.
        for (const char* name : {"x.pdf", "y.pdf"})
            ASSERT_TRUE(demo::fixtures::WritePdf(m_dir.qpath("Storage/Article/A") + u'/' + QLatin1String(name),
                                                 QStringLiteral("第一页"), 2, {}));
        m_dir.write("Storage/Picture/P1/a.jpg", "x");
        m_dir.write("Storage/Flash/anim.swf", "FWS");
        OpenWindow();
        ShowAt(1920, 1080);
    }
    // A viewer out of use may be hidden or shrunk to nothing; either counts as empty.
    bool empty(QWidget* w) const { return w->width() == 0 || w->height() == 0 || !w->isVisible(); }
};

// The normal view at 1920x1080 and the overlay button's slot in it, 20 in from the right and
// bottom edges: 1900 - 20 = 1880, 945 - 20 = 925.
const EdgeRect kView{392, 115, 1900, 945};
const EdgeRect kSlot{1820, 880, 1880, 925};

TEST_F(NavigationTest, EachCategoryArrangesItsViewer)
{
    CFolivarDlg& d = *m_dlg;

    d.OnArticle();
    EXPECT_EQ(d.Category(), CAT_ARTICLE);
    EXPECT_EQ(inWindow(d.Pdf()), kView);
    EXPECT_TRUE(empty(d.Browser()));
    // The full view button moves into the viewer that is showing, so that it lies on top of it.
    // The slot in window coordinates stays the same whoever the parent is.
    EXPECT_EQ(d.Button(IDC_FULLVIEW)->parentWidget(), static_cast<QWidget*>(d.Pdf()));
    EXPECT_EQ(inWindow(d.Button(IDC_FULLVIEW)), kSlot);
    EXPECT_TRUE(d.Button(IDC_ACTUALSIZE)->isVisible());
    EXPECT_FALSE(d.Button(IDC_BACK)->isVisible());
    EXPECT_EQ(d.Tree()->topLevelItem(0)->text(0), QStringLiteral("文章"));

    d.OnPicture();
    EXPECT_EQ(d.Category(), CAT_PICTURE);
    EXPECT_TRUE(d.WallSurface()->isVisible());
    // The surface takes the view's full width and leaves the lowest 80 free: 945 - 80 = 865.
    EXPECT_EQ(inWindow(d.WallSurface()), (EdgeRect{392, 115, 1900, 865}));
    EXPECT_TRUE(empty(d.Pdf()));
    // In the picture category the button belongs to the main window itself and not to a viewer.
    EXPECT_EQ(d.Button(IDC_FULLVIEW)->parentWidget(), static_cast<QWidget*>(&d));
    EXPECT_EQ(inWindow(d.Button(IDC_FULLVIEW)), kSlot);
    EXPECT_FALSE(d.Button(IDC_ACTUALSIZE)->isVisible());
    EXPECT_EQ(d.Tree()->topLevelItem(0)->text(0), QStringLiteral("图片"));

    d.OnFlash();
    EXPECT_EQ(d.Category(), CAT_FLASH);
    EXPECT_EQ(inWindow(d.Flash()), kView);
    EXPECT_TRUE(d.Flash()->isVisible());
    EXPECT_FALSE(d.WallSurface()->isVisible());

    d.OnPaper();
    EXPECT_EQ(d.Category(), CAT_PAPER);
    EXPECT_EQ(inWindow(d.Browser()), kView);
    EXPECT_FALSE(d.Flash()->isVisible());
    EXPECT_EQ(d.Button(IDC_FULLVIEW)->parentWidget(), static_cast<QWidget*>(d.Browser()));
    EXPECT_EQ(d.Tree()->topLevelItem(0)->child(0)->text(0), "Daily");
    EXPECT_TRUE(d.Tree()->SelectionFrame().isNull());
}

TEST_F(NavigationTest, ATapOnAnArticleRowOpensItInThePdfViewer)
{
    CFolivarDlg& d = *m_dlg;
    d.OnArticle();
    QCoreApplication::processEvents();
    CFileTreeCtrl* tree = d.Tree();
    // The first document has to finish loading before src() is read, because the other row is
    // chosen by comparing with it.
    ASSERT_TRUE(eventwait::Until([] { return !library::IsPdfLoading(); }, 20000));
    // The fill opened the first document; tap the other one, far right on
    // its row, away from the caption: the whole row counts.
    QTreeWidgetItem* folder = tree->topLevelItem(0)->child(0);
    ASSERT_EQ(folder->childCount(), 2);
    tree->expandItem(folder);
    QCoreApplication::processEvents();
    const QString shown = d.Pdf()->src();
    // Which file the fill opened is not assumed: the row whose name does not end the shown path is
    // the one to tap.
    QTreeWidgetItem* other = shown.endsWith(folder->child(0)->text(0)) ? folder->child(1) : folder->child(0);
    ASSERT_FALSE(shown.endsWith(other->text(0)));
    const QRect row = tree->ItemRowRect(other);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 3, row.center().y()));
    const QString wanted = "Storage/Article/A/" + other->text(0);
    QElapsedTimer clock;
    clock.start();
    // Both conditions are needed: just after the tap the loader may not have started yet, so an
    // idle loader alone would not prove that the new document is shown.
    while (clock.elapsed() < 15000 && (library::IsPdfLoading() || !d.Pdf()->src().endsWith(wanted)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(d.Pdf()->src().endsWith(wanted)) << d.Pdf()->src().toStdString();

    // A tap below the last row finds no item and opens nothing.
    const int loadsBefore = d.Pdf()->src().size();
    d.OnTreeClick(QPoint(10, tree->viewport()->height() - 2));
    EXPECT_FALSE(library::IsPdfLoading());
    EXPECT_EQ(d.Pdf()->src().size(), loadsBefore);
}

TEST_F(NavigationTest, RefreshMessageForEachCategory)
{
    CFolivarDlg& d = *m_dlg;
    // Each command is paired with the root caption its category puts in the tree.
    const std::pair<void (CFolivarDlg::*)(), QString> commands[] = {
        {&CFolivarDlg::OnPaper, QStringLiteral("主页")}, {&CFolivarDlg::OnArticle, QStringLiteral("文章")},
        {&CFolivarDlg::OnVideo, QStringLiteral("影音")}, {&CFolivarDlg::OnPicture, QStringLiteral("图片")},
        {&CFolivarDlg::OnFlash, QStringLiteral("动画")},
    };
    for (const auto& [command, root] : commands) {
        (d.*command)();
        const int category = d.Category();
        // Emptying the tree first makes sure that the root found afterwards comes from the refresh
        // and not from the command.
        d.Tree()->clear();
        QEvent refresh(QEvent::Type(WM_REFRESHCATEGORY));
        QCoreApplication::sendEvent(&d, &refresh);
        EXPECT_EQ(d.Category(), category);
        ASSERT_EQ(d.Tree()->topLevelItemCount(), 1) << root.toStdString();
        EXPECT_EQ(d.Tree()->topLevelItem(0)->text(0), root);
    }
}

TEST_F(NavigationTest, FullViewSurvivesACategoryChange)
{
    CFolivarDlg& d = *m_dlg;
    d.ToggleFullView();
    d.OnArticle();
    // The category changes while full view is on, so the new viewer must take the whole client at
    // once and fall back to the normal view when full view ends.
    EXPECT_EQ(inWindow(d.Pdf()), (EdgeRect{0, 0, 1920, 1080}));
    EXPECT_EQ(inWindow(d.Button(IDC_FULLVIEW)), (EdgeRect{1840, 1015, 1900, 1060}));
    d.ToggleFullView();
    EXPECT_EQ(inWindow(d.Pdf()), kView);
}

TEST_F(NavigationTest, ActualSizeActsOnlyOnPagesAndDocuments)
{
    CFolivarDlg& d = *m_dlg;
    d.OnArticle();
    ASSERT_TRUE(eventwait::Until([] { return !library::IsPdfLoading(); }, 20000));
    auto* view = d.Pdf()->findChild<QPdfView*>();
    ASSERT_NE(view, nullptr);
    // The zoom is set in percent while QPdfView keeps a factor: 250 becomes 2.5 and actual size is
    // 1.0.
    d.Pdf()->setZoom(250.0f);
    d.OnActualSize();
    EXPECT_EQ(view->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    d.Pdf()->setZoom(250.0f);
    // The zoom is set away from 1.0 again before leaving the articles. With pictures showing,
    // OnActualSize must not touch the hidden document, so 2.5 remains.
    d.OnPicture();
    d.OnActualSize();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.5);
}

}  // namespace
