#include "app/CFolivarApp.h"
#include "common/TempDir.h"
#include "library/CFileTreeCtrl.h"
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
#include <QPdfWriter>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void writePdf(const std::filesystem::path& file)
{
    std::filesystem::create_directories(file.parent_path());
    QPdfWriter writer(QString::fromStdString(file.string()));
    QPainter p(&writer);
    p.drawText(100, 100, QStringLiteral("第一页"));
    writer.newPage();
    p.drawText(100, 100, QStringLiteral("第二页"));
}

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nDaily=http://daily.example/\n");
        writePdf(m_dir / "Storage/Article/A/x.pdf");
        writePdf(m_dir / "Storage/Article/A/y.pdf");
        m_dir.write("Storage/Picture/P1/a.jpg", "x");
        m_dir.write("Storage/Flash/anim.swf", "FWS");
        m_before = platform::files::currentDirectory();
        platform::files::setCurrentDirectory(m_dir.qpath());
        m_dlg = std::make_unique<CFolivarDlg>();
        m_dlg->OnInitDialog();
        m_dlg->setGeometry(0, 0, 1920, 1080);
        m_dlg->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        while (g_bPdfLoading || g_bPictureLoading)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_dlg.reset();
        platform::files::setCurrentDirectory(m_before);
    }
    EdgeRect inWindow(QWidget* w) const
    {
        return EdgeRect::fromQRect(QRect(w->mapTo(m_dlg.get(), QPoint(0, 0)), w->size()));
    }
    bool empty(QWidget* w) const { return w->width() == 0 || w->height() == 0 || !w->isVisible(); }

    CFolivarApp m_app;
    TempDir m_dir;
    QString m_before;
    std::unique_ptr<CFolivarDlg> m_dlg;
};

const EdgeRect kView{392, 115, 1900, 945};
const EdgeRect kSlot{1820, 880, 1880, 925};

TEST_F(NavigationTest, EachCategoryArrangesItsViewer)
{
    CFolivarDlg& d = *m_dlg;

    d.OnArticle();
    EXPECT_EQ(d.m_nCategory, CAT_ARTICLE);
    EXPECT_EQ(inWindow(d.m_pdf), kView);
    EXPECT_TRUE(empty(d.m_browser));
    EXPECT_EQ(d.m_btnFullView->parentWidget(), static_cast<QWidget*>(d.m_pdf));
    EXPECT_EQ(inWindow(d.m_btnFullView), kSlot);
    EXPECT_TRUE(d.m_btnActualSize->isVisible());
    EXPECT_FALSE(d.m_btnBack->isVisible());
    EXPECT_EQ(d.m_tree->topLevelItem(0)->text(0), QStringLiteral("文章"));

    d.OnPicture();
    EXPECT_EQ(d.m_nCategory, CAT_PICTURE);
    EXPECT_TRUE(d.m_stcWall->isVisible());
    EXPECT_EQ(inWindow(d.m_stcWall), (EdgeRect{392, 115, 1900, 865}));
    EXPECT_TRUE(empty(d.m_pdf));
    EXPECT_EQ(d.m_btnFullView->parentWidget(), static_cast<QWidget*>(&d));
    EXPECT_EQ(inWindow(d.m_btnFullView), kSlot);
    EXPECT_FALSE(d.m_btnActualSize->isVisible());
    EXPECT_EQ(d.m_tree->topLevelItem(0)->text(0), QStringLiteral("图片"));

    d.OnFlash();
    EXPECT_EQ(d.m_nCategory, CAT_FLASH);
    EXPECT_EQ(inWindow(d.m_flash), kView);
    EXPECT_TRUE(d.m_flash->isVisible());
    EXPECT_FALSE(d.m_stcWall->isVisible());

    d.OnPaper();
    EXPECT_EQ(d.m_nCategory, CAT_PAPER);
    EXPECT_EQ(inWindow(d.m_browser), kView);
    EXPECT_FALSE(d.m_flash->isVisible());
    EXPECT_EQ(d.m_btnFullView->parentWidget(), static_cast<QWidget*>(d.m_browser));
    EXPECT_EQ(d.m_tree->topLevelItem(0)->child(0)->text(0), "Daily");
    EXPECT_TRUE(d.m_tree->m_rcSel.isNull());
}

