// folivar-sync: takes the station's content from the central source into a
// new generation and switches the kiosk to it in one step.
//
//   folivar-sync [--config FILE] [--state DIR]          sync once
//   folivar-sync [--config FILE] [--state DIR] --rollback
//
// FILE defaults to $FOLIVAR_SYNC_CONF or /etc/folivar/sync.conf, DIR to
// $FOLIVAR_STATE_DIR or /var/lib/folivar.
#include "sync/SyncConfig.h"
#include "sync/SyncLog.h"
#include "sync/SyncRun.h"

#include "platform/files/Paths.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const char kUsage[] =
    "usage: folivar-sync [--config FILE] [--state DIR] [--rollback]\n"
    "  --config FILE  settings (default $FOLIVAR_SYNC_CONF or /etc/folivar/sync.conf)\n"
    "  --state DIR    the station's content folder (default $FOLIVAR_STATE_DIR or /var/lib/folivar)\n"
    "  --rollback     show the previous generation again\n";

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    contentsync::logging::Install();

    QString config = contentsync::settings::DefaultConfigPath();
    QString state = qEnvironmentVariable("FOLIVAR_STATE_DIR", QStringLiteral("/var/lib/folivar"));
    bool rollback = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--config" && i + 1 < args.size()) {
            config = args[++i];
        } else if (args[i] == u"--state" && i + 1 < args.size()) {
            state = args[++i];
        } else if (args[i] == u"--rollback") {
            rollback = true;
        } else if (args[i] == u"--version") {
            std::printf("folivar-sync %s\n", FOLIVAR_VERSION);
            return 0;
        } else {
            std::fputs(kUsage, args[i] == u"--help" ? stdout : stderr);
            return args[i] == u"--help" ? 0 : 2;
        }
    }

    contentsync::run::Options options;
    options.state = platform::files::toPath(state);
    QString error;
    if (!contentsync::settings::Load(config, options.config, error)) {
        if (!rollback) {
            qCCritical(lcSync).noquote() << "sync not configured:" << error;
            return 2;
        }
        // Going back needs no source; set.ini stays local all the same.
        options.config.localOnly = {QStringLiteral("set.ini")};
    }
    return rollback ? contentsync::run::Rollback(options) : contentsync::run::Sync(options);
}
