#include "sync/SyncLog.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcSync, "folivar.sync")

namespace synclog {
namespace {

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

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // One record per line: a message holding line breaks (rsync's output)
    // becomes several lines of the same priority.
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray("default");
    for (const QString& line : message.split(u'\n', Qt::SkipEmptyParts)) {
        std::fprintf(stderr, "<%d>%s: %s\n", Priority(type), category.constData(), line.toUtf8().constData());
    }
    std::fflush(stderr);
}

}  // namespace

void Install()
{
    qInstallMessageHandler(Handler);
}

}  // namespace synclog