TEST_F(NavigationTest, ATapOnAnArticleRowOpensItInThePdfViewer)
{
    CFolivarDlg& d = *m_dlg;
    d.OnArticle();
    QCoreApplication::processEvents();
    CFileTreeCtrl* tree = d.m_tree;
    while (g_bPdfLoading)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The fill opened the first document; tap the other one, far right on
    // its row, away from the caption: the whole row counts.
    QTreeWidgetItem* folder = tree->topLevelItem(0)->child(0);
    ASSERT_EQ(folder->childCount(), 2);
    tree->expandItem(folder);
    QCoreApplication::processEvents();
    const QString shown = d.m_pdf->src();
    QTreeWidgetItem* other = shown.endsWith(folder->child(0)->text(0)) ? folder->child(1) : folder->child(0);
    ASSERT_FALSE(shown.endsWith(other->text(0)));
    const QRect row = tree->ItemRowRect(other);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 3, row.center().y()));
    const QString wanted = "Storage/Article/A/" + other->text(0);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 15000 && (g_bPdfLoading || !d.m_pdf->src().endsWith(wanted)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(d.m_pdf->src().endsWith(wanted)) << d.m_pdf->src().toStdString();

    // A tap below the last row finds no item and opens nothing.
    const int loadsBefore = d.m_pdf->src().size();
    d.OnTreeClick(QPoint(10, tree->viewport()->height() - 2));
    EXPECT_FALSE(g_bPdfLoading);
    EXPECT_EQ(d.m_pdf->src().size(), loadsBefore);
}

TEST_F(NavigationTest, RefreshMessageForEachCategory)
{
    CFolivarDlg& d = *m_dlg;
    const std::pair<void (CFolivarDlg::*)(), QString> commands[] = {
        {&CFolivarDlg::OnPaper, QStringLiteral("主页")},
        {&CFolivarDlg::OnArticle, QStringLiteral("文章")},
        {&CFolivarDlg::OnVideo, QStringLiteral("影音")},
        {&CFolivarDlg::OnPicture, QStringLiteral("图片")},
        {&CFolivarDlg::OnFlash, QStringLiteral("动画")},
    };
    for (const auto& [command, root] : commands) {
        (d.*command)();
        const int category = d.m_nCategory;
        d.m_tree->clear();
        QEvent refresh(QEvent::Type(WM_REFRESHCATEGORY));
        QCoreApplication::sendEvent(&d, &refresh);
        EXPECT_EQ(d.m_nCategory, category);
        ASSERT_EQ(d.m_tree->topLevelItemCount(), 1) << root.toStdString();
        EXPECT_EQ(d.m_tree->topLevelItem(0)->text(0), root);
    }
}

TEST_F(NavigationTest, FullViewSurvivesACategoryChange)
{
    CFolivarDlg& d = *m_dlg;
    d.ToggleFullView();
    d.OnArticle();
    EXPECT_EQ(inWindow(d.m_pdf), (EdgeRect{0, 0, 1920, 1080}));
    EXPECT_EQ(inWindow(d.m_btnFullView), (EdgeRect{1840, 1015, 1900, 1060}));
    d.ToggleFullView();
    EXPECT_EQ(inWindow(d.m_pdf), kView);
}

TEST_F(NavigationTest, ActualSizeActsOnlyOnPagesAndDocuments)
{
    CFolivarDlg& d = *m_dlg;
    d.OnArticle();
    while (g_bPdfLoading)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    auto* view = d.m_pdf->findChild<QPdfView*>();
    ASSERT_NE(view, nullptr);
    d.m_pdf->setZoom(250.0f);
    d.OnActualSize();
    EXPECT_EQ(view->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 1.0);
    d.m_pdf->setZoom(250.0f);
    d.OnPicture();
    d.OnActualSize();
    EXPECT_DOUBLE_EQ(view->zoomFactor(), 2.5);
}

}  // namespace
