// Two visitors, one after the other, on the real main window under X: what
// the first one leaves behind (a login, storage, a cached private page,
// history, a half-typed search, a zoom) must be gone for the second, and
// the question before the return must come, count down, and give way to
// a touch. Input is real X pointer input from xdotool.
#include "common/EventWait.h"
#include "common/MainWindowFixture.h"
#include "common/XInput.h"
#include "kinemo/MediaFixtures.h"
#include "library/CFileTreeCtrl.h"
#include "platform/ui/CButtonST.h"
#include "shell/CFolivarDlg.h"
#include "video/CMySliderControl.h"
#include "video/CVideoView.h"
#include "viewers/CExplorer.h"
#include "viewers/CPdfreader.h"
#include "viewers/NavigationPolicy.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QQuickWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <map>
#include <vector>

using shell::CFolivarDlg;

using video::PlayState;

namespace {

using eventwait::Pump;
using eventwait::Until;
using xinput::center;
using xinput::screenshot;
using xinput::tap;
using xinput::xdo;

// A small online newspaper with an account: /login sets a session cookie
// and a remember-me cookie, / greets whoever its cookies name, /account is
// a private page the browser may keep for an hour, /store writes the three
// web storages and /check reads them back into the page title.
class NewspaperServer {
public:
    struct Request {
        QByteArray path;
        QByteArray cookie;
    };

    NewspaperServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Serve(s); });
            }
        });
    }
    QString url(const char* path = "/") const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    int Count(const QByteArray& path) const
    {
        int n = 0;
        for (const Request& r : m_requests)
            n += r.path == path;
        return n;
    }
    QByteArray LastCookie(const QByteArray& path) const
    {
        for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
            if (it->path == path)
                return it->cookie;
        return "<never asked>";
    }

