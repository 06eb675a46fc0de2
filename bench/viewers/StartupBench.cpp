// Start-up benchmark of the web browser: process start to first paint of
// the home page, for CExplorer and for a bare QWebEngineView.
//
//   bench_viewers_startup [--page file.htm] [--rounds n]
//
// Without --page a page like the kiosk's home page (a heading, Chinese text,
// a style sheet, pictures, a list of links) is generated in a temporary
// folder. Each round starts one process per viewer, in alternating order,
// and measures from just before the process is started to the moment the
// page reports its first contentful paint to the program (title change).
// Needs a display (Xvfb) or QT_QPA_PLATFORM=offscreen; as root also
// QTWEBENGINE_DISABLE_SANDBOX=1.

#include "common/TempDir.h"
#include "viewers/CExplorer.h"
#include "viewers/NavigationPolicy.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using viewers::CExplorer;

namespace {

// Seconds on the system-wide boot clock. The parent takes the start time and the child the paint
// time, so the two are comparable only because both processes read the same clock.
double BootSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Reports the first contentful paint through the page title.
QWebEngineScript PaintProbe()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("paint-probe"));
    // Injected at document creation, so the observer is in place before the page's content is
    // parsed.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // buffered also delivers a paint entry recorded before observe() was called. The title serves
    // as the channel out of the page: RunChild listens for exactly this text.
    script.setSourceCode(
        QStringLiteral("new PerformanceObserver(function (list) {"
                       "  list.getEntries().forEach(function (e) {"
                       "    if (e.name === 'first-contentful-paint') document.title = 'painted';"
                       "  });"
                       "}).observe({type: 'paint', buffered: true});"));
    return script;
}

// Writes the pictures, style sheet and index.htm into strFolder and returns the path of index.htm.
// The page uses relative links, so all of it must stay in one folder.
QString MakeHomePage(const QString& strFolder)
{
    QDir(strFolder).mkpath(QStringLiteral("images"));
    for (int i = 0; i < 6; ++i) {
        QImage img(320, 200, QImage::Format_RGB32);
        // Hues run from 0 to 250 in steps of 50, giving six different pictures.
        img.fill(QColor::fromHsv(i * 50, 120, 220));
        QPainter p(&img);
        p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("图 %1").arg(i + 1));
        // The painter must let go of the image before it is saved.
        p.end();
        img.save(strFolder + QStringLiteral("/images/%1.png").arg(i));
    }
    QFile css(strFolder + QStringLiteral("/style.css"));
    if (css.open(QIODevice::WriteOnly))
        css.write(
            "body{font-family:'Noto Sans CJK SC',sans-serif;background:#f4efe4;margin:0}"
            "header{background:#5e0e12;color:#fff;padding:16px 32px;font-size:28px}"
            "main{display:flex;flex-wrap:wrap;gap:16px;padding:24px}"
            "section{width:320px;background:#fff;box-shadow:0 1px 4px #0003}"
            "section p{padding:0 12px;line-height:1.6}nav a{margin-right:18px}");
    QString body;
    // Picture files count from 0 and chapters from 1: i = 0 gives images/0.png under chapter 1.
    for (int i = 0; i < 6; ++i)
        body += QStringLiteral(
                    "<section><img src='images/%1.png' width='320' height='200'>"
                    "<h3>第 %2 章 阅览室服务</h3><p>本章介绍电子阅览室的开放时间、"
                    "借阅规则、报刊检索与数字资源的使用方法。读者可在触摸屏上选择"
                    "报纸、文章、视频与图片，轻触即可阅读。</p></section>")
                    .arg(i)
                    .arg(i + 1);
    QString nav;
    for (int i = 0; i < 12; ++i)
        nav += QStringLiteral("<a href='page%1.htm'>栏目 %1</a>").arg(i + 1);
    QFile html(strFolder + QStringLiteral("/index.htm"));
    if (html.open(QIODevice::WriteOnly))
        html.write(QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'>"
                                  "<title>办公指南</title><link rel='stylesheet' href='style.css'>"
                                  "</head><body><header>Wendmark 办公指南</header><nav>%1</nav>"
                                  "<main>%2</main></body></html>")
                       .arg(nav, body)
                       .toUtf8());
    // Both QFile objects are flushed and closed as the function returns, so the page is complete
    // on disk before a child process loads it.
    return strFolder + QStringLiteral("/index.htm");
}

