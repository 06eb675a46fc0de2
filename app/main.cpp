#include "app/CFolivarApp.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Native child windows (video, picture wall) must not turn their
    // neighbours native; the web engine shares OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The web engine's sandbox cannot run as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The kiosk speaks Chinese, the web engine's own pages included.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Folivar"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(11);
    app.setFont(font);

    CFolivarApp theApp;
    return theApp.InitInstance() ? 0 : 0;
}