private:
    void Serve(QTcpSocket* s)
    {
        m_buffers[s] += s->readAll();
        QByteArray& in = m_buffers[s];
        if (!in.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> lines = in.left(in.indexOf("\r\n\r\n")).split('\n');
        in.clear();
        Request r;
        r.path = lines.value(0).split(' ').value(1);
        if (const qsizetype q = r.path.indexOf('?'); q >= 0)
            r.path.truncate(q);
        for (const QByteArray& line : lines)
            if (line.toLower().startsWith("cookie:"))
                r.cookie = line.mid(7).trimmed();
        m_requests.push_back(r);
        const bool known = r.cookie.contains("sid=") || r.cookie.contains("remember=");
        QByteArray headers = "Content-Type: text/html; charset=utf-8\r\n";
        QByteArray body;
        if (r.path == "/") {
            body = "<html><body><h1 id=greet>" + QByteArray(known ? "你好，甲" : "请登录")
                   + "</h1><form action=/search><input id=q name=q style='font-size:40px'></form></body></html>";
        } else if (r.path == "/login") {
            headers +=
                "Set-Cookie: sid=A1; Path=/\r\n"
                "Set-Cookie: remember=jia; Max-Age=86400; Path=/\r\n";
            body = "<html><body><h1 id=greet>你好，甲</h1></body></html>";
        } else if (r.path == "/account") {
            headers += "Cache-Control: private, max-age=3600\r\n";
            body = "<html><body><h1 id=acct>甲的账户</h1></body></html>";
        } else if (r.path == "/store") {
            body =
                "<html><body><script>"
                "localStorage.setItem('who','A'); sessionStorage.setItem('who','A');"
                "const o = indexedDB.open('reader', 1);"
                "o.onupgradeneeded = () => o.result.createObjectStore('s');"
                "o.onsuccess = () => { const t = o.result.transaction('s','readwrite');"
                "  t.objectStore('s').put('A','who'); t.oncomplete = () => document.title = 'stored'; };"
                "</script></body></html>";
        } else if (r.path == "/check") {
            body =
                "<html><body><script>"
                "const r = {local: localStorage.getItem('who'), session: sessionStorage.getItem('who')};"
                "indexedDB.databases().then(d => { r.idb = d.map(x => x.name).join(',');"
                "  document.title = 'check:' + JSON.stringify(r); });"
                "</script></body></html>";
        } else {
            body = "<html><body>?</body></html>";
        }
        s->write("HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
                 + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    std::vector<Request> m_requests;
};

void writePdf(const std::filesystem::path& file, int pages)
{
    std::filesystem::create_directories(file.parent_path());
    QPdfWriter writer(QString::fromStdString(file.string()));
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        p.drawText(300, 600, QStringLiteral("page %1").arg(i + 1));
    }
}

class VisitorSessionTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        m_dir.write("Storage/Paper/Wendmark办公指南/index.htm", "<html><body><h1>主页</h1></body></html>");
        m_dir.write("Storage/Paper/paper.ini",
                    ("[NewsPapers]\n日报=" + m_server.url("/").toStdString() + "\n").c_str());
        m_dir.write("Storage/set.ini", "[UNNET]\nUNNET=1\n[Idle]\nMinutes=7\nWarnSeconds=5\n");
        writePdf(m_dir / "Storage/Article/A/long.pdf", 6);
        OpenWindow();
    }
    void Show(int width = 1920, int height = 1080)
    {
        ASSERT_TRUE(ShowExposed(width, height));
        m_dlg->activateWindow();
        Pump(300);
    }
    void TearDown() override
    {
        xdo({"mousemove", "5", "5"});
        MainWindowFixture::TearDown();
    }

    QWebEnginePage* page() const { return m_dlg->Browser()->view()->page(); }
    // The result of a script in the shown page, as text.
    QString eval(const QString& script)
    {
        QString result = QStringLiteral("<no answer>");
        bool done = false;
        page()->runJavaScript(script, [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        Until([&] { return done; }, 10000);
        return result;
    }
    bool loaded(const char* path)
    {
        return Until([&] { return page()->url() == QUrl(m_server.url(path)) && !page()->isLoading(); }, 15000);
    }
    QTreeWidgetItem* newspaperRow() const
    {
        QTreeWidgetItem* home = m_dlg->Tree()->topLevelItem(0);
        return home && home->childCount() > 0 ? home->child(0) : nullptr;
    }
    void tapNewspaper()
    {
        ASSERT_TRUE(Until([&] { return newspaperRow() != nullptr; }, 10000));
        const QRect row = m_dlg->Tree()->ItemRowRect(newspaperRow());
        tap(m_dlg->Tree()->viewport()->mapToGlobal(QPoint(60, row.center().y())));
    }
    // The question window, found as a screen reader finds it: by its name.
    QWidget* question() const
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->accessibleName() == QStringLiteral("还在阅读吗？"))
                return w;
        return nullptr;
    }
    bool questionShown() const { return question() && question()->isVisible(); }
    QPushButton* continueButton() const
    {
        for (QPushButton* b : question()->findChildren<QPushButton*>())
            if (b->accessibleName() == QStringLiteral("继续阅读"))
                return b;
        return nullptr;
    }
    QString countdownText() const
    {
        for (QLabel* l : question()->findChildren<QLabel*>())
            if (l->text().endsWith(QStringLiteral("秒后回到首页")))
                return l->text();
        return {};
    }
    static int hiddenQuickWindows()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += qobject_cast<QQuickWidget*>(w) && !w->isVisible();
        return n;
    }
    // Leaves the kiosk alone until it has gone back to the start.
    void walkAway()
    {
        m_dlg->SetIdleWarning(1000);
        m_dlg->SetIdleTimeout(800);
        ASSERT_TRUE(Until([&] { return questionShown(); }, 10000)) << "no question before the return";
        ASSERT_TRUE(Until([&] { return !questionShown() && m_dlg->Category() == CAT_PAPER; }, 10000));
        m_dlg->SetIdleTimeout(0);
    }

    NewspaperServer m_server;
};