// Child role: shows one viewer, loads strPage and prints the boot time of its first contentful
// paint as the only line it writes to stdout. Returns 0 after the paint and 2 if none came within
// 60 s.
int RunChild(int argc, char** argv, bool bExplorer, const QString& strPage)
{
    // Both attributes must be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWidget window;
    window.setGeometry(0, 0, 1280, 800);
    QWebEnginePage* page = nullptr;
    std::unique_ptr<QWebEngineView> bare;
    // Owned by window as its Qt parent, hence the plain pointer.
    CExplorer* browser = nullptr;
    if (bExplorer) {
        // The page's folder stands for Storage, which the browser may show.
        viewers::SetStorageFolder(QFileInfo(strPage).absolutePath());
        browser = new CExplorer(&window);
        browser->setGeometry(window.rect());
        page = browser->Application();
    } else {
        bare = std::make_unique<QWebEngineView>(&window);
        bare->setGeometry(window.rect());
        page = bare->page();
    }
    // The probe has to be in the page's script collection before the load below, or the first
    // document would run without it.
    page->scripts().insert(PaintProbe());
    // The page's own title raises this signal too, so only the probe's text counts.
    QObject::connect(page, &QWebEnginePage::titleChanged, &app, [&](const QString& t) {
        if (t == QLatin1String("painted")) {
            std::printf("%.6f\n", BootSeconds());
            // stdout is a pipe here and therefore block-buffered; the flush hands the time over at
            // once.
            std::fflush(stdout);
            app.quit();
        }
    });
    // Shorter than the parent's 90 s wait, so a page that never paints ends with exit code 2 and
    // not with the parent giving up.
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    window.show();
    if (browser)
        browser->Navigate(strPage);
    else
        bare->load(QUrl::fromLocalFile(strPage));
    const int rc = app.exec();
    bare.reset();
    return rc;
}

// Takes a copy, so the caller's order is kept. An even count averages the two middle values: 0.9,
// 1.1, 1.2, 1.5 gives 1.15. Empty input gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0);
}

}  // namespace

// The same program plays both roles. Without --child it is the parent, which starts itself once
// per viewer and round; --child is the internal switch that selects the viewer. An option given
// last without its value is ignored.
int main(int argc, char** argv)
{
    QString strPage;
    int nRounds = 5;
    QString strChild;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--page") && i + 1 < argc)
            strPage = QString::fromLocal8Bit(argv[++i]);
        else if (a == QLatin1String("--rounds") && i + 1 < argc)
            nRounds = std::max(1, atoi(argv[++i]));
        else if (a == QLatin1String("--child") && i + 1 < argc)
            strChild = QString::fromLocal8Bit(argv[++i]);
    }
    // Branches off before the QGuiApplication below, because RunChild creates its own QApplication
    // and a process may have only one.
    if (!strChild.isEmpty())
        return RunChild(argc, argv, strChild == QLatin1String("explorer"), strPage);

    QGuiApplication app(argc, argv);  // fonts for the generated pictures
    const TempDir tmp("folivar-startup-bench");
    if (strPage.isEmpty())
        strPage = MakeHomePage(tmp.qpath());
    std::printf("page: %s\nrounds: %d\n", qPrintable(strPage), nRounds);

    const QString strSelf = QCoreApplication::applicationFilePath();
    // Returns the seconds from just before the launch to first paint, or -1 on a timeout, a
    // non-zero exit code or output that is not a positive number. A start at 5000.25 and a paint
    // at 5000.75 give 0.5.
    auto runOnce = [&](const char* kind) -> double {
        QProcess child;
        // Only stderr is passed through to the console; stdout stays captured, since it carries
        // the time.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const double dStart = BootSeconds();
        child.start(strSelf, {QStringLiteral("--child"), QString::fromLatin1(kind), QStringLiteral("--page"), strPage});
        if (!child.waitForFinished(90000) || child.exitCode() != 0)
            return -1.0;
        const double dPainted = child.readAllStandardOutput().trimmed().toDouble();
        return dPainted > 0 ? dPainted - dStart : -1.0;
    };

    std::vector<double> explorer, bare;
    for (int r = 0; r < nRounds; ++r) {
        // Even rounds run CExplorer first and odd rounds the bare view, so neither always profits
        // from files the other has just loaded.
        const bool bExplorerFirst = r % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool bExplorer = (k == 0) == bExplorerFirst;
            const double d = runOnce(bExplorer ? "explorer" : "bare");
            std::printf("round %d  %-9s %s\n", r + 1, bExplorer ? "CExplorer" : "bare",
                        d < 0 ? "failed" : qPrintable(QString::number(d, 'f', 3) + " s"));
            std::fflush(stdout);
            // Failed runs are left out of the medians.
            if (d >= 0)
                (bExplorer ? explorer : bare).push_back(d);
        }
    }
    const double dExplorer = Median(explorer);
    const double dBare = Median(bare);
    std::printf("median start to first paint: CExplorer %.3f s, bare QWebEngineView %.3f s\n", dExplorer, dBare);
    // A median of 0 means no bare run succeeded, and there is nothing to divide by.
    if (dBare > 0)
        std::printf("ratio CExplorer / bare: %.2f\n", dExplorer / dBare);
    return explorer.empty() || bare.empty() ? 1 : 0;
}
