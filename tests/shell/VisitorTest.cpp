// What a visitor sees and touches on the real main window under X: real
// pointer input from xdotool (a touch screen in pointer mode sends the
// same), the window's real viewers, and what the next visitor finds.
#include "common/EventWait.h"
#include "common/MainWindowFixture.h"
#include "common/XInput.h"
#include "viewers/NavigationPolicy.h"
#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "platform/ui/CButtonST.h"
#include "shell/CFolivarDlg.h"
#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"
#include "viewers/CPdfreader.h"
#include "video/CMySliderControl.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>

using library::CFileTreeCtrl;

using platform::ui::CButtonST;
using shell::CFolivarDlg;

using viewers::CPdfreader;

namespace {

using eventwait::Pump;
using eventwait::Until;
using xinput::center;
using xinput::drag;
using xinput::moveTo;
using xinput::screenshot;
using xinput::tap;
using xinput::xdo;

void writePdf(const std::filesystem::path& file, int pages)
{
    std::filesystem::create_directories(file.parent_path());
    QPdfWriter writer(QString::fromStdString(file.string()));
    QPainter p(&writer);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(40);
    p.setFont(font);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        p.drawText(300, 600, QStringLiteral("第 %1 页").arg(i + 1));
    }
}

// A newspaper server that answers slowly: the page's head arrives, its body
// never does, so the browser keeps loading.
class SlowServer {
public:
    SlowServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->readAll();
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
                        "<html><body><h1>slow</h1>");
                    s->flush();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

class VisitorTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        m_dir.write("Storage/Paper/Wendmark办公指南/index.htm", "<html><body><h1>主页</h1></body></html>");
        m_dir.write("Storage/Paper/paper.ini", ("[NewsPapers]\nSlow=" + m_server.url().toStdString()
                                                + "\nSlow2=" + m_server.url().toStdString() + "second\n")
                                                   .c_str());
        m_dir.write("Storage/set.ini", "[UNNET]\nUNNET=1\n[Idle]\nMinutes=7\n");
        writePdf(m_dir / "Storage/Article/A/long.pdf", 6);
        writePdf(m_dir / "Storage/Article/A/B/inner.pdf", 1);
        m_dir.write("Storage/Article/A/damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >>\nbroken");
        m_strLong = m_dir.qpath("Storage/Article/A/long.pdf");
        // The browser may show only this test's Storage, and the home page
        // it returns to is this test's: both follow the content root.
        OpenWindow();
        m_dlg->setGeometry(0, 0, 1920, 1080);
        m_dlg->show();
        m_dlg->activateWindow();
        ASSERT_TRUE(Until([&] { return m_dlg->isVisible() && m_dlg->windowHandle()->isExposed(); }));
        Pump(300);
    }
    void TearDown() override
    {
        moveTo({5, 5});
        MainWindowFixture::TearDown();
    }
    // Opens the articles (whichever file comes first opens on its own),
    // then shows the long document.
    void openArticles()
    {
        m_dlg->OnArticle();
        ASSERT_TRUE(Until([&] { return !library::IsPdfLoading(); }, 15000));
        Pump(300);  // the loader's document reaches the view through the event loop
        ASSERT_TRUE(m_dlg->Pdf()->LoadFile(m_strLong));
        Pump(200);
    }
    QTreeWidgetItem* folderA() const { return m_dlg->Tree()->topLevelItem(0)->child(0); }
    QPoint rowPoint(QTreeWidgetItem* item, int x) const
    {
        const QRect row = m_dlg->Tree()->ItemRowRect(item);
        return m_dlg->Tree()->viewport()->mapToGlobal(QPoint(x, row.center().y()));
    }

    SlowServer m_server;
    QString m_strLong;
};

TEST_F(VisitorTest, NoFrameOnTheHomeRowBeforeATap)
{
    Pump(500);
    EXPECT_TRUE(m_dlg->Tree()->SelectionFrame().isNull()) << "a frame is drawn on 主页 before anyone tapped";
    tap(rowPoint(m_dlg->Tree()->topLevelItem(0), 60));
    EXPECT_TRUE(Until([&] { return !m_dlg->Tree()->SelectionFrame().isNull(); }, 3000)) << "a tap frames its row";
}