TEST_F(VisitorSessionTest, TheNextVisitorFindsNothingOfTheLastOne)
{
    Show();
    // Visitor A opens the newspaper, logs in, half-types a search, reads the
    // private page and a page that writes every web storage.
    tapNewspaper();
    ASSERT_TRUE(loaded("/"));
    EXPECT_EQ(eval("document.getElementById('greet').textContent"), QStringLiteral("请登录"));
    m_dlg->Browser()->Navigate(m_server.url("/login"));
    ASSERT_TRUE(loaded("/login"));
    m_dlg->Browser()->Navigate(m_server.url("/"));
    ASSERT_TRUE(loaded("/"));
    ASSERT_EQ(eval("document.getElementById('greet').textContent"), QStringLiteral("你好，甲")) << "not logged in";
    const QStringList box = eval(
                                "(() => { const r = document.getElementById('q').getBoundingClientRect();"
                                " return [r.x + 20, r.y + r.height / 2].join(','); })()")
                                .split(',');
    ASSERT_EQ(box.size(), 2);
    tap(m_dlg->Browser()->view()->mapToGlobal(QPoint(int(box[0].toDouble()), int(box[1].toDouble()))));
    xdo({"type", "--delay", "30", "library"});
    ASSERT_TRUE(Until([&] { return eval("document.getElementById('q').value") == "library"; }, 5000));
    m_dlg->Browser()->Navigate(m_server.url("/account"));
    ASSERT_TRUE(loaded("/account"));
    m_dlg->Browser()->Navigate(m_server.url("/store"));
    ASSERT_TRUE(Until([&] { return page()->title() == "stored"; }, 10000));
    ASSERT_TRUE(m_dlg->Button(IDC_BACK)->isVisible()) << "A's history shows the back button";
    ASSERT_EQ(m_server.Count("/account"), 1);

    walkAway();

    // Right after the return: no way back into A's pages.
    EXPECT_FALSE(m_dlg->Button(IDC_BACK)->isVisible());
    EXPECT_FALSE(m_dlg->Button(IDC_FORWARD)->isVisible());
    ASSERT_TRUE(Until([&] { return page()->url().toString().endsWith("index.htm") && !page()->isLoading(); }, 10000));
    EXPECT_FALSE(page()->history()->canGoBack());

    // Visitor B taps the same newspaper: a stranger to it.
    tapNewspaper();
    ASSERT_TRUE(loaded("/"));
    EXPECT_EQ(eval("document.getElementById('greet').textContent"), QStringLiteral("请登录"));
    EXPECT_FALSE(m_server.LastCookie("/").contains("sid=")) << m_server.LastCookie("/").toStdString();
    EXPECT_FALSE(m_server.LastCookie("/").contains("remember=")) << m_server.LastCookie("/").toStdString();
    EXPECT_EQ(eval("document.getElementById('q').value"), QString());
    screenshot("next-visitor-newspaper");
    // The private page is asked for again, not shown from A's cache.
    m_dlg->Browser()->Navigate(m_server.url("/account"));
    ASSERT_TRUE(loaded("/account"));
    EXPECT_EQ(m_server.Count("/account"), 2);
    m_dlg->Browser()->Navigate(m_server.url("/check"));
    ASSERT_TRUE(Until([&] { return page()->title().startsWith("check:"); }, 10000)) << page()->title().toStdString();
    const QJsonObject storage = QJsonDocument::fromJson(page()->title().mid(6).toUtf8()).object();
    EXPECT_TRUE(storage.value("local").isNull()) << page()->title().toStdString();
    EXPECT_TRUE(storage.value("session").isNull()) << page()->title().toStdString();
    EXPECT_EQ(storage.value("idb").toString(), QString()) << page()->title().toStdString();
    // B's history holds B's pages only.
    for (const QWebEngineHistoryItem& item : page()->history()->items()) {
        EXPECT_FALSE(item.url().path() == "/login" || item.url().path() == "/store")
            << item.url().toString().toStdString();
    }

    // The new session is as confined as the first: a local file outside
    // Storage is refused.
    const QUrl before = page()->url();
    m_dlg->Browser()->Navigate(QStringLiteral("file:///etc/hostname"));
    Pump(1500);
    EXPECT_EQ(page()->url(), before);
}

