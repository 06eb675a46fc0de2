// Shows every viewer with content in one window for a look by eye.
//   viewers_gallery [seconds] [bad]   default 20 s; FOLIVAR_BIN_DIR locates Ruffle;
//   "bad" opens a missing page, a corrupt PDF and a garbage movie instead
#include "common/TempDir.h"
#include "demo/Fixtures.h"
#include "viewers/CBrowserEventSink.h"
#include "viewers/CDlgProgress.h"
#include "viewers/CExplorer.h"
#include "viewers/CFlash.h"
#include "viewers/NavigationPolicy.h"
#include "viewers/CMediaplayer.h"
#include "viewers/CPdfreader.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <thread>

using viewers::CBrowserEventSink;
using viewers::CDlgProgress;
using viewers::CExplorer;
using viewers::CFlash;
using viewers::CMediaplayer;
using viewers::CPdfreader;

// Fills a temporary folder with sample files, names it as Storage, then builds the browser, PDF,
// Flash and media viewers as children of one window. The loads start only after the window is
// shown, and the event loop runs until a timer quits it. Both good and bad samples are written on
// every run; the flag only picks which are opened.
int main(int argc, char** argv)
{
    // Qt reads these attributes while the application object is constructed, so they must be set
    // before it.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and both timers below then fire as soon as the
    // loop starts.
    const int nSeconds = argc > 1 ? atoi(argv[1]) : 20;
    const bool bBad = argc > 2 && QByteArray(argv[2]) == "bad";
    if (qEnvironmentVariableIsSet("FOLIVAR_BIN_DIR"))
        CFlash::SetRuntimeFolder(qEnvironmentVariable("FOLIVAR_BIN_DIR") + "/ruffle");

    // Declared before the window, so it is destroyed after the viewers that open its files.
    TempDir dir;
    viewers::SetStorageFolder(dir.qpath());
    dir.write("index.htm",
              "<html><head><meta charset='utf-8'><style>body{font-family:'Noto Sans CJK SC';"
              "background:#f4efe4;margin:20px}h1{color:#5e0e12}</style></head><body>"
              "<h1>Wendmark 办公指南</h1><p>欢迎使用阅览室电子读报系统。</p>"
              "<ul><li><a href='p2.htm'>第二页</a></li><li><a href='x.htm' target='_blank'>新窗口链接</a></li></ul>"
              "</body></html>");
    dir.write("movie.swf", demo::fixtures::SwfMovie().toStdString());
    demo::fixtures::WritePdf(dir.qpath("article.pdf"), QStringLiteral("Test"), 3, {});
    // The signature is right but no PDF objects follow, so the file gets past a look at its first
    // bytes.
    dir.write("corrupt.pdf", "%PDF-1.4\nnot really a PDF\n%%EOF\n");
    dir.write("garbage.swf", "this is not a Flash movie");

    QWidget window;
    window.setWindowTitle(QStringLiteral("Folivar viewers"));
    window.setGeometry(0, 0, 1600, 900);
    auto* browser = new CExplorer(&window);
    browser->setGeometry(10, 10, 780, 430);
    auto* back = new QPushButton(QStringLiteral("后退"), browser);
    auto* forward = new QPushButton(QStringLiteral("前进"), browser);
    auto* zoom = new QPushButton(QStringLiteral("100%"), browser);
    back->setGeometry(560, 370, 60, 45);
    forward->setGeometry(630, 370, 60, 45);
    zoom->setGeometry(20, 370, 60, 45);
    back->hide();
    forward->hide();
    auto* progress = new CDlgProgress(&window);
    // On the stack after the window, so it goes first, while the widgets it was given still exist.
    CBrowserEventSink sink(browser, back, forward, zoom, progress, [] { return true; });

    auto* pdf = new CPdfreader(&window);
    pdf->setGeometry(810, 10, 780, 430);
    auto* flash = new CFlash(&window);
    flash->Create(QStringLiteral("Flashplayer"), true, QRect(10, 460, 780, 430), &window, CFlash::IDC);
    auto* player = new CMediaplayer(&window);
    player->Create(QStringLiteral("Mediaplayer"), true, QRect(0, 0, 10, 10), &window, CMediaplayer::IDC);
    auto* label = new QLabel(QStringLiteral("媒体播放器 (空) — 进度窗口见中央"), &window);
    label->setGeometry(810, 460, 780, 40);
    window.show();

    // The missing page lies inside Storage, so it fails for being absent, not for being out of
    // bounds.
    browser->Navigate(dir.qpath(bBad ? "no/such/page.htm" : "index.htm"));
    std::thread([pdf, path = dir.qpath(bBad ? "corrupt.pdf" : "article.pdf")] { pdf->LoadFile(path); }).detach();
    flash->LoadMovie(0, dir.qpath(bBad ? "garbage.swf" : "movie.swf"));
    flash->Play();
    // Half the run time in milliseconds: with 20 seconds this fires at 10000 and the quit at
    // 20000.
    QTimer::singleShot(nSeconds * 500, [&] { sink.ProgressChange(30, 60); });
    QTimer::singleShot(nSeconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