TEST_F(VisitorTest, ThePageLoadWindowGoesWithTheBrowser)
{
    QTreeWidgetItem* slow = m_dlg->Tree()->topLevelItem(0)->child(0);
    ASSERT_EQ(slow->text(0), "Slow");
    tap(rowPoint(slow, 60));
    ASSERT_TRUE(Until([&] { return m_dlg->Progress()->isVisible(); }, 20000)) << "the slow page shows progress";
    tap(center(m_dlg->Button(IDC_ARTICLE)));
    EXPECT_TRUE(Until([&] { return !m_dlg->Progress()->isVisible(); }, 500))
        << "the page-load window stays over the PDF viewer";
    screenshot("page-load-window-after-articles");

    // Back to the newspapers, then a load abandoned by the browser's stop.
    // (Another slow page: the first one's unfinished response may hold its
    // address in the engine's cache for a while.)
    tap(center(m_dlg->Button(IDC_PAPER)));
    // The newspapers' tree is filled again by its loader: tap the new row.
    ASSERT_TRUE(Until(
        [&] {
            QTreeWidgetItem* home = m_dlg->Tree()->topLevelItem(0);
            return !library::IsPdfLoading() && home && home->childCount() > 1 && home->child(1)->text(0) == "Slow2";
        },
        5000));
    Pump(300);
    tap(rowPoint(m_dlg->Tree()->topLevelItem(0)->child(1), 60));
    ASSERT_TRUE(Until([&] { return m_dlg->Progress()->isVisible(); }, 20000));
    m_dlg->Browser()->Stop();
    EXPECT_TRUE(Until([&] { return !m_dlg->Progress()->isVisible(); }, 500));
}

TEST_F(VisitorTest, TheFullViewButtonLetsGoOfItsHoverPicture)
{
    CButtonST* button = m_dlg->Button(IDC_FULLVIEW);
    struct Case {
        const char* name;
        void (CFolivarDlg::*command)();
    };
    for (const Case& c : {Case{"pdf", &CFolivarDlg::OnArticle}, Case{"browser", &CFolivarDlg::OnPaper}}) {
        SCOPED_TRACE(c.name);
        ((*m_dlg).*(c.command))();
        Until([] { return !library::IsPdfLoading(); });
        Pump(200);

        // The pointer passes over the button and leaves it.
        moveTo(center(button));
        EXPECT_TRUE(Until([&] { return button->IsShowingInBitmap(); }, 2000));
        moveTo(center(button) - QPoint(400, 300));
        EXPECT_TRUE(Until([&] { return !button->IsShowingInBitmap(); }, 1000)) << "hover picture after leaving";

        // A tap turns full view on and the button moves away from the finger.
        tap(center(button));
        ASSERT_TRUE(Until([&] { return m_dlg->IsFullView(); }, 2000));
        EXPECT_TRUE(Until([&] { return !button->IsShowingInBitmap(); }, 1000)) << "pressed picture stuck";
        if (std::string(c.name) == "pdf")
            screenshot("full-view-button-after-tap");
        tap(center(button));
        ASSERT_TRUE(Until([&] { return !m_dlg->IsFullView(); }, 2000));
        moveTo({5, 5});
        EXPECT_TRUE(Until([&] { return !button->IsShowingInBitmap(); }, 1000))
            << "down " << button->isDown() << " under " << button->underMouse() << " grabber "
            << (QWidget::mouseGrabber() ? QWidget::mouseGrabber()->objectName().toStdString() : "-") << " buttons "
            << int(QGuiApplication::mouseButtons());
    }
}

TEST_F(VisitorTest, ADamagedPdfSaysSoInTheView)
{
    openArticles();
    CPdfreader* pdf = m_dlg->Pdf();
    EXPECT_FALSE(pdf->notice()->isVisible());
    QTreeWidgetItem* a = folderA();
    m_dlg->Tree()->expandItem(a);
    Pump(100);
    QTreeWidgetItem* damaged = nullptr;
    for (int i = 0; i < a->childCount(); ++i)
        if (a->child(i)->text(0) == "damaged.pdf")
            damaged = a->child(i);
    ASSERT_NE(damaged, nullptr);
    tap(rowPoint(damaged, 120));
    ASSERT_TRUE(Until([&] { return pdf->notice()->isVisible(); }, 15000)) << "a damaged file leaves a blank viewer";
    EXPECT_EQ(pdf->notice()->text(), QStringLiteral("无法打开此文件"));
    const QRect notice(pdf->notice()->mapToGlobal(QPoint(0, 0)), pdf->notice()->size());
    const QRect view(pdf->view()->mapToGlobal(QPoint(0, 0)), pdf->view()->size());
    EXPECT_TRUE(view.contains(notice.center(), true));
    EXPECT_LT((notice.center() - view.center()).manhattanLength(), 4) << "in the middle of the view";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no message box";
    screenshot("damaged-pdf-notice");

    // A good document takes the notice away again.
    QTreeWidgetItem* good = nullptr;
    for (int i = 0; i < a->childCount(); ++i)
        if (a->child(i)->text(0) == "long.pdf")
            good = a->child(i);
    tap(rowPoint(good, 120));
    EXPECT_TRUE(Until([&] { return !pdf->notice()->isVisible() && pdf->src().endsWith("long.pdf"); }, 15000));
}

