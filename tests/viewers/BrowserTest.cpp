// The web browser and its event handling, on real Qt WebEngine pages.

#include "demo/Fixtures.h"
#include "common/TempDir.h"
#include "viewers/CBrowserEventSink.h"
#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"
#include "viewers/NavigationPolicy.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

using viewers::CBrowserEventSink;
using viewers::CDlgProgress;
using viewers::CExplorer;

namespace {

constexpr int kLoadTimeout = 20000;

// Makes a test's folder the kiosk's Storage for as long as it lives.
struct StorageScope {
    explicit StorageScope(const QString& strFolder) { viewers::SetStorageFolder(strFolder); }
    ~StorageScope() { viewers::SetStorageFolder({}); }
    StorageScope(const StorageScope&) = delete;
    StorageScope& operator=(const StorageScope&) = delete;
};

// The main window's side: a window holding the browser, its overlay buttons
// and the page-load window, wired through the event sink. The browser may
// show the files of `dir`, its Storage.
struct Kiosk {
    explicit Kiosk(const TempDir& dir) : storage(dir.qpath()) { Init(); }
    StorageScope storage;
    QWidget window;
    CExplorer* browser = new CExplorer(&window);
    QPushButton* back = new QPushButton(QStringLiteral("back"), browser);
    QPushButton* forward = new QPushButton(QStringLiteral("forward"), browser);
    QPushButton* zoom = new QPushButton(QStringLiteral("zoom"), browser);
    CDlgProgress* progress = new CDlgProgress(&window);
    bool bPaper = true;
    CBrowserEventSink sink{browser, back, forward, zoom, progress, [this] { return bPaper; }};

    void Init()
    {
        window.resize(800, 600);
        browser->setGeometry(0, 0, 800, 600);
        back->setGeometry(600, 540, 60, 45);
        forward->setGeometry(670, 540, 60, 45);
        zoom->setGeometry(20, 540, 60, 45);
        // As at start-up: both history buttons disabled, and hidden by the
        // browser arrangement because they are disabled.
        forward->setEnabled(false);
        back->setEnabled(false);
        forward->hide();
        back->hide();
        window.show();
    }

    // Navigates and waits until the page has finished loading.
    bool Load(const QString& strAddress)
    {
        QSignalSpy spy(browser->view()->page(), &QWebEnginePage::loadFinished);
        browser->Navigate(strAddress);
        return spy.wait(kLoadTimeout);
    }
    QString Js(const QString& strScript)
    {
        QVariant result;
        bool bDone = false;
        browser->view()->page()->runJavaScript(strScript, [&](const QVariant& v) {
            result = v;
            bDone = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return bDone; }, kLoadTimeout));
        return result.toString();
    }
    bool WaitForUrlEnding(const QString& strEnd)
    {
        return QTest::qWaitFor([&] { return browser->LocationURL().path().endsWith(strEnd); }, kLoadTimeout);
    }
};

int TopLevelWindowsShown()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->isVisible() ? 1 : 0;
    return n;
}

// Clicks at a point of the page with a real mouse press and release.
void ClickPage(CExplorer* pBrowser, QPoint pt)
{
    QWidget* pTarget = pBrowser->view()->focusProxy();
    ASSERT_NE(pTarget, nullptr);
    QTest::mouseClick(pTarget, Qt::LeftButton, {}, pt);
}

}  // namespace

