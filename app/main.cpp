#include "app/CFolivarApp.h"
#include "platform/log/Log.h"
#include "platform/memory/Heap.h"
#include "viewers/WebComposition.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// "--allow-root" anywhere among the arguments.
bool AllowRootGiven(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--allow-root") == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any other thread exists: the allocator's settings are global.
    platform::memory::KeepLargeBlocksOffHeap();
    platform::log::Install();
    const bool bRoot = ::geteuid() == 0;
    if (bRoot && !AllowRootGiven(argc, argv)) {
        // Visitors touch the web engine; as root it would run without its
        // sandbox and every page would have the whole machine.
        std::fputs(
            "folivar: refusing to run as root: the web engine's sandbox cannot work for root.\n"
            "folivar: run it as an ordinary user (the package's \"folivar\"), or pass --allow-root\n"
            "folivar: for a demonstration or test machine.\n",
            stderr);
        return 1;
    }

    // Native child windows (video, picture wall) must not turn their
    // neighbours native; the web engine shares OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The web engine's sandbox cannot run as root; for any other user it
    // stays on.
    if (bRoot && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The kiosk speaks Chinese, the web engine's own pages included.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Folivar"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(11);
    application.setFont(font);

    const bool bSandboxOff = qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0;
    qCInfo(lcStart).noquote() << QStringLiteral("starting as uid %1%2; web engine sandbox %3")
                                     .arg(::geteuid())
                                     .arg(bRoot ? QStringLiteral(" (root, --allow-root)") : QString())
                                     .arg(bSandboxOff ? QStringLiteral("off") : QStringLiteral("on"));
    if (!bRoot && bSandboxOff)
        qCWarning(lcStart) << "QTWEBENGINE_DISABLE_SANDBOX is set in the environment: pages run unsandboxed";
    viewers::ChooseWebComposition();

    app::CFolivarApp theApp;
    // A dialog program: InitInstance runs the main window to its end and
    // returns false to say there is no message loop left to run.
    theApp.InitInstance();
    return 0;
}