TEST_F(VisitorTest, ATapOnAFolderRowOpensAndClosesIt)
{
    openArticles();
    CFileTreeCtrl* tree = m_dlg->Tree();
    QTreeWidgetItem* a = folderA();
    ASSERT_EQ(a->text(0), "A");
    ASSERT_FALSE(a->isExpanded());
    // The arrow's column is as high as the row and at least 40 pixels wide.
    EXPECT_GE(tree->indentation(), 40);
    EXPECT_GE(tree->ItemRowRect(a).height(), 40);

    struct Case {
        const char* where;
        int x;  // in the viewport, on A's row
    };
    bool open = false;
    for (const Case& c : {Case{"caption", 120}, Case{"caption", 120}, Case{"arrow, left edge", 4},
                          Case{"arrow, right edge", 37}, Case{"far right", tree->viewport()->width() - 6}}) {
        SCOPED_TRACE(c.where);
        tap(rowPoint(a, c.x));
        open = !open;
        EXPECT_TRUE(Until([&] { return a->isExpanded() == open; }, 2000));
        Pump(300);  // longer than a double click: each tap toggles once
        EXPECT_EQ(a->isExpanded(), open);
    }
    // Inside the opened folder the subfolder opens the same way.
    ASSERT_TRUE(a->isExpanded());
    QTreeWidgetItem* b = nullptr;
    for (int i = 0; i < a->childCount(); ++i)
        if (a->child(i)->text(0) == "B")
            b = a->child(i);
    ASSERT_NE(b, nullptr);
    tap(rowPoint(b, 160));
    EXPECT_TRUE(Until([&] { return b->isExpanded(); }, 2000));
    EXPECT_FALSE(tree->SelectionFrame().isNull()) << "the tapped row keeps its frame";
}

TEST_F(VisitorTest, AFingerDragScrollsThePdfAndATapStillWorks)
{
    openArticles();
    CPdfreader* pdf = m_dlg->Pdf();
    ASSERT_TRUE(pdf->src().endsWith("long.pdf")) << pdf->src().toStdString();
    QScrollBar* bar = pdf->view()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full view" : "normal view");
        if (full) {
            tap(center(m_dlg->Button(IDC_FULLVIEW)));
            ASSERT_TRUE(Until([&] { return m_dlg->IsFullView(); }, 2000)) << "a tap on the button over the PDF";
            Pump(300);
        }
        // The previous drag's fling has come to rest before the page is
        // put back to its top.
        int settled = -1;
        ASSERT_TRUE(Until(
            [&] {
                const int now = bar->value();
                const bool still = now == settled;
                settled = now;
                Pump(150);
                return still;
            },
            5000));
        bar->setValue(0);
        const QPoint mid = center(pdf->view()->viewport());
        // A tap on the page does not move it.
        tap(mid);
        Pump(400);
        EXPECT_EQ(bar->value(), 0);
        // A drag upwards moves the pages up, and they keep going a little
        // after the finger lifts.
        drag(mid + QPoint(0, 200), mid - QPoint(0, 200));
        EXPECT_TRUE(Until([&] { return bar->value() > 150; }, 3000)) << "value " << bar->value();
        const int atRelease = bar->value();
        Pump(600);
        EXPECT_GE(bar->value(), atRelease);
    }
    tap(center(m_dlg->Button(IDC_FULLVIEW)));
    EXPECT_TRUE(Until([&] { return !m_dlg->IsFullView(); }, 2000));
}

TEST_F(VisitorTest, TreeRowsKeepTheirAccessiblePlacesAfterFullView)
{
    openArticles();
    CFileTreeCtrl* tree = m_dlg->Tree();
    for (int round = 0; round < 2; ++round) {
        m_dlg->ToggleFullView();
        Pump(200);
        m_dlg->ToggleFullView();
        Pump(200);
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(tree);
        ASSERT_NE(acc, nullptr);
        QAccessibleTableInterface* table = acc->tableInterface();
        ASSERT_NE(table, nullptr);
        ASSERT_GE(table->rowCount(), 2) << "round " << round;
        for (int row = 0; row < 2; ++row) {
            QAccessibleInterface* cell = table->cellAt(row, 0);
            ASSERT_NE(cell, nullptr);
            const QRect r = cell->rect();
            const QTreeWidgetItem* item = row == 0 ? tree->topLevelItem(0) : folderA();
            EXPECT_EQ(cell->text(QAccessible::Name), item->text(0));
            const QRect want(
                tree->viewport()->mapToGlobal(tree->visualItemRect(const_cast<QTreeWidgetItem*>(item)).topLeft()),
                tree->visualItemRect(const_cast<QTreeWidgetItem*>(item)).size());
            EXPECT_FALSE(r.isEmpty()) << "round " << round << " row " << row;
            EXPECT_EQ(r.top(), want.top()) << "round " << round << " row " << row;
        }
    }
}

