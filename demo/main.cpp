// folivar-demo <program-folder>
// Writes the demo Storage tree and Password.dat into the program folder.
#include "demo/DemoContent.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    // Painting text into pictures and PDFs needs the font database of a GUI
    // application; the offscreen platform serves when no display is there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1].isEmpty()) {
        std::fprintf(stderr, "usage: folivar-demo <program-folder>\n");
        return 2;
    }

    QElapsedTimer timer;
    timer.start();
    const demo::Report report = demo::GenerateDemo(args[1]);
    const double seconds = timer.elapsed() / 1000.0;

    qint64 bytes = 0;
    QDirIterator it(args[1] + QStringLiteral("/Storage"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    std::printf("folivar-demo: %d files written in %.1f s; Storage holds %.1f MB\n", report.files, seconds,
                bytes / 1e6);
    std::printf(
        "folivar-demo: newspapers open offline (set.ini UNNET=1); the administrator PIN is the first line "
        "of Password.dat\n");
    for (const QString& f : report.failures)
        std::fprintf(stderr, "folivar-demo: could not write %s\n", qUtf8Printable(f));
    return report.ok ? 0 : 1;
}
