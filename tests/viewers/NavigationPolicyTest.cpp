// What a kiosk page may reach: addresses and files against a real folder
// tree with links, as the web views' one rule decides them.

#include "common/TempDir.h"
#include "viewers/NavigationPolicy.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using viewers::Confinement;
using viewers::Frame;
using viewers::MayReach;

// A program folder whose Storage is a link to the real content folder, as
// in an installation: the content, a sibling folder whose name starts like
// Storage's, the password file next to Storage, links pointing in and out.
class Policy : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir.write("content/Paper/a.htm", "<p>a</p>");
        m_dir.write("content/Paper/site/sub/page.htm", "<p>deep</p>");
        m_dir.write("content/Paper/site/sub/other.htm", "<p>no index page here</p>");
        m_dir.write("content/Flash/anim.swf", "FWS");
        m_dir.write("program/Password.dat", "2468\n");
        m_dir.write("program/ruffle/ruffle.js", "//");
        m_dir.write("program/Storage2/x.htm", "<p>x</p>");
        m_dir.write("outside/secret.htm", "<p>secret</p>");
        std::filesystem::create_directory_symlink(m_dir / "content", m_dir / "program/Storage");
        std::filesystem::create_symlink("../../program/Password.dat", m_dir / "content/Paper/escape.htm");
        std::filesystem::create_symlink("a.htm", m_dir / "content/Paper/inner.htm");
        std::filesystem::create_directory_symlink(m_dir / "outside", m_dir / "content/Paper/out");
        ::mkfifo((m_dir / "content/Paper/pipe.htm").c_str(), 0600);
        m_browser = Confinement{m_dir.qpath("program/Storage"), QString(), true};
        m_player = Confinement{m_dir.qpath("program/Storage"), m_dir.qpath("program/ruffle"), false};
    }

    // A file: URL for a path under the program folder, spelt as given (so
    // dot segments and escapes reach the rule as a page would write them).
    QUrl Local(const QString& strRest) const
    {
        return QUrl(QStringLiteral("file://") + m_dir.qpath("program") + strRest, QUrl::TolerantMode);
    }

    TempDir m_dir;
    Confinement m_browser;
    Confinement m_player;
};

}  // namespace

TEST_F(Policy, LocalFilesOnlyInsideStorage)
{
    const struct {
        const char* rest;  // after the program folder
        bool bAllowed;
    } cases[] = {
        {"/Storage/Paper/a.htm", true},
        {"/Storage/Paper/./site/../a.htm", true},
        {"/Storage/Paper/inner.htm", true},  // a link that stays inside
        {"/Storage/Paper/not-there.htm", true},  // the engine shows "not found"
        {"/Storage/Paper/a.htm?page=2#top", true},
        {"/Storage/Flash/anim.swf", true},
        {"/Storage/Paper/site/sub/", false},  // a folder would be listed
        {"/Storage/Paper/site/sub", false},
        {"/Storage", false},
        {"/Storage/", false},
        {"/Storage/.", false},
        {"/Password.dat", false},
        {"/Storage/../Password.dat", false},
        {"/Storage/Paper/../../Password.dat", false},
        {"/Storage/Paper/%2e%2e/%2E%2e/Password.dat", false},
        {"/Storage/Paper/.%2E/..%2fPassword.dat", false},
        {"/Storage/Paper/not-there/../../../Password.dat", false},
        {"/Storage/Paper/escape.htm", false},  // a link pointing out
        {"/Storage/Paper/out/secret.htm", false},  // a folder link pointing out
        {"/Storage/Paper/out/", false},
        {"/Storage/Paper/pipe.htm", false},  // not a regular file
        {"/Storage/Paper/a.htm%00.png", false},
        {"/Storage/Paper/x%5C..%5C..%5C..%5CPassword.dat", false},
        {"/Storage2/x.htm", false},  // a sibling, not inside
        {"/ruffle/ruffle.js", false},  // the player's files, for the player only
        {"/", false},
    };
    for (const auto& c : cases) {
        const QUrl url = Local(QString::fromUtf8(c.rest));
        SCOPED_TRACE(url.toString().toStdString());
        for (Frame frame : {Frame::Main, Frame::Sub, Frame::Resource})
            EXPECT_EQ(MayReach(url, frame, m_browser), c.bAllowed) << int(frame);
    }
    // Files outside, spelt in other ways.
    for (const QString& strUrl :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("file:///"), QStringLiteral("file:"),
          QStringLiteral("file://otherhost") + m_dir.qpath("program/Storage/Paper/a.htm")}) {
        SCOPED_TRACE(strUrl.toStdString());
        EXPECT_FALSE(MayReach(QUrl(strUrl), Frame::Main, m_browser));
        EXPECT_FALSE(MayReach(QUrl(strUrl), Frame::Resource, m_browser));
    }
    EXPECT_TRUE(MayReach(QUrl(QStringLiteral("file://localhost") + m_dir.qpath("program/Storage/Paper/a.htm")),
                         Frame::Main, m_browser));
}

