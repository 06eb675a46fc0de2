#include "platform/log/Log.h"

#include "platform/files/FileIo.h"

#include <QByteArray>
#include <mutex>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStart, "folivar.start", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTree, "folivar.tree", QtInfoMsg)
Q_LOGGING_CATEGORY(lcViewers, "folivar.viewers", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVideo, "folivar.video", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWall, "folivar.wall", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAdmin, "folivar.admin", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGuards, "folivar.guards", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "folivar.session", QtInfoMsg)

namespace platform::log {
namespace {

std::mutex g_writeLock;  // one record at a time on standard error

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray record = FormatRecord(type, context.category, message);
    std::lock_guard lock(g_writeLock);
    // Nowhere to write: the message is lost, the kiosk goes on.
    files::writeAll(STDERR_FILENO, record.constData(), size_t(record.size()));
}

}  // namespace

int Priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return 7;
    case QtInfoMsg: return 6;
    case QtWarningMsg: return 4;
    case QtCriticalMsg: return 3;
    case QtFatalMsg: return 2;
    }
    return 6;
}

QByteArray FormatRecord(QtMsgType type, const char* category, const QString& message)
{
    const QByteArray lead = '<' + QByteArray::number(Priority(type)) + '>'
                            + QByteArray(category && *category ? category : "default") + ": ";
    QByteArray out;
    // The journal keeps one entry per line: each line gets its own lead so
    // a continuation line keeps the level and the category.
    const QList<QByteArray> lines = message.toUtf8().split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty() && &line != &lines.front() && &line == &lines.back())
            break;  // a message ending in a newline does not add an empty line
        out += lead;
        out += line.endsWith('\r') ? line.chopped(1) : line;
        out += '\n';
    }
    return out;
}

void Install()
{
    QLoggingCategory::setFilterRules(QStringLiteral("js.*=false\njs=false"));
    qInstallMessageHandler(Handler);
}

}  // namespace platform::log
