// Reading sync.conf: what is taken, and what is refused before it could
// reach rsync as an option, a shell word or a path outside the tree.
#include "sync/SyncConfig.h"

#include <gtest/gtest.h>

using contentsync::settings::SourceKind;

// Each row gives a source, whether it is accepted and, if so, its kind. For refused rows the kind
// column only shows which form the text imitates; it is not compared.
TEST(SyncConfig, SourcesByKind)
{
    const struct {
        const char* source;
        bool valid;
        SourceKind kind;
    } cases[] = {
        {"/mnt/content/folivar", true, SourceKind::Local},
        {"/mnt/阅览室 内容", true, SourceKind::Local},
        {"rsync://127.0.0.1:8873/folivar", true, SourceKind::Daemon},
        {"rsync://content.library.example/folivar/branch-2", true, SourceKind::Daemon},
        {"rsync://[::1]/folivar", true, SourceKind::Daemon},
        {"kiosk@content.library.example:/srv/folivar", true, SourceKind::Ssh},
        {"content:folivar", true, SourceKind::Ssh},
        // Taken as options, by a shell, or leaving the tree.
        {"-e touch /tmp/x", false, SourceKind::Local},
        {"--rsh=sh", false, SourceKind::Local},
        {"relative/folder", false, SourceKind::Local},
        {"/mnt/../etc", false, SourceKind::Local},
        {"/mnt/content\n--delete", false, SourceKind::Local},
        {"host:/srv/$(reboot)", false, SourceKind::Ssh},
        {"host:/srv/a;reboot", false, SourceKind::Ssh},
        {"host:/srv/`id`", false, SourceKind::Ssh},
        {"-oProxyCommand=x@host:/srv", false, SourceKind::Ssh},
        {"user@-host:/srv", false, SourceKind::Ssh},
        {"host::module", false, SourceKind::Ssh},
        {"host:/srv/with space", false, SourceKind::Ssh},
        {"rsync://host", false, SourceKind::Daemon},
        {"rsync://-host/module", false, SourceKind::Daemon},
        {"rsync://host/mod ule", false, SourceKind::Daemon},
        {"", false, SourceKind::Local},
    };
    for (const auto& c : cases) {
        SourceKind kind = SourceKind::Local;
        // Converted from UTF-8 explicitly, because one of the accepted paths has Chinese folder
        // names.
        const bool valid = contentsync::settings::ValidSource(QString::fromUtf8(c.source), kind);
        EXPECT_EQ(valid, c.valid) << c.source;
        // Both flags are needed: a good source that is wrongly refused is then reported once,
        // without a second failure about its kind.
        if (c.valid && valid) {
            EXPECT_EQ(kind, c.kind) << c.source;
        }
    }
}

TEST(SyncConfig, LocalPathsAndHostNames)
{
    // Accepted are plain relative paths, also with non-ASCII names. Refused are the empty text, an
    // absolute path, a \"..\" at any depth, an empty segment, and the characters * ? [ and
    // backslash, which have a special meaning in rsync patterns.
    for (const char* good : {"set.ini", "Paper/paper.ini", "本地/说明.txt"})
        EXPECT_TRUE(contentsync::settings::ValidLocalPath(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", "/etc/passwd", "../set.ini", "Paper/../../x", "a//b", "*.ini", "Pa?er", "[ab]", "a\\b"})
        EXPECT_FALSE(contentsync::settings::ValidLocalPath(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"reading-room-1", "kiosk.branch2", "K_3"})
        EXPECT_TRUE(contentsync::settings::ValidHostName(QString::fromUtf8(good))) << good;
    // A leading dash could be read as an option, and a slash or a leading dot could turn the name
    // into another path.
    for (const char* bad : {"", "-x", ".hidden", "../up", "a/b", "two words"})
        EXPECT_FALSE(contentsync::settings::ValidHostName(QString::fromUtf8(bad))) << bad;
}

// Parses a full file and then a minimal one, to tell the values taken from the text apart from
// those filled in.
TEST(SyncConfig, FileIsReadWithDefaults)
{
    contentsync::settings::SyncConfig config;
    QString error;
    ASSERT_TRUE(contentsync::settings::Parse(QStringLiteral("# comment\n"
                                                            "source = rsync://127.0.0.1:9/folivar/\n"
                                                            "local = Paper/paper.ini\n"
                                                            "local = set.ini\n"
                                                            "push_status = yes\n"
                                                            "host = room-1\n"
                                                            "bwlimit = 500\n"),
                                             config, error))
        << error.toStdString();
    // The trailing slash of the source is dropped, so the status target derived from it below has
    // a single slash before \"status\".
    EXPECT_EQ(config.source, QStringLiteral("rsync://127.0.0.1:9/folivar"));
    EXPECT_EQ(config.kind, SourceKind::Daemon);
    // set.ini comes first although the file names it second, and it appears once although it is
    // both built in and listed.
    EXPECT_EQ(config.localOnly, (QStringList{QStringLiteral("set.ini"), QStringLiteral("Paper/paper.ini")}));
    EXPECT_EQ(config.statusTarget, QStringLiteral("rsync://127.0.0.1:9/folivar/status"));
    EXPECT_EQ(config.host, QStringLiteral("room-1"));
    EXPECT_EQ(config.bwlimitKiB, 500);
    // The text has no timeout line, so this is the default.
    EXPECT_EQ(config.timeoutSeconds, 120);

    // The same config object is passed again on purpose: Parse must reset what the first file set,
    // or the old status target and Paper/paper.ini would still be there. This text also shows that
    // the spaces around \"=\" are optional.
    ASSERT_TRUE(contentsync::settings::Parse(QStringLiteral("source=/srv/c\n"), config, error));
    EXPECT_TRUE(config.statusTarget.isEmpty()) << "status is pushed only when asked";
    EXPECT_EQ(config.localOnly, QStringList{QStringLiteral("set.ini")}) << "set.ini is always local";
    // Without a host line some name is still filled in; its value is left open here.
    EXPECT_FALSE(config.host.isEmpty());
}

// One bad line refuses the whole file, even after a valid source. Unknown settings are errors too,
// so a misspelt name does not pass unnoticed.
TEST(SyncConfig, FaultyFilesAreRefusedWithTheLine)
{
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "no source"},
        {"local = set.ini\n", "no source"},
        {"source = /srv/c\nsource = ;reboot\n", "line 2"},
        {"source = /srv/c\ncolour = blue\n", "unknown setting colour"},
        {"source = /srv/c\njust words\n", "line 2"},
        {"source = /srv/c\nlocal = ../../etc/shadow\n", "line 2"},
        {"source = /srv/c\nbwlimit = -1\n", "bwlimit"},
        {"source = /srv/c\ntimeout = 1e9\n", "timeout"},
        {"source = /srv/c\nhost = a b\n", "host"},
        {"source = /srv/c\npush_status = --remove-source-files\n", "push_status"},
    };
    for (const auto& c : cases) {
        // A new config and error for each case, so a message left from the case before cannot
        // satisfy the check.
        contentsync::settings::SyncConfig config;
        QString error;
        EXPECT_FALSE(contentsync::settings::Parse(QString::fromUtf8(c.text), config, error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << c.text << " -> " << error.toStdString();
    }
}