TEST_F(VisitorSessionTest, ReturnsLeaveNoDrawingSurfacesBehind)
{
    // Visitors in quick succession, each next one starting while the last
    // one's session is still on its way out: the web engine then keeps a
    // drawing container (a screenful of pixels) of every retired session,
    // and a kiosk that kept them would grow with every visitor.
    m_dir.write("Storage/Paper/Wendmark办公指南/index.htm",
                "<html><body><h1>主页</h1><script>requestAnimationFrame(() => requestAnimationFrame(() =>"
                " document.title = 'painted'));</script></body></html>");
    Show();
    QList<int> left;
    for (int visitor = 1; visitor <= 4; ++visitor) {
        m_dlg->BrowserNavigate(m_server.url("/store"));
        ASSERT_TRUE(Until([&] { return page()->title() == "stored"; }, 15000));
        m_dlg->ReturnToStart();
        ASSERT_TRUE(Until([&] { return page()->title() == "painted"; }, 15000));
        left.append(hiddenQuickWindows());
    }
    Pump(1500);  // the last retired session goes a second after its return
    left.append(hiddenQuickWindows());
    // What may stay is the last return's own, collected at the next one.
    EXPECT_LE(left.back(), 1) << "hidden quick windows after each visitor, then at rest: "
                              << QDebug::toString(left).toStdString();
}

TEST_F(VisitorSessionTest, TheQuestionCountsDownAndATouchKeepsTheVisitor)
{
    EXPECT_EQ(m_dlg->IdleWarning(), 20000) << "set.ini's 5 s are raised to 20";
    for (const QSize size : {QSize(1920, 1080), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        Show(size.width(), size.height());
        tap(center(m_dlg->Button(IDC_ARTICLE)));
        ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_ARTICLE; }, 5000));

        m_dlg->SetIdleWarning(4000);
        m_dlg->SetIdleTimeout(1000);
        ASSERT_TRUE(Until([&] { return questionShown(); }, 10000));
        EXPECT_EQ(m_dlg->Category(), CAT_ARTICLE) << "the return came before the question";
        ASSERT_NE(continueButton(), nullptr);
        EXPECT_GE(continueButton()->height(), 60);
        EXPECT_TRUE(m_dlg->geometry().contains(question()->geometry()));
        EXPECT_EQ(countdownText(), QStringLiteral("4 秒后回到首页"));
        ASSERT_TRUE(Until([&] { return countdownText() == QStringLiteral("2 秒后回到首页"); }, 5000))
            << countdownText().toStdString();
        screenshot(QStringLiteral("idle-question-%1x%2").arg(size.width()).arg(size.height()));

        // A touch anywhere (here on the 图片 button) answers it and does
        // nothing else.
        tap(center(m_dlg->Button(IDC_PICTURE)));
        EXPECT_TRUE(Until([&] { return !questionShown(); }, 2000));
        Pump(800);
        EXPECT_EQ(m_dlg->Category(), CAT_ARTICLE) << "the answering touch also pressed what lay under it";

        // Asked again and not answered: the return.
        ASSERT_TRUE(Until([&] { return questionShown(); }, 10000));
        ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_PAPER; }, 10000));
        EXPECT_FALSE(questionShown());
        // The button answers as well (a screen reader's activation).
        tap(center(m_dlg->Button(IDC_ARTICLE)));
        ASSERT_TRUE(Until([&] { return questionShown(); }, 10000));
        continueButton()->click();
        EXPECT_FALSE(questionShown());
        EXPECT_EQ(m_dlg->Category(), CAT_ARTICLE);
        m_dlg->SetIdleTimeout(0);
    }
}