TEST_F(VisitorTest, IdleReturnsToTheStart)
{
    EXPECT_EQ(m_dlg->IdleTimeout(), 7 * 60 * 1000) << "read from set.ini";
    const int startVolume = m_dlg->Video().Volume()->GetPos();

    // A visitor reads an article in full view and turns the volume down.
    tap(center(m_dlg->Button(IDC_ARTICLE)));
    ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_ARTICLE && !library::IsPdfLoading(); }, 5000));
    tap(center(m_dlg->Button(IDC_FULLVIEW)));
    ASSERT_TRUE(Until([&] { return m_dlg->IsFullView(); }, 2000));
    m_dlg->Video().Volume()->SetPos(-800);

    // A short idle time from here on (it counts from now). While the
    // visitor keeps touching for longer than that, nothing happens.
    m_dlg->SetIdleWarning(500);
    m_dlg->SetIdleTimeout(2500);
    for (int i = 0; i < 10; ++i) {
        moveTo(QPoint(900 + (i % 2) * 40, 500));
        Pump(400);
    }
    EXPECT_EQ(m_dlg->Category(), CAT_ARTICLE);
    EXPECT_TRUE(m_dlg->IsFullView());

    // Then the visitor leaves.
    ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_PAPER; }, 8000));
    EXPECT_FALSE(m_dlg->IsFullView());
    EXPECT_TRUE(m_dlg->Tree()->isVisible());
    EXPECT_TRUE(m_dlg->Button(IDC_PAPER)->isVisible());
    EXPECT_EQ(m_dlg->Video().Volume()->GetPos(), startVolume);
    EXPECT_EQ(m_dlg->Tree()->topLevelItem(0)->text(0), QStringLiteral("主页"));
    EXPECT_TRUE(m_dlg->Tree()->SelectionFrame().isNull());
    EXPECT_TRUE(m_dlg->Browser()->isVisible());
    EXPECT_TRUE(Until([&] { return m_dlg->Browser()->LocationURL().toString().endsWith("index.htm"); }, 5000));

    // An untouched kiosk stays as it is: the home page is not reloaded.
    QWebEngineView* view = m_dlg->Browser()->view();
    ASSERT_TRUE(Until([&] { return !view->page()->isLoading(); }, 10000));
    int loads = 0;
    QObject::connect(view, &QWebEngineView::loadStarted, [&] { ++loads; });
    Pump(3000);
    EXPECT_EQ(loads, 0);
}

TEST_F(VisitorTest, IdleWaitsForTheConsoleAndClosesAForgottenKeypad)
{
    m_dlg->SetIdleWarning(500);
    m_dlg->SetIdleTimeout(1500);
    tap(center(m_dlg->Button(IDC_ARTICLE)));
    ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_ARTICLE; }, 5000));

    // A visitor taps 管理 and walks away from the keypad.
    bool keypadSeen = false;
    bool consoleKept = false;
    QPointer<QDialog> forgotten;
    QTimer::singleShot(300, [&] {
        forgotten = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        keypadSeen = forgotten && forgotten->accessibleName() == QStringLiteral("请输入密码");
    });
    // Should the kiosk not close it, the test ends with a failure, not a hang.
    QTimer::singleShot(8000, [&] {
        if (forgotten)
            forgotten->reject();
    });
    m_dlg->OnOK();  // returns when the keypad has gone
    EXPECT_TRUE(keypadSeen);
    // The keypad goes when the question comes; the return follows it.
    EXPECT_TRUE(Until([&] { return m_dlg->Category() == CAT_PAPER; }, 4000)) << "the keypad was left open";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Staff open the console (no password file: OK lets them in) and leave
    // it open longer than the idle time: it stays.
    tap(center(m_dlg->Button(IDC_ARTICLE)));
    ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_ARTICLE; }, 5000));
    QTimer::singleShot(300, [&] {
        auto* keypad = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(keypad, nullptr);
        QMetaObject::invokeMethod(keypad, "accept", Qt::QueuedConnection);
        QTimer::singleShot(400, [&] {
            auto* console = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(console, nullptr);
            EXPECT_EQ(console->accessibleName(), QStringLiteral("管理员控制台"));
            Pump(3500);
            consoleKept = console->isVisible() && m_dlg->Category() == CAT_ARTICLE;
            console->reject();
        });
    });
    m_dlg->OnOK();
    EXPECT_TRUE(consoleKept) << "the idle return interrupted the console";
    EXPECT_EQ(m_dlg->Category(), CAT_ARTICLE) << "the return counts from the console's close";
    EXPECT_TRUE(Until([&] { return m_dlg->Category() == CAT_PAPER; }, 4000));
}

}  // namespace
