// The content sync end to end on one machine: a real rsync daemon on
// 127.0.0.1 as the central source, stations in temporary folders, the real
// folivar-sync program, and the kiosk's own tree as the reader.
#include "SyncFixtures.h"
#include "common/EventWait.h"

#include "library/CFileTreeCtrl.h"
#include "library/Catalogue.h"
#include "platform/files/Paths.h"
#include "reading/ReadingDatabase.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

using library::CFileTreeCtrl;

using namespace syncfixture;

namespace {

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_daemon = std::make_unique<RsyncDaemon>(m_dir / "central", m_dir / "daemon");
        ASSERT_TRUE(m_daemon->running()) << "the rsync daemon did not start";
        MakeContent(source());
    }

    fs::path source() const { return m_daemon->root(); }

    TempDir m_dir;
    std::unique_ptr<RsyncDaemon> m_daemon;
};

// Whether a process runs (a zombie waiting for its parent does not).
bool Alive(pid_t pid)
{
    const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

ino_t Inode(const fs::path& file)
{
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_ino;
}

TEST_F(SyncTest, TwoStationsFollowEveryKindOfChangeAndKeepTheirSettings)
{
    // A set.ini at the source must never reach a station.
    Write(source() / "set.ini", "[UNNET]\nUNNET=0\n");
    Station a(m_dir / "a", "room-a"), b(m_dir / "b", "room-b");
    a.Configure(m_daemon->url());
    b.Configure(m_daemon->url(), "local = Paper/paper.ini\n");

    ASSERT_EQ(a.Sync(), 0) << a.log();
    ASSERT_EQ(b.Sync(), 0) << b.log();
    EXPECT_EQ(Listing(a.storage()), Listing(source()));
    auto firstB = Listing(source());
    firstB.erase("Paper/paper.ini");
    EXPECT_EQ(Listing(b.storage()), firstB) << "a local-only path is never taken from the source";
    EXPECT_FALSE(fs::exists(a.storage() / "set.ini"));
    EXPECT_EQ(a.Shown(), "gen/1");

    // The stations' own settings, written as the console writes them.
    Write(a.storage() / "set.ini", "[UNNET]\nUNNET=1\n[USB]\nUSB=1\n");
    Write(b.storage() / "set.ini", "[AutoRun]\nAutoRun=1\n");
    Write(b.storage() / "Paper/paper.ini", "[NewsPapers]\nLocal=\\Storage\\Paper\\Local\\index.htm\n");
    const ino_t unchangedBefore = Inode(a.storage() / "Flash/clock.swf");
    // What each kiosk recorded of its video path; b's file is not one.
    Write(a.state() / "video-path", "va+xvideo\n");
    Write(b.state() / "video-path", "{\"generation\": 99}\n");

    // Added, replaced in place, removed, and a folder renamed.
    Write(source() / "Article/new.pdf", "%PDF new");
    Write(source() / "Article/guide.PDF", "%PDF guide, second edition");
    fs::remove(source() / "Vedio/intro.avi");
    Write(source() / "Vedio/outro.wmv", "ASF outro");
    fs::rename(source() / "Picture/Harbour", source() / "Picture/Old Harbour");

    ASSERT_EQ(a.Sync(), 0) << a.log();
    ASSERT_EQ(b.Sync(), 0) << b.log();
    EXPECT_EQ(a.Shown(), "gen/2");
    EXPECT_EQ(Listing(a.storage()), Listing(source()));
    auto expectedB = Listing(source());
    expectedB["Paper/paper.ini"] = "[NewsPapers]\nLocal=\\Storage\\Paper\\Local\\index.htm\n";
    EXPECT_EQ(Listing(b.storage()), expectedB) << "a local-only file is kept, the rest follows the source";
    EXPECT_EQ(Read(a.storage() / "set.ini"), "[UNNET]\nUNNET=1\n[USB]\nUSB=1\n");
    EXPECT_EQ(Read(b.storage() / "set.ini"), "[AutoRun]\nAutoRun=1\n");
    // The old generation is whole and untouched; unchanged files are shared.
    EXPECT_EQ(Read(a.state() / "Previous/Article/guide.PDF"), "%PDF guide");
    EXPECT_EQ(Inode(a.storage() / "Flash/clock.swf"), unchangedBefore);

    // Status: locally and in the central status folder, one per station.
    for (Station* s : {&a, &b}) {
        const QJsonObject status = s->Status();
        EXPECT_EQ(status.value(u"generation").toInteger(), 2);
        EXPECT_FALSE(status.value(u"last_success").toString().isEmpty());
        EXPECT_FALSE(status.value(u"version").toString().isEmpty());
    }
    EXPECT_EQ(a.Status().value(u"video_decode_path").toString(), u"va+xvideo");
    EXPECT_FALSE(b.Status().contains(u"video_decode_path")) << "only a video path is reported as one";
    // new.pdf, guide.PDF, outro.wmv, and the two pictures under their new folder name.
    EXPECT_EQ(a.Status().value(u"files_changed").toInteger(), 5);
    for (const char* host : {"room-a", "room-b"}) {
        const auto pushed = QJsonDocument::fromJson(
                                QByteArray::fromStdString(Read(source() / "status" / (std::string(host) + ".json"))))
                                .object();
        EXPECT_EQ(pushed.value(u"host").toString().toStdString(), host);
        EXPECT_EQ(pushed.value(u"generation").toInteger(), 2);
    }

    // Nothing changed: the station keeps its generation, and so a rollback
    // target that differs, but still reports the run.
    const QString success = a.Status().value(u"last_success").toString();
    // The report is to the second: the next run starts in a later one.
    const QDateTime reported = QDateTime::fromString(success, Qt::ISODate);
    ASSERT_TRUE(reported.isValid()) << success.toStdString();
    ASSERT_TRUE(eventwait::Poll([&] { return QDateTime::currentDateTimeUtc() >= reported.addSecs(1); }, 5000));
    ASSERT_EQ(a.Sync(), 0) << a.log();
    EXPECT_EQ(a.Shown(), "gen/2");
    EXPECT_EQ(fs::read_symlink(a.state() / "Previous"), "gen/1");
    EXPECT_NE(a.Status().value(u"last_success").toString(), success);
    EXPECT_EQ(a.Status().value(u"files_changed").toInteger(), 0);

    // A third generation leaves only the shown and the previous one, and the
    // status folder at the source never travels to the stations.
    Write(source() / "Flash/second.swf", "FWS second");
    ASSERT_EQ(a.Sync(), 0) << a.log();
    EXPECT_FALSE(fs::exists(a.state() / "gen/1"));
    EXPECT_TRUE(fs::exists(a.state() / "gen/2"));
    EXPECT_FALSE(fs::exists(a.storage() / "status"));

    // Rolling back shows the previous tree, with the station's settings.
    Write(a.storage() / "set.ini", "[UNNET]\nUNNET=0\n");
    ASSERT_EQ(a.Sync({QStringLiteral("--rollback")}), 0) << a.log();
    EXPECT_EQ(a.Shown(), "gen/2");
    EXPECT_EQ(Read(a.storage() / "set.ini"), "[UNNET]\nUNNET=0\n");
    EXPECT_EQ(a.Status().value(u"generation").toInteger(), 2);
}

// The kiosk's own tree lists the articles over and over while syncs switch
// between two different trees: every listing is one whole generation.
TEST_F(SyncTest, TheKioskTreeSeesOnlyWholeGenerations)
{
    // Fills the source's articles; the listing the tree should show of them.
    auto makeTree = [this](const std::string& folder, int files) {
        fs::remove_all(source() / "Article");
        QStringList names;
        for (int f = 0; f < files; ++f) {
            const std::string rel = "Article/" + folder + std::to_string(f % 40) + "/" + std::to_string(f) + ".pdf";
            Write(source() / rel, "%PDF");
            names << QString::fromStdString(rel);
        }
        names.sort();
        return names;
    };
    const QStringList treeA = makeTree("A", 800);
    Station station(m_dir / "s", "reader");
    station.Configure(m_daemon->url());
    ASSERT_EQ(station.Sync(), 0) << station.log();

    // The kiosk's program folder, whose Storage leads to the station's.
    const fs::path program = m_dir / "program";
    fs::create_directories(program);
    fs::create_symlink(station.storage(), program / "Storage");
    catalogue::SetContentRoot(QString::fromStdString(program.string()));
    CFileTreeCtrl tree;
    tree.InitTree();

    // One category open: the items as the tree hands them out.
    auto listing = [&tree] {
        tree.FillCategory(catalogue::kArticle, {QStringLiteral("pdf")});
        QStringList names;
        for (const QString& file : tree.Content().Files())
            names << tree.GetItemPath(CAT_ARTICLE, tree.ItemOfFile(file)).mid(QStringLiteral("./Storage/").size());
        names.sort();
        return names;
    };
    ASSERT_EQ(listing(), treeA);

    const QStringList treeB = makeTree("B", 900);
    int listings = 0;
    for (int round = 0; round < 3; ++round) {
        const QStringList& from = round % 2 == 0 ? treeA : treeB;
        const QStringList& to = round % 2 == 0 ? treeB : treeA;
        if (round > 0)
            makeTree(round % 2 == 0 ? "B" : "A", round % 2 == 0 ? 900 : 800);
        QProcess sync;
        station.Start(sync);
        while (!sync.waitForFinished(0) && sync.state() != QProcess::NotRunning) {
            const QStringList names = listing();
            ++listings;
            ASSERT_TRUE(names == from || names == to) << "a listing of " << names.size() << " items";
        }
        ASSERT_EQ(sync.exitCode(), 0) << sync.readAllStandardError().toStdString();
        ASSERT_EQ(listing(), to);
    }
    catalogue::SetContentRoot({});
    EXPECT_GT(listings, 3);
}

// Faults in the middle of a transfer: the shown tree stays whole, and the
// next run cleans up and succeeds.
TEST_F(SyncTest, InterruptedTransfersLeaveTheShownTreeIntact)
{
    enum class Fault { KillRsync, KillSyncAndRsync, CutNetwork };
    const struct {
        Fault fault;
        const char* name;
    } cases[] = {
        {Fault::KillRsync, "rsync killed"},
        {Fault::KillSyncAndRsync, "folivar-sync killed"},
        {Fault::CutNetwork, "network gone"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        Station station(m_dir / ("f" + std::to_string(round)), "faulty");
        station.Configure(m_daemon->url());
        fs::remove(source() / "Vedio/big.avi");
        ASSERT_EQ(station.Sync(), 0) << station.log();
        const std::string shown = station.Shown();
        const auto before = Listing(station.storage());

        // A large file at a limited rate, so the fault lands mid-transfer.
        Write(source() / "Vedio/big.avi", Noise(24 << 20, round));
        station.Configure(m_daemon->url(), "bwlimit = 4000\n");
        QProcess sync;
        station.Start(sync);
        const pid_t syncPid = static_cast<pid_t>(sync.processId());
        const fs::path temp = station.state() / "gen/.tmp-2";
        ASSERT_TRUE(eventwait::Poll(
            [&] {
                std::error_code ec;
                for (const auto& e : fs::directory_iterator(temp, ec)) {
                    if (e.file_size(ec) > (1 << 20))
                        return true;
                }
                return false;
            },
            60'000, 20))
            << "the transfer did not start";

        const auto rsyncs = ChildrenOf(syncPid);
        ASSERT_FALSE(rsyncs.empty());
        switch (c.fault) {
        case Fault::KillRsync: ::kill(rsyncs.front(), SIGKILL); break;
        case Fault::KillSyncAndRsync: ::kill(syncPid, SIGKILL); break;
        case Fault::CutNetwork: m_daemon->CutConnections(); break;
        }
        ASSERT_TRUE(sync.waitForFinished(60'000));
        EXPECT_TRUE(sync.exitStatus() == QProcess::CrashExit || sync.exitCode() == 1);
        const std::string log = sync.readAllStandardError().toStdString();

        EXPECT_EQ(station.Shown(), shown);
        EXPECT_EQ(Listing(station.storage()), before);
        if (c.fault == Fault::KillSyncAndRsync) {
            // Nobody was left to clean up: the next run does it.
            EXPECT_FALSE(station.PartialWork().empty());
            ASSERT_TRUE(eventwait::Poll([&] { return !Alive(rsyncs.front()); }, 10'000, 20))
                << "rsync outlived the program that started it";
        } else {
            EXPECT_TRUE(station.PartialWork().empty());
            EXPECT_NE(log.find("<3>folivar.sync: sync failed"), std::string::npos) << log;
            EXPECT_FALSE(station.Status().value(u"last_failure_reason").toString().isEmpty());
        }

        station.Configure(m_daemon->url());
        ASSERT_EQ(station.Sync(), 0) << station.log();
        EXPECT_TRUE(station.PartialWork().empty());
        EXPECT_EQ(Listing(station.storage()), Listing(source()));
        EXPECT_EQ(fs::file_size(station.storage() / "Vedio/big.avi"), size_t(24 << 20));
    }
}

// A mounted size-limited file system for the station's state folder.
class SmallDisk {
public:
    SmallDisk(const fs::path& at, int megabytes) : m_at(at)
    {
        fs::create_directories(at);
        const std::string options = "size=" + std::to_string(megabytes) + "m";
        m_bMounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_bMounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_bMounted; }

private:
    fs::path m_at;
    bool m_bMounted = false;
};

TEST_F(SyncTest, AFullDiskLeavesTheShownTreeIntact)
{
    SmallDisk disk(m_dir / "small", 6);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    Station station(m_dir / "small", "full");
    station.Configure(m_daemon->url());
    ASSERT_EQ(station.Sync(), 0) << station.log();
    const auto before = Listing(station.storage());

    Write(source() / "Vedio/huge.avi", Noise(8 << 20, 7));
    EXPECT_EQ(station.Sync(), 1);
    EXPECT_EQ(station.Shown(), "gen/1");
    EXPECT_EQ(Listing(station.storage()), before);
    EXPECT_TRUE(station.PartialWork().empty()) << "the failed generation is removed at once";
    EXPECT_TRUE(station.Status().value(u"last_failure_reason").toString().contains(u"rsync failed"));

    fs::remove(source() / "Vedio/huge.avi");
    Write(source() / "Vedio/small.avi", "RIFF small");
    ASSERT_EQ(station.Sync(), 0) << station.log();
    EXPECT_EQ(Listing(station.storage()), Listing(source()));
}

// A source with nothing to show would wipe the station: it is refused.
TEST_F(SyncTest, EmptyOrMissingSourcesAreRefused)
{
    Station station(m_dir / "s", "careful");
    station.Configure(m_daemon->url());
    ASSERT_EQ(station.Sync(), 0) << station.log();
    const auto before = Listing(station.storage());

    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"empty folder", [](const fs::path&) {}, "no content categories"},
        {"unrelated files only", [](const fs::path& p) { Write(p / "readme.txt", "hello"); }, "no content categories"},
        {"empty categories",
         [](const fs::path& p) {
             for (const char* f : {"Article", "Vedio/sub", "Picture/Album", "Flash", "Paper"})
                 fs::create_directories(p / f);
             Write(p / "Article/notes.txt", "not an article");
         },
         "hold no content"},
        {"missing folder", nullptr, "rsync failed"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_dir / ("source" + std::to_string(++n));
        if (c.make) {
            fs::create_directories(folder);
            c.make(folder);
        }
        station.Configure(folder.string());
        EXPECT_EQ(station.Sync(), 1) << station.log();
        EXPECT_NE(station.log().find(c.reason), std::string::npos) << station.log();
        EXPECT_EQ(station.Shown(), "gen/1");
        EXPECT_EQ(Listing(station.storage()), before);
        EXPECT_TRUE(station.PartialWork().empty());
        EXPECT_TRUE(station.Status().value(u"last_failure_reason").toString().contains(QString::fromUtf8(c.reason)));
    }
}

}  // namespace

namespace {

// A station whose Storage is still a plain folder (content copied by hand
// before it was joined to a central source) keeps its settings on the first
// sync, and its old tree becomes the one to roll back to.
TEST_F(SyncTest, APlainStorageFolderIsAdoptedAsTheFirstGeneration)
{
    Station station(m_dir / "s", "older");
    Write(station.storage() / "Article/local.pdf", "%PDF copied by hand");
    Write(station.storage() / "set.ini", "[USB]\nUSB=1\n");
    station.Configure(m_daemon->url());
    ASSERT_EQ(station.Sync(), 0) << station.log();
    EXPECT_EQ(station.Shown(), "gen/2");
    EXPECT_EQ(Listing(station.storage()), Listing(source()));
    EXPECT_EQ(Read(station.storage() / "set.ini"), "[USB]\nUSB=1\n");
    EXPECT_EQ(Read(station.state() / "Previous/Article/local.pdf"), "%PDF copied by hand");
}

TEST_F(SyncTest, StatusCarriesTheReadingTotalsOfThirtyDays)
{
    Station station(m_dir / "s", "reader");
    station.Configure(m_daemon->url());
    const QDate today = QDate::currentDate();
    const QString file = reading::DatabaseFile(QString::fromStdString(station.state().string()));
    {
        reading::CReadingDatabase db(file, reading::CReadingDatabase::Mode::ReadWrite);
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.Add({{today, reading::kPaper, QStringLiteral("Daily"), 3, 100},
                            {today, reading::kVideo, QStringLiteral("v.mp4"), 1, 20},
                            {today.addDays(-5), reading::kArticle, QStringLiteral("a.pdf"), 2, 30},
                            {today.addDays(-30), reading::kArticle, QStringLiteral("old.pdf"), 9, 99}}));
    }
    ASSERT_EQ(station.Sync(), 0) << station.log();
    const auto days = [](const QJsonObject& status) {
        QStringList out;
        for (const QJsonValue& v : status.value(u"reading_days").toArray())
            out << QStringLiteral("%1 %2 %3")
                       .arg(v[u"day"].toString())
                       .arg(v[u"openings"].toInteger())
                       .arg(v[u"seconds"].toInteger());
        return out;
    };
    const QStringList expected{today.addDays(-5).toString(Qt::ISODate) + QStringLiteral(" 2 30"),
                               today.toString(Qt::ISODate) + QStringLiteral(" 4 120")};
    EXPECT_EQ(days(station.Status()), expected);
    const QJsonObject pushed =
        QJsonDocument::fromJson(QByteArray::fromStdString(Read(source() / "status" / "reader.json"))).object();
    EXPECT_EQ(days(pushed), expected) << "the central status folder has them too";

    // A damaged file costs the totals, never the sync, and stays for the kiosk to set aside.
    Write(fs::path(file.toStdString()), "not a database");
    fs::remove(fs::path(file.toStdString() + "-wal"));
    fs::remove(fs::path(file.toStdString() + "-shm"));
    ASSERT_EQ(station.Sync(), 0) << station.log();
    EXPECT_TRUE(station.Status().value(u"reading_days").toArray().isEmpty());
    EXPECT_EQ(Read(fs::path(file.toStdString())), "not a database");
}

}  // namespace
