#include "platform/files/UserFolders.h"

#include <QDir>
#include <pwd.h>
#include <unistd.h>

namespace platform::files {

namespace {

QString UserName()
{
    // The account itself, not $USER, which a start script may not set.
    if (const passwd* entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

}  // namespace

QStringList RemovableMediaFolders()
{
    const QString user = UserName();
    if (user.isEmpty())
        return {};
    return {QStringLiteral("/media/") + user, QStringLiteral("/run/media/") + user};
}

QString HomeFolder()
{
    return QDir::homePath();
}

}  // namespace platform::files
