// Visitor cycles on the real main window: each visitor opens an online
// newspaper that sets a session cookie, a remember-me cookie and all three
// web storages, then leaves; the return to the start follows. Prints the
// memory of the kiosk's whole process tree (the program and the web
// engine's helpers) as the cycles go on, the helpers left at the end, and
// how long the return takes from the question's end to the home page
// painted.
//
//   bench_visitor [--cycles n]          (500 unless given)
//
// Needs a display (Xvfb) or QT_QPA_PLATFORM=offscreen; as root also
// QTWEBENGINE_DISABLE_SANDBOX=1. `make bench-visitor` runs it under Xvfb.

#include "common/EventWait.h"
#include "common/TempDir.h"
#include "library/Catalogue.h"
#include "library/KioskSettings.h"
#include "platform/files/Paths.h"
#include "platform/memory/Heap.h"
#include "shell/CFolivarDlg.h"
#include "viewers/CExplorer.h"
#include "viewers/NavigationPolicy.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using library::CKioskSettings;

using shell::CFolivarDlg;

namespace {

using eventwait::Pump;
using eventwait::Until;

// A newspaper that hands every visitor a login and fills every storage;
// its page's title says when all is stored.
class Newspaper {
public:
    Newspaper()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->peek(1 << 16).contains("\r\n\r\n"))
                        return;
                    s->readAll();
                    const QByteArray body =
                        "<html><body><h1>日报</h1><p>" + QByteArray(2000, 'x')
                        + "</p><script>"
                          "localStorage.setItem('who', 'x'.repeat(10000));"
                          "sessionStorage.setItem('who', 'x'.repeat(10000));"
                          "const o = indexedDB.open('reader', 1);"
                          "o.onupgradeneeded = () => o.result.createObjectStore('s');"
                          "o.onsuccess = () => { const t = o.result.transaction('s', 'readwrite');"
                          "  t.objectStore('s').put('x'.repeat(10000), 'who');"
                          "  t.oncomplete = () => document.title = 'stored'; };"
                          "</script></body></html>";
                    s->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                        "Set-Cookie: sid=S; Path=/\r\nSet-Cookie: remember=R; Max-Age=86400; Path=/\r\n"
                        "Cache-Control: private, max-age=3600\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// The processes of the tree under `root`, the root included.
std::vector<int> ProcessTree(int root)
{
    std::map<int, std::vector<int>> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2)
            children[ppid].push_back(pid);
    }
    std::vector<int> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (int child : children[tree[i]])
            tree.push_back(child);
    return tree;
}

// Resident memory of a process in KiB (0 when it is gone).
long RssKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

long TreeRssKiB()
{
    long sum = 0;
    for (int pid : ProcessTree(getpid()))
        sum += RssKiB(pid);
    return sum;
}

int Helpers()
{
    return int(ProcessTree(getpid()).size()) - 1;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // As the kiosk's own main() does, before any other thread starts.
    platform::memory::KeepLargeBlocksOffHeap();
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int cycles = 500;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--cycles")); at >= 0 && at + 1 < args.size())
        cycles = std::max(60, args[at + 1].toInt());

    Newspaper paper;
    TempDir dir("folivar-visitor-bench");
    const auto write = [&](const char* rel, const QByteArray& text) {
        const QString path = dir.qpath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    // The home page says when it is on the screen: two animation frames
    // after it ran, its first paint has been handed to the window.
    write("Storage/Paper/Wendmark办公指南/index.htm",
          "<html><body><h1>主页</h1><script>requestAnimationFrame(() => requestAnimationFrame(() =>"
          " document.title = 'painted'));</script></body></html>");
    write("Storage/Paper/paper.ini", "[NewsPapers]\n日报=" + paper.Url().toUtf8() + "\n");
    write("Storage/set.ini", "[UNNET]\nUNNET=1\n[Idle]\nMinutes=0\n");
    catalogue::SetContentRoot(dir.qpath());

    CKioskSettings settings;
    CFolivarDlg dlg(nullptr, &settings);
    dlg.OnInitDialog();
    dlg.setGeometry(0, 0, 1920, 1080);
    dlg.show();
    Pump(3000);
    // The helpers of a kiosk at rest: the web engine's own and one renderer
    // per page shown.
    const int helpersAtRest = Helpers();

    std::vector<double> returns;
    long rssAt50 = 0;
    long rssMax = 0;
    int helpersAt50 = 0;
    int failures = 0;
    std::printf("cycle  tree RSS MiB  kiosk MiB  helpers  windows  return ms\n");
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        QWebEnginePage* page = dlg.Browser()->view()->page();
        dlg.BrowserNavigate(paper.Url());
        if (!Until([&] { return page->title() == QLatin1String("stored"); }, 15000))
            ++failures;
        // The question's end: the return runs, and the clock stops when the
        // home page of the new session reports its paint.
        QElapsedTimer t;
        t.start();
        dlg.ReturnToStart();
        QWebEnginePage* fresh = dlg.Browser()->view()->page();
        if (!Until([&] { return fresh->title() == QLatin1String("painted"); }, 15000))
            ++failures;
        returns.push_back(t.nsecsElapsed() / 1e6);
        Pump(50);
        if (cycle == 50 || cycle % 50 == 0) {
            // The last visitor's page is deleted a second after the return,
            // and its helper takes a moment to exit: measured once it has.
            Pump(1200);
            Until([&] { return Helpers() <= helpersAtRest; }, 10000);
            const long rss = TreeRssKiB();
            const int helpers = Helpers();
            if (cycle == 50) {
                rssAt50 = rss;
                helpersAt50 = helpers;
            }
            rssMax = std::max(rssMax, cycle >= 50 ? rss : 0L);
            // Top-level widgets, shown or not: what the web engine leaves
            // behind of a session shows up here first.
            const auto windows = QApplication::topLevelWidgets().size();
            std::printf("%5d  %11.1f  %9.1f  %7d  %7lld  %9.1f\n", cycle, rss / 1024.0, RssKiB(getpid()) / 1024.0,
                        helpers, static_cast<long long>(windows), returns.back());
            std::fflush(stdout);
        }
    }
    Pump(1200);
    Until([&] { return Helpers() <= helpersAtRest; }, 10000);
    const long rssEnd = TreeRssKiB();
    const int helpersEnd = Helpers();
    std::vector<double> sorted = returns;
    std::sort(sorted.begin(), sorted.end());
    std::printf("\ncycles: %d, failed waits: %d\n", cycles, failures);
    std::printf(
        "tree RSS after 50 cycles: %.1f MiB, highest after: %.1f MiB (%+.1f %%), at the end: %.1f MiB "
        "(%+.1f %%)\n",
        rssAt50 / 1024.0, rssMax / 1024.0, 100.0 * (rssMax - rssAt50) / rssAt50, rssEnd / 1024.0,
        100.0 * (rssEnd - rssAt50) / rssAt50);
    std::printf("web helper processes at rest: %d, after 50 cycles: %d, at the end: %d\n", helpersAtRest, helpersAt50,
                helpersEnd);
    std::printf(
        "return (question's end to home page painted): median %.0f ms, 90th percentile %.0f ms, worst %.0f "
        "ms\n",
        Median(returns), sorted[sorted.size() * 9 / 10], sorted.back());
    catalogue::SetContentRoot({});
    return failures == 0 ? 0 : 1;
}