TEST_F(VisitorSessionTest, EveryViewerIsBackToItsFirstState)
{
    Show();
    // A reads the article at 1:1 on its third page, with its folder open.
    tap(center(m_dlg->Button(IDC_ARTICLE)));
    ASSERT_TRUE(Until([&] { return !m_dlg->Pdf()->src().isEmpty(); }, 15000));
    QPdfView* view = m_dlg->Pdf()->view();
    EXPECT_EQ(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    tap(center(m_dlg->Button(IDC_ACTUALSIZE)));
    ASSERT_TRUE(Until([&] { return view->zoomMode() == QPdfView::ZoomMode::Custom; }, 3000));
    view->pageNavigator()->jump(2, {}, 0);
    m_dlg->Tree()->expandAll();

    walkAway();
    EXPECT_TRUE(m_dlg->Pdf()->src().isEmpty()) << "A's article is still in the viewer";
    // The newspapers' tree as it starts: only its root open, at the top.
    for (QTreeWidgetItemIterator it(m_dlg->Tree()); *it; ++it)
        EXPECT_EQ((*it)->isExpanded(), (*it)->parent() == nullptr) << (*it)->text(0).toStdString();

    // B's article opens as the first visitor's did.
    tap(center(m_dlg->Button(IDC_ARTICLE)));
    ASSERT_TRUE(Until([&] { return !m_dlg->Pdf()->src().isEmpty(); }, 15000));
    EXPECT_EQ(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(view->pageNavigator()->currentPage(), 0);
    for (QTreeWidgetItemIterator it(m_dlg->Tree()); *it; ++it) {
        if ((*it)->parent()) {
            EXPECT_FALSE((*it)->isExpanded()) << (*it)->text(0).toStdString();
        }
    }
}

TEST_F(VisitorSessionTest, AFilmPlaysToItsEndBeforeTheQuestion)
{
    kmtest::MediaFolder clips;
    ASSERT_TRUE(kmtest::MakeMjpegAvi(clips / "1-red.avi", 40, 10, "red"));  // 4 s
    ASSERT_TRUE(kmtest::MakeMjpegAvi(clips / "2-blue.avi", 20, 10, "blue"));  // 2 s
    std::filesystem::create_directories(m_dir / "Storage/Vedio");
    for (const char* name : {"1-red.avi", "2-blue.avi"})
        std::filesystem::copy_file(clips / name, m_dir / "Storage/Vedio" / name);
    Show();
    tap(center(m_dlg->Button(IDC_VIDEO)));
    ASSERT_TRUE(Until([&] { return m_dlg->Video().State() == PlayState::Playing; }, 10000));
    const int firstLength = m_dlg->Video().Position()->maximum();
    ASSERT_GE(firstLength, 2);

    // Far shorter than the clip: the count waits while it plays.
    m_dlg->SetIdleWarning(1500);
    m_dlg->SetIdleTimeout(500);
    bool askedDuringFilm = false;
    ASSERT_TRUE(Until(
        [&] {
            askedDuringFilm |= questionShown() && m_dlg->Video().Position()->GetPos() < firstLength - 1;
            return questionShown();
        },
        20000));
    EXPECT_FALSE(askedDuringFilm) << "the question cut the film short";
    EXPECT_EQ(m_dlg->Video().Position()->maximum(), firstLength) << "the next clip started instead";
    ASSERT_TRUE(Until([&] { return m_dlg->Category() == CAT_PAPER; }, 10000));
    EXPECT_FALSE(m_dlg->Video().IsTimerRunning()) << "the film goes on after the return";
    EXPECT_FALSE(m_dlg->Video().Host()->isVisible());
}

}  // namespace