TEST_F(Policy, ThePlayerReachesItsOwnFilesAndNoWeb)
{
    const struct {
        QUrl url;
        Frame frame;
        bool bBrowser, bPlayer;
    } cases[] = {
        {Local("/ruffle/ruffle.js"), Frame::Resource, false, true},
        {Local("/ruffle/../Password.dat"), Frame::Resource, false, false},
        {Local("/Storage/Flash/anim.swf"), Frame::Resource, true, true},
        {QUrl("http://news.example/"), Frame::Main, true, false},
        {QUrl("https://news.example/a.js"), Frame::Resource, true, false},
        {QUrl("wss://news.example/live"), Frame::Resource, true, false},
        {QUrl("ws://news.example/live"), Frame::Main, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(MayReach(c.url, c.frame, m_browser), c.bBrowser);
        EXPECT_EQ(MayReach(c.url, c.frame, m_player), c.bPlayer);
    }
}

TEST_F(Policy, OtherSchemesOnlyWhereAPageNeedsThem)
{
    const struct {
        const char* url;
        bool bMain, bSub, bResource;
    } cases[] = {
        {"about:blank", true, true, true},
        {"about:srcdoc", false, true, true},
        {"about:version", false, false, false},
        {"data:text/html,<p>hi</p>", false, true, true},
        {"data:image/png;base64,iVBORw0KGgo=", false, true, true},
        {"blob:file:///8c6f-4b1d", false, true, true},
        {"mailto:desk@library.example", false, false, false},
        {"tel:+861012345678", false, false, false},
        {"ssh://root@127.0.0.1", false, false, false},
        {"ftp://files.example/", false, false, false},
        {"view-source:file:///etc/passwd", false, false, false},
        {"chrome://settings", false, false, false},
        {"chrome://resources/css/text_defaults_md.css", false, false, true},
        {"javascript:alert(1)", false, false, false},
        {"chrome-extension://mhjfbmdgcfjbbpaeojofohoefgiehjai/index.html", true, true, true},
        {"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/index.html", false, false, false},
        {"folivar-unknown:anything", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(MayReach(url, Frame::Main, m_browser), c.bMain);
        EXPECT_EQ(MayReach(url, Frame::Sub, m_browser), c.bSub);
        EXPECT_EQ(MayReach(url, Frame::Resource, m_browser), c.bResource);
    }
}

TEST_F(Policy, AMissingStorageReachesNoFile)
{
    const Confinement rules{m_dir.qpath("program/NoStorage"), QString(), true};
    EXPECT_FALSE(MayReach(Local("/NoStorage/a.htm"), Frame::Main, rules));
    EXPECT_FALSE(MayReach(Local("/Storage/Paper/a.htm"), Frame::Main, rules));
    EXPECT_TRUE(MayReach(QUrl("https://news.example/"), Frame::Main, rules));
}
