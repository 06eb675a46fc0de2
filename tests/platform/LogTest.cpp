// The log channel: the journal-friendly record format, the default filter,
// and the installed handler writing to standard error.
#include "common/TempDir.h"
#include "platform/log/Log.h"

#include <QLoggingCategory>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace lg = platform::log;

struct RecordCase {
    QtMsgType type;
    const char* category;
    const char* message;
    const char* expected;
};

class Records : public ::testing::TestWithParam<RecordCase> {};

TEST_P(Records, EveryLineCarriesPriorityAndCategory)
{
    const RecordCase& c = GetParam();
    EXPECT_EQ(lg::FormatRecord(c.type, c.category, QString::fromUtf8(c.message)).toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Records,
    ::testing::Values(RecordCase{QtDebugMsg, "folivar.tree", "filled", "<7>folivar.tree: filled\n"},
                      RecordCase{QtInfoMsg, "folivar.start", "online", "<6>folivar.start: online\n"},
                      RecordCase{QtWarningMsg, "folivar.wall", "software", "<4>folivar.wall: software\n"},
                      RecordCase{QtCriticalMsg, "folivar.wall", "no device", "<3>folivar.wall: no device\n"},
                      RecordCase{QtFatalMsg, "folivar.start", "gone", "<2>folivar.start: gone\n"},
                      // Continuation lines keep level and category, so the
                      // journal does not file them as plain notices.
                      RecordCase{QtWarningMsg, "folivar.admin", "a\nb\r\nc\n",
                                 "<4>folivar.admin: a\n<4>folivar.admin: b\n<4>folivar.admin: c\n"},
                      RecordCase{QtInfoMsg, nullptr, "plain", "<6>default: plain\n"},
                      RecordCase{QtInfoMsg, "folivar.tree", "", "<6>folivar.tree: \n"},
                      RecordCase{QtInfoMsg, "folivar.tree", "阅览室", "<6>folivar.tree: 阅览室\n"}));

// Standard error redirected to a file for the life of the object.
class CapturedStderr {
public:
    explicit CapturedStderr(const std::filesystem::path& file)
    {
        ::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStderr()
    {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

private:
    int m_saved = -1;
};

TEST(Log, InstalledHandlerWritesJournalLinesAndFiltersByDefault)
{
    TempDir dir;
    const auto file = dir / "stderr.txt";
    {
        CapturedStderr capture(file);
        lg::Install();
        qCInfo(lcStart) << "settings read";
        qCDebug(lcTree) << "chatter";  // below the default level
        qCWarning(lcWall).noquote() << "software rendering";
        qCCritical(lcAdmin) << "refused";
        // Page scripts' console messages carry page addresses.
        QLoggingCategory js("js");
        qCWarning(js) << "from http://paper.example/";
        qInstallMessageHandler(nullptr);
    }
    EXPECT_EQ(TempDir::read(file),
              "<6>folivar.start: settings read\n"
              "<4>folivar.wall: software rendering\n"
              "<3>folivar.admin: refused\n");
    for (const QLoggingCategory& c :
         {std::cref(lcStart()), std::cref(lcTree()), std::cref(lcViewers()), std::cref(lcVideo()), std::cref(lcWall()),
          std::cref(lcAdmin()), std::cref(lcGuards())}) {
        EXPECT_TRUE(QByteArray(c.categoryName()).startsWith("folivar."));
        EXPECT_TRUE(c.isInfoEnabled()) << c.categoryName();
        EXPECT_FALSE(c.isDebugEnabled()) << c.categoryName();
    }
}

}  // namespace
