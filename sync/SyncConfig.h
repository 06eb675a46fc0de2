#pragma once

#include <QString>
#include <QStringList>

// The station's content sync settings, read from sync.conf: where the
// content comes from, what stays local, and where the status goes. Every
// value is checked here, so nothing read from the file can turn into an
// option, a shell word or a path outside the content tree further on.
namespace contentsync::settings {

enum class SourceKind { Local, Daemon, Ssh };

struct SyncConfig {
    QString source;  // as written, without trailing slashes
    SourceKind kind = SourceKind::Local;
    QStringList localOnly;  // paths under Storage never taken from the source; set.ini always
    QString statusTarget;  // folder the status file is pushed to; empty: not pushed
    QString host;  // the station's name in status file names
    int bwlimitKiB = 0;  // 0: no limit
    int timeoutSeconds = 120;
};

// The configuration file: $FOLIVAR_SYNC_CONF, else /etc/folivar/sync.conf.
QString DefaultConfigPath();

// Reads and checks `path`. On a fault returns false and says why in `error`
// (with the line number), leaving `out` unspecified.
bool Load(const QString& path, SyncConfig& out, QString& error);

// Parses the text of a configuration file; the same checks as Load.
bool Parse(const QString& text, SyncConfig& out, QString& error);

// True when the station takes its content from a central source: the
// configuration file exists and names a valid source.
bool SyncConfigured(const QString& path = DefaultConfigPath());

// Checks of single values, shared with the tests.
bool ValidSource(const QString& source, SourceKind& kind);
bool ValidLocalPath(const QString& path);
bool ValidHostName(const QString& host);

}  // namespace contentsync::settings