TEST(Browser, RelativeAddressesAreTakenFromTheBaseFolderNotTheCurrentDirectory)
{
    TempDir base;
    base.write("Storage/Paper/p/index.htm", "<html><body>p</body></html>");
    const QString root = base.qpath();
    // The test runs in the build folder, where none of these files is.
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("Storage/Paper/p/index.htm")));
    struct Case {
        const char* address;
        QString url;  // the URL it must give
    };
    const Case cases[] = {
        {"Storage/Paper/p/index.htm", QUrl::fromLocalFile(root + "/Storage/Paper/p/index.htm").toString()},
        {"./Storage/Paper/p/index.htm", QUrl::fromLocalFile(root + "/Storage/Paper/p/index.htm").toString()},
        // A file not (yet) there is still a file under the base folder.
        {"Storage/none.htm", QUrl::fromLocalFile(root + "/Storage/none.htm").toString()},
        {"/srv/other/page.htm", QStringLiteral("file:///srv/other/page.htm")},
        {"https://example.org/a", QStringLiteral("https://example.org/a")},
        {"about:blank", QStringLiteral("about:blank")},
        {"   ", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(viewers::AddressToUrl(QString::fromUtf8(c.address), root).toString().toStdString(),
                  c.url.toStdString())
            << c.address;

    // The browser opens a relative address from the folder it was given.
    Kiosk kiosk(base);
    kiosk.browser->SetBaseFolder(root);
    ASSERT_TRUE(kiosk.Load(QStringLiteral("Storage/Paper/p/index.htm")));
    EXPECT_EQ(kiosk.browser->LocationURL(), QUrl::fromLocalFile(root + "/Storage/Paper/p/index.htm"));
    EXPECT_EQ(kiosk.Js(QStringLiteral("document.body.textContent")), QStringLiteral("p"));
}

TEST(Browser, NewWindowRequestsStayInTheOneBrowser)
{
    TempDir dir;
    dir.write("a.htm",
              "<html><body style='margin:0'>"
              "<a id='blank' href='b.htm' target='_blank' "
              "style='display:block;width:300px;height:100px;background:#ccc'>blank</a>"
              "</body></html>");
    dir.write("b.htm",
              "<html><body><script>"
              "function openIt(){ window.open('c.htm', 'other', 'width=300,height=200'); }"
              "</script><button id='open' onclick='openIt()' "
              "style='position:absolute;left:0;top:0;width:300px;height:100px'>open</button>"
              "</body></html>");
    dir.write("c.htm", "<html><body>third page</body></html>");

    Kiosk kiosk(dir);
    ASSERT_TRUE(kiosk.Load(dir.qpath("a.htm")));
    const int nWindows = TopLevelWindowsShown();
    QSignalSpy newWindow(kiosk.browser, &CExplorer::NewWindow3);

    // A link that targets a new window, clicked for real.
    ClickPage(kiosk.browser, QPoint(50, 50));
    ASSERT_TRUE(kiosk.WaitForUrlEnding(QStringLiteral("/b.htm")));
    ASSERT_EQ(newWindow.count(), 1);
    EXPECT_TRUE(newWindow.at(0).at(1).toString().endsWith(QStringLiteral("/b.htm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk.Js("document.readyState") == "complete"; }));

    // window.open from a script.
    ClickPage(kiosk.browser, QPoint(50, 50));
    ASSERT_TRUE(kiosk.WaitForUrlEnding(QStringLiteral("/c.htm")));
    EXPECT_EQ(newWindow.count(), 2);

    EXPECT_EQ(TopLevelWindowsShown(), nWindows);
    EXPECT_EQ(kiosk.browser->Application(), kiosk.browser->view()->page());
}

TEST(Browser, BackAndForwardFollowTheHistory)
{
    TempDir dir;
    dir.write("one.htm",
              "<html><body style='margin:0'><a id='next' href='two.htm' "
              "style='display:block;width:300px;height:100px'>next</a></body></html>");
    dir.write("two.htm", "<html><body>two</body></html>");

    Kiosk kiosk(dir);
    ASSERT_TRUE(kiosk.Load(dir.qpath("one.htm")));
    // A fresh page has no history: both buttons hidden and disabled.
    EXPECT_FALSE(kiosk.back->isVisibleTo(&kiosk.window));
    EXPECT_FALSE(kiosk.back->isEnabled());
    EXPECT_FALSE(kiosk.forward->isVisibleTo(&kiosk.window));
    EXPECT_FALSE(kiosk.forward->isEnabled());

    // Followed by a real click, as a visitor does.
    ClickPage(kiosk.browser, QPoint(50, 50));
    ASSERT_TRUE(kiosk.WaitForUrlEnding(QStringLiteral("/two.htm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk.back->isEnabled(); }, kLoadTimeout));
    EXPECT_TRUE(kiosk.back->isVisibleTo(&kiosk.window));
    EXPECT_FALSE(kiosk.forward->isEnabled());
    EXPECT_FALSE(kiosk.forward->isVisibleTo(&kiosk.window));

    kiosk.browser->GoBack();
    ASSERT_TRUE(kiosk.WaitForUrlEnding(QStringLiteral("/one.htm")))
        << kiosk.browser->LocationURL().toString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk.forward->isEnabled(); }, kLoadTimeout));
    EXPECT_TRUE(kiosk.forward->isVisibleTo(&kiosk.window));
    EXPECT_FALSE(kiosk.back->isEnabled());
    EXPECT_FALSE(kiosk.back->isVisibleTo(&kiosk.window));

    kiosk.browser->GoForward();
    ASSERT_TRUE(kiosk.WaitForUrlEnding(QStringLiteral("/two.htm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk.back->isEnabled(); }, kLoadTimeout));
    EXPECT_FALSE(kiosk.forward->isVisibleTo(&kiosk.window));

    // Buttons placed in the browser float over the page.
    EXPECT_EQ(kiosk.browser->childAt(kiosk.back->geometry().center()), kiosk.back);
}

TEST(Browser, PageLoadWindowFollowsProgressReports)
{
    TempDir dir;
    Kiosk kiosk(dir);
    QProgressBar* bar = kiosk.progress->findChild<QProgressBar*>(QStringLiteral("progress"));
    ASSERT_NE(bar, nullptr);
    struct Case {
        bool bPaper;
        int nProgress, nMax;
        bool bShown;
        int nPercent;  // checked when shown
    };
    const Case cases[] = {
        {true, 30, 60, true, 50},         {true, 150, 100, true, 100}, {true, 1, 3, true, 33},
        {true, 2147483647, 1, true, 100}, {true, -1, 100, false, 0},   {true, 10, 0, false, 0},
        {true, 0, 100, false, 0},         {true, 45, 90, true, 50},    {false, 30, 60, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nProgress << "/" << c.nMax << " paper=" << c.bPaper);
        kiosk.bPaper = c.bPaper;
        kiosk.sink.ProgressChange(c.nProgress, c.nMax);
        EXPECT_EQ(kiosk.progress->isVisible(), c.bShown);
        if (c.bShown) {
            EXPECT_EQ(bar->value(), c.nPercent);
        }
    }

    // A real page load while newspapers are shown: the window appears with
    // the browser's own reports and is gone when the page is complete.
    kiosk.bPaper = true;
    dir.write("page.htm", "<html><body><h1>报纸</h1></body></html>");
    // A fast machine may report only the start and the end of a small
    // page, so the window's showing is watched, not each step.
    struct ShowWatch : QObject {
        bool bShown = false;
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            bShown = bShown || pEvent->type() == QEvent::Show;
            return false;
        }
    } watch;
    kiosk.progress->installEventFilter(&watch);
    bar->setValue(0);
    ASSERT_TRUE(kiosk.Load(dir.qpath("page.htm")));
    kiosk.progress->removeEventFilter(&watch);
    EXPECT_TRUE(watch.bShown);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_FALSE(kiosk.progress->isVisible());
}

TEST(Browser, ZoomButtonHiddenWhileAPdfOpens)
{
    TempDir dir;
    Kiosk kiosk(dir);
    const struct {
        const char* url;
        bool bZoomShown;
    } cases[] = {
        {"file:///k/report.pdf", false},
        {"file:///k/next.htm", true},
        {"http://example.org/REPORT.PDF", true},
        {"http://example.org/a.pdf?x=1", false},
        {"http://example.org/view?f=a.pdfs", false},
        {"http://example.org/index.htm", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        kiosk.sink.BeforeNavigate2(QString::fromLatin1(c.url));
        EXPECT_EQ(kiosk.zoom->isVisibleTo(&kiosk.window), c.bZoomShown);
    }

    // Reported by the browser itself, for a PDF that is not there: the zoom
    // button goes, the browser stays usable, and the next page brings it back.
    dir.write("ok.htm", "<html><body>ok</body></html>");
    QSignalSpy before(kiosk.browser, &CExplorer::BeforeNavigate2);
    kiosk.Load(dir.qpath("missing.pdf"));
    ASSERT_GE(before.count(), 1);
    EXPECT_FALSE(kiosk.zoom->isVisibleTo(&kiosk.window));
    ASSERT_TRUE(kiosk.Load(dir.qpath("ok.htm")));
    EXPECT_TRUE(kiosk.zoom->isVisibleTo(&kiosk.window));
    EXPECT_EQ(kiosk.Js("document.body.innerText"), QStringLiteral("ok"));
}

TEST(Browser, MissingPageLeavesAnErrorPageAndAWorkingBrowser)
{
    TempDir dir;
    dir.write("home.htm", "<html><body>home</body></html>");
    Kiosk kiosk(dir);
    QSignalSpy finished(kiosk.browser->view()->page(), &QWebEnginePage::loadFinished);
    kiosk.browser->Navigate(dir.qpath("no/such/page.htm"));
    ASSERT_TRUE(finished.wait(kLoadTimeout));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(kiosk.progress->isVisible());

    ASSERT_TRUE(kiosk.Load(dir.qpath("home.htm")));
    EXPECT_EQ(kiosk.Js("document.body.innerText"), QStringLiteral("home"));
}

TEST(Browser, PagesCannotOpenDialogsDownloadsOrFullScreen)
{
    TempDir dir;
    dir.write("data.bin", std::string(4096, 'x'));
    dir.write("tricks.htm",
              "<html><body>"
              "<button id='fs' style='position:absolute;left:0;top:0;width:300px;height:100px' "
              "onclick=\"document.documentElement.requestFullscreen().then("
              "() => document.title = 'full', () => document.title = 'refused')\">fs</button>"
              "<a id='dl' href='data.bin' download='saved.bin'>download</a>"
              "<input id='file' type='file'>"
              "<script>"
              "window.results = {};"
              "results.alert = (alert('hi'), 'returned');"
              "results.confirm = String(confirm('sure?'));"
              "results.prompt = String(prompt('name?', 'x'));"
              "</script></body></html>");
    Kiosk kiosk(dir);
    const int nWindows = TopLevelWindowsShown();
    QWebEngineProfile* profile = kiosk.browser->view()->page()->profile();
    profile->setDownloadPath(dir.qpath("downloads"));
    QSignalSpy downloads(profile, &QWebEngineProfile::downloadRequested);

    ASSERT_TRUE(kiosk.Load(dir.qpath("tricks.htm")));
    // The dialogs were answered without any window.
    EXPECT_EQ(kiosk.Js("results.alert"), QStringLiteral("returned"));
    EXPECT_EQ(kiosk.Js("results.confirm"), QStringLiteral("false"));
    EXPECT_EQ(kiosk.Js("results.prompt"), QStringLiteral("null"));

    // Full screen, asked for by a real click, is refused.
    ClickPage(kiosk.browser, QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk.Js("document.title") != ""; }, kLoadTimeout));
    EXPECT_EQ(kiosk.Js("document.title"), QStringLiteral("refused"));

    // Permission requests are denied.
    kiosk.Js(
        "navigator.geolocation.getCurrentPosition(() => document.title = 'located',"
        " () => document.title = 'denied')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk.Js("document.title") != "refused"; }, kLoadTimeout));
    EXPECT_EQ(kiosk.Js("document.title"), QStringLiteral("denied"));

    // A download is refused and nothing reaches the disk.
    kiosk.Js("document.getElementById('dl').click()");
    ASSERT_TRUE(downloads.wait(kLoadTimeout));
    QTest::qWait(300);  // nothing may arrive: a time, not an event
    EXPECT_FALSE(std::filesystem::exists(dir / "downloads" / "saved.bin"));

    EXPECT_EQ(TopLevelWindowsShown(), nWindows);
    EXPECT_EQ(kiosk.browser->view()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST(Browser, OpticalZoomResetsToActualSize)
{
    TempDir dir;
    Kiosk kiosk(dir);
    QWebEnginePage* page = kiosk.browser->view()->page();
    page->setZoomFactor(2.0);
    kiosk.browser->ExecWB(CExplorer::OLECMDID_OPTICAL_ZOOM, 0, QVariant(int(100)));
    EXPECT_DOUBLE_EQ(page->zoomFactor(), 1.0);
    // Another command is not a zoom.
    page->setZoomFactor(2.0);
    kiosk.browser->ExecWB(22, 0, QVariant(int(100)));
    EXPECT_DOUBLE_EQ(page->zoomFactor(), 2.0);
}

namespace {

// Counts addresses handed to the desktop (QDesktopServices) while it lives.
class UrlOpenerProbe final : public QObject {
    Q_OBJECT
public:
    explicit UrlOpenerProbe(const QStringList& schemes) : m_schemes(schemes)
    {
        for (const QString& s : m_schemes)
            QDesktopServices::setUrlHandler(s, this, "Open");
    }
    ~UrlOpenerProbe() override
    {
        for (const QString& s : m_schemes)
            QDesktopServices::unsetUrlHandler(s);
    }
    QStringList m_opened;
public Q_SLOTS:
    void Open(const QUrl& url) { m_opened << url.toString(); }

private:
    QStringList m_schemes;
};

}  // namespace

TEST(Browser, PagesReachNothingOutsideStorage)
{
    TempDir outside;
    outside.write("Password.dat", "2468\n");
    const QString strSecret = QUrl::fromLocalFile(outside.qpath("Password.dat")).toString();
    TempDir dir;
    dir.write("sub/other.htm", "<html><body>no index page in this folder</body></html>");
    dir.write("next.htm", "<html><body>next page</body></html>");
    // One block per trick, 40 pixels high, top to bottom.
    const char* tricks[][2] = {
        {"folder", "<a href='sub/'>folder</a>"},
        {"up", "<a href='../'>up</a>"},
        {"file", "<a href='SECRET'>file</a>"},
        {"dotdot", "<a href='sub/../../Password.dat'>dotdot</a>"},
        {"blank", "<a href='SECRET' target='_blank'>blank</a>"},
        {"open", "<button onclick=\"window.open('SECRET')\">open</button>"},
        {"form",
         "<form action='SECRET'><input type=hidden name=q value=1>"
         "<button>form</button></form>"},
        {"replace", "<button onclick=\"location.replace('SECRET')\">replace</button>"},
        {"history",
         "<button onclick=\"history.replaceState(null, '', 'SECRET'); location.reload()\">"
         "history</button>"},
        {"mailto", "<a href='mailto:desk@library.example'>mailto</a>"},
        {"unknown", "<a href='ssh://root@127.0.0.1'>ssh</a>"},
        {"source", "<button onclick=\"location.href='view-source:SECRET'\">source</button>"},
    };
    QString strBody;
    for (const auto& t : tricks)
        strBody += QStringLiteral("<div style='height:40px;overflow:hidden'>%1</div>")
                       .arg(QString::fromUtf8(t[1]).replace(QStringLiteral("SECRET"), strSecret));
    dir.write("page.htm", ("<html><head><style>a,button{display:block;width:300px;height:36px;font-size:20px}"
                           "body{margin:0}</style></head><body><main>storage page</main>"
                           + strBody + "<a id='next' href='next.htm'>next</a></body></html>")
                              .toStdString());

    Kiosk kiosk(dir);
    UrlOpenerProbe opener({QStringLiteral("mailto"), QStringLiteral("ssh"), QStringLiteral("file")});
    const int nWindows = TopLevelWindowsShown();
    ASSERT_TRUE(kiosk.Load(dir.qpath("page.htm")));
    const QUrl urlPage = kiosk.browser->LocationURL();
    QSignalSpy urlChanged(kiosk.browser->view()->page(), &QWebEnginePage::urlChanged);
    QSignalSpy before(kiosk.browser, &CExplorer::BeforeNavigate2);

    // The <main> line is 20 pixels high; the blocks follow it.
    for (int i = 0; i < int(std::size(tricks)); ++i) {
        SCOPED_TRACE(tricks[i][0]);
        ClickPage(kiosk.browser, QPoint(100, 20 + 40 * i + 18));
        // A refused navigation gives no sign; allow time for one to happen.
        QTest::qWait(700);
        EXPECT_EQ(kiosk.browser->LocationURL(), urlPage);
        EXPECT_TRUE(kiosk.Js("document.body.innerText").startsWith(QStringLiteral("storage page")));
        EXPECT_EQ(before.count(), 0);
    }
    EXPECT_EQ(urlChanged.count(), 0);
    EXPECT_EQ(opener.m_opened, QStringList());

    // The kiosk's own navigation calls keep to the same rule.
    for (const QString& strAddress :
         {strSecret, outside.qpath("Password.dat"), dir.qpath("sub"), QStringLiteral("file:///"),
          QStringLiteral("javascript:document.body.innerText='changed'"),
          QStringLiteral("view-source:") + QUrl::fromLocalFile(dir.qpath("page.htm")).toString()}) {
        SCOPED_TRACE(strAddress.toStdString());
        kiosk.browser->Navigate(strAddress);
        kiosk.sink.NewWindow3(urlPage.toString(), strAddress);
    }
    QTest::qWait(700);
    EXPECT_EQ(kiosk.browser->LocationURL(), urlPage);
    EXPECT_TRUE(kiosk.Js("document.body.innerText").startsWith(QStringLiteral("storage page")));

    // Resources: what the page fetches or frames from outside never arrives;
    // the same from inside does, so the probe itself works.
    const QString strProbe = QStringLiteral(
                                 "window.got = {}; window.fr = {};"
                                 "for (const [k, u] of [['in', 'next.htm'], ['out', '%1'], ['folder', 'sub/']])"
                                 "  fetch(u).then(r => r.text()).then(t => got[k] = t, () => got[k] = 'refused');"
                                 "for (const [k, u] of [['fin', 'next.htm'], ['fout', '%1'], ['fdir', 'sub/']]) {"
                                 "  const f = fr[k] = document.createElement('iframe'); f.src = u;"
                                 "  document.body.appendChild(f); }"
                                 "window.frameText = k => { try { return fr[k].contentDocument.body.innerText; }"
                                 "                          catch (e) { return 'refused'; } };")
                                 .arg(strSecret);
    kiosk.Js(strProbe);
    for (const char* key : {"in", "out", "folder"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return kiosk.Js(QStringLiteral("String(got.%1 !== undefined)").arg(key)) == "true"; }, kLoadTimeout));
    }
    EXPECT_TRUE(kiosk.Js("got.in").contains(QStringLiteral("next page")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kiosk.Js("frameText('fin')") == "next page"; }, kLoadTimeout));
    QTest::qWait(700);  // the refused frames had the same time to load
    for (const QString& strGot :
         {kiosk.Js("got.out"), kiosk.Js("got.folder"), kiosk.Js("frameText('fout')"), kiosk.Js("frameText('fdir')")}) {
        SCOPED_TRACE(strGot.toStdString());
        EXPECT_FALSE(strGot.contains(QStringLiteral("2468")));
        EXPECT_FALSE(strGot.contains(QStringLiteral("other.htm")));
    }

    // A link inside Storage is followed as before.
    ClickPage(kiosk.browser, QPoint(100, 20 + 40 * int(std::size(tricks)) + 18));
    ASSERT_TRUE(kiosk.WaitForUrlEnding(QStringLiteral("/next.htm")));
    EXPECT_EQ(opener.m_opened, QStringList());
    EXPECT_EQ(TopLevelWindowsShown(), nWindows);
}

#include "BrowserTest.moc"

namespace {

QStringList g_refusals;

void RecordRefusals(QtMsgType, const QMessageLogContext& context, const QString& strMsg)
{
    if (QLatin1String(context.category) == QLatin1String("folivar.confinement"))
        g_refusals << strMsg;
}

}  // namespace

TEST(Browser, APdfInsideStorageOpensInTheBrowsersOwnViewer)
{
    TempDir dir;
    ASSERT_TRUE(demo::fixtures::WritePdf(dir.qpath("paper.pdf"), QStringLiteral("Test"), 2, {}));
    Kiosk kiosk(dir);
    // The viewer's own parts (its frame, scripts and styles) must pass the
    // rule that keeps pages inside Storage.
    QLoggingCategory::setFilterRules(QStringLiteral("folivar.confinement.debug=true"));
    g_refusals.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordRefusals);
    const bool bLoaded = kiosk.Load(dir.qpath("paper.pdf"));
    QTest::qWait(1500);  // the viewer loads its parts after the page
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    ASSERT_TRUE(bLoaded);
    EXPECT_TRUE(kiosk.browser->LocationURL().path().endsWith(QStringLiteral("/paper.pdf")));
    EXPECT_TRUE(g_refusals.isEmpty()) << g_refusals.join(u'\n').toStdString();
}
