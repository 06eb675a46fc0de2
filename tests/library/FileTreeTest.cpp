/*
 * Drives a real CFileTreeCtrl inside a window that records what the tree asks of its host.
 * FillCategory and LoadPaperList build the rows, OpenItem opens one path, and the tests compare
 * the recorded calls with the files they wrote. Browser, Flash and video calls are checked as soon
 * as the tree returns, but PDF and picture calls come from loader threads, so tests wait for them
 * through a shared mutex and condition variable. The content root and the loading state outlive a
 * single test, so the fixture waits for the loaders and then resets the root.
 */
#include "common/BadInputs.h"
#include "common/EventWait.h"
#include "common/TempDir.h"
#include "library/CContentLoaders.h"
#include "library/CFileTreeCtrl.h"
#include "library/LoaderState.h"
#include "library/Catalogue.h"
#include "library/IFileTreeHost.h"
#include "platform/files/Paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using library::CFileTreeCtrl;
using library::IFileTreeHost;

namespace {

// A window that hosts the tree and writes down what the tree asks of it.
class RecordingHost final : public QWidget, public IFileTreeHost {
public:
    // The host is set before anything is filled, because a fill already calls back to open the
    // first item. The tree is a child widget, so Qt deletes it with this window.
    RecordingHost()
    {
        tree = new CFileTreeCtrl(this);
        tree->SetHost(this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tree);
        resize(360, 800);
    }

    void RepaintWindow() override {}
    void RefreshBrowser() override { ++refreshes; }
    bool IsOnline() const override { return online; }
    void BrowserNavigate(const QString& url) override { navigated.append(url); }
    void BrowserNavigate2(const QString& url) override { navigated.append(url); }
    QString PdfSrc() const override { return QStringLiteral("current.pdf"); }
    // Runs on a loader thread. The call is recorded and announced before it blocks, so a test can
    // see a load that is still held. Waiting gives up the mutex, which lets a second load enter
    // and be recorded meanwhile. pdfReturns counts only calls on their way out.
    void PdfLoadFile(const QString& file) override
    {
        std::unique_lock lock(mutex);
        pdfLoads.append(file);
        changed.notify_all();
        changed.wait(lock, [this] { return !holdPdf; });
        ++pdfReturns;
    }
    void InvalidatePdf() override { ++invalidations; }
    QString FlashMovie() const override { return movie; }
    void RecreateFlash() override { ++flashRecreated; }
    void FlashLoadMovie(int layer, const QString& url) override { movies.append(QString::number(layer) + ":" + url); }
    void FlashPlay() override { ++flashPlays; }
    // Files whose name starts with "bad" cannot be played.
    bool LoadVideo(const QString& file) override
    {
        // Needs no lock because videos are opened on the window's own thread. Returning false is
        // what makes the tree go on to the next file.
        videos.append(file);
        return !QFileInfo(file).fileName().startsWith(QStringLiteral("bad"));
    }
    void ShowPictureFolder(const QString& folder) override
    {
        std::lock_guard lock(mutex);
        pictures.append(folder);
        changed.notify_all();
    }

    // Waits until a loader thread has made `n` calls of a kind.
    void waitFor(const QStringList& calls, qsizetype n)
    {
        // The list is read only under the lock. A time-out after ten seconds is not reported, so
        // the caller must check the list afterwards.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= n; });
    }
    void release()
    {
        // The flag changes under the lock so that a load about to wait cannot miss it. It stays
        // false, so later loads return at once.
        std::lock_guard lock(mutex);
        holdPdf = false;
        changed.notify_all();
    }

    CFileTreeCtrl* tree;
    bool online = false;
    QString movie;
    QStringList navigated, pdfLoads, movies, videos, pictures;
    int refreshes = 0, flashRecreated = 0, flashPlays = 0;
    // Atomic because loader threads change these counters while the test reads them without the
    // mutex.
    std::atomic<int> invalidations{0};
    std::atomic<int> pdfReturns{0};
    std::mutex mutex;
    std::condition_variable changed;
    // While true, PdfLoadFile does not return. Set it before the request that is to hang.
    bool holdPdf = false;
};

class FileTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root must be in place before a test fills the tree, since scans and opened paths are
        // resolved against it.
        catalogue::SetContentRoot(m_dir.qpath());
        m_host.tree->InitTree();
        m_host.show();
    }
    void TearDown() override
    {
        // Loader threads must be done before the host goes.
        m_host.release();
        // A loader still running would call into a destroyed host, and the next test's PDF request
        // could be dropped as a second one.
        EXPECT_TRUE(eventwait::Poll([] { return !library::IsPdfLoading() && !library::IsPictureLoading(); }, 20000))
            << "the loaders end once released";
        // Reset only after the loaders have ended, so none of them sees the root change.
        catalogue::SetContentRoot({});
    }
    QStringList captions(QTreeWidgetItem* item) const
    {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i)
            out << item->child(i)->text(0);
        out.sort();
        return out;
    }
    CFileTreeCtrl& tree() { return *m_host.tree; }

    // Declared before the host, so the host and its tree are destroyed first.
    TempDir m_dir;
    RecordingHost m_host;
};

TEST_F(FileTreeTest, ArticlesShowOnlyFoldersWithPdfsAndOpenTheFirstAtOnce)
{
    m_dir.write("Storage/Article/A/x.pdf", "%PDF");
    m_dir.write("Storage/Article/Empty/notes.txt", "");
    m_dir.write("Storage/Article/B/C/readme.txt", "");
    tree().FillCategory("Article", {"pdf"});
    ASSERT_EQ(tree().topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree().topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("文章"));
    EXPECT_TRUE(root->isExpanded());
    // Empty and B are left out because neither leads to a PDF at any depth.
    ASSERT_EQ(captions(root), QStringList{"A"});
    EXPECT_EQ(captions(root->child(0)), QStringList{"x.pdf"});
    // The fill only starts the load; the call reaches the host later from another thread.
    m_host.waitFor(m_host.pdfLoads, 1);
    EXPECT_EQ(m_host.pdfLoads, QStringList{m_dir.qpath("Storage/Article/A/x.pdf")});
    EXPECT_EQ(tree().Content().Files(), QStringList{m_dir.qpath("Storage/Article/A/x.pdf")});
}

TEST_F(FileTreeTest, AMissingCategoryFolderGivesTheRootAndReloadsTheCurrentDocument)
{
    tree().FillCategory("Article", {"pdf"});
    ASSERT_EQ(tree().topLevelItemCount(), 1);
    EXPECT_EQ(tree().topLevelItem(0)->childCount(), 0);
    m_host.waitFor(m_host.pdfLoads, 1);
    // With no file to open, the tree falls back to the document the host names through PdfSrc.
    EXPECT_EQ(m_host.pdfLoads, QStringList{"current.pdf"}) << "the folder itself is not a document";
    // An unknown key still clears the tree: the root left by the fill above must go as well.
    tree().FillCategory("Unknown", {"pdf"});
    EXPECT_EQ(tree().topLevelItemCount(), 0);
}

TEST_F(FileTreeTest, PicturesListAlbumFoldersOnly)
{
    m_dir.write("Storage/Picture/P1/a.jpg", "x");
    m_dir.write("Storage/Picture/P2/notes.txt", "x");
    m_dir.write("Storage/Picture/P3/deep/b.PNG", "x");
    tree().FillCategory("Picture", {"jpg", "png", "bmp"});
    QTreeWidgetItem* root = tree().topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("图片"));
    // P2 holds no picture and is dropped. P3 stays because of the file in its subfolder.
    EXPECT_EQ(captions(root), (QStringList{"P1", "P3"}));
    EXPECT_TRUE(tree().Content().Files().isEmpty());
    m_host.waitFor(m_host.pictures, 1);
    // The first album at the deepest level of the first branch.
    QTreeWidgetItem* first = root->child(0);
    // Either album may come first, so the test walks down itself: it stops at P1, or goes from P3
    // on to deep.
    while (first->childCount())
        first = first->child(0);
    EXPECT_EQ(m_host.pictures, QStringList{catalogue::ResolvePath(tree().GetItemPath(CAT_PICTURE, first))});
    // The line above gets its expected path from the tree itself, so this check ties the result to
    // the folder on disk.
    EXPECT_TRUE(m_host.pictures[0].startsWith(m_dir.qpath("Storage/Picture/P"))) << "opened under the content root";
}

TEST_F(FileTreeTest, VideosPlayInScanOrderAndWrapAround)
{
    m_dir.write("Storage/Vedio/first.avi", "x");
    m_dir.write("Storage/Vedio/second.wmv", "x");
    m_dir.write("Storage/Vedio/clip.mp4", "x");
    tree().FillCategory("Vedio", catalogue::categoryInfo(CAT_VIDEO)->extensions);
    const QStringList paths = tree().Content().Files();
    // "clip.mp4" is not among the video extensions, which leaves two files.
    ASSERT_EQ(paths.size(), 2);
    ASSERT_EQ(m_host.videos, QStringList{paths[0]}) << "the fill starts the first video";
    EXPECT_EQ(tree().SelectionFrame(), tree().ItemRowRect(tree().ItemOfFile(paths[0])));
    tree().PlayNextVideo();
    tree().PlayNextVideo();
    // The fill plays index 0, the first call index 1, and the second wraps back to 0.
    EXPECT_EQ(m_host.videos, (QStringList{paths[0], paths[1], paths[0]}));
    EXPECT_EQ(tree().NextVideo("./Storage/Vedio/unknown.avi"), "");
    EXPECT_EQ(tree().NextVideo(".\\Storage\\Vedio/second.wmv"), "") << "separators must match the list";
    EXPECT_EQ(tree().NextVideo("./Storage/Vedio/second.wmv"), paths[0]);
}

TEST_F(FileTreeTest, FilesThatCannotBePlayedArePassedOverAtMostOnceARound)
{
    // The list's order is the file system's, so each round is checked
    // against the list as scanned: a start (the fill or an end of playback)
    // loads the files after the one playing, in list order, until one plays;
    // when none does it tries each exactly once and stops.
    const std::vector<std::vector<const char*>> folders = {
        {"1.avi", "bad2.avi", "3.avi"},
        {"1.avi", "bad2.avi", "bad3.avi", "4.avi", "5.avi"},
        {"bad1.avi", "2.avi", "bad3.avi"},
        {"bad1.avi", "bad2.avi", "bad3.avi"},
    };
    const auto isBad = [](const QString& path) { return QFileInfo(path).fileName().startsWith(QStringLiteral("bad")); };
    for (const auto& names : folders) {
        // Clears the files of the previous round, which would otherwise join this list.
        std::filesystem::remove_all(m_dir / "Storage");
        for (const char* name : names)
            m_dir.write(std::string("Storage/Vedio/") + name, "x");
        const std::string what = std::string(names[0]) + " and " + std::to_string(names.size() - 1) + " more";
        // The playable names start with a digit, so a first letter other than "b" marks a file
        // that plays.
        const bool anyPlays = std::any_of(names.begin(), names.end(), [](const char* n) { return n[0] != 'b'; });

        m_host.videos.clear();
        tree().FillCategory("Vedio", catalogue::categoryInfo(CAT_VIDEO)->extensions);
        const QStringList list = tree().Content().Files();
        ASSERT_EQ(list.size(), static_cast<qsizetype>(names.size())) << what;
        // Starting from the last index makes the first expected load (n - 1 + 1) % n = 0, the head
        // of the list.
        qsizetype playing = list.size() - 1;  // the fill starts after the last
        // Four starts go past the end of each list. With 1, bad2, bad3, 4, 5 in that order they
        // end on 1, 4, 5 and then 1 again.
        for (int start = 0; start < 4; ++start) {
            if (start > 0) {
                m_host.videos.clear();
                tree().PlayNextVideo();  // an end of playback
            }
            const QStringList loads = m_host.videos;
            ASSERT_FALSE(loads.isEmpty()) << what << " start " << start;
            // If the list is bad1, 2, bad3 and 2 is playing, the loads are index 2, then 0, then
            // 1: the playing file is itself tried again at the end of the round.
            for (qsizetype k = 0; k < loads.size(); ++k)
                EXPECT_EQ(loads[k], list[(playing + 1 + k) % list.size()]) << what << " start " << start;
            if (anyPlays) {
                EXPECT_FALSE(isBad(loads.back())) << what << " start " << start;
                // Every load before the last must be a bad file, so the round stops at the first
                // one that plays.
                EXPECT_TRUE(std::all_of(loads.begin(), loads.end() - 1, isBad)) << what << " start " << start;
            } else {
                EXPECT_EQ(loads.size(), list.size()) << what << ": one round, never more";
            }
            // The position moves on failed loads too, so when nothing plays the next round starts
            // after the last file tried.
            EXPECT_EQ(tree().Content().LastVideo(), loads.back()) << what;
            playing = list.indexOf(loads.back());
        }
    }
}

TEST_F(FileTreeTest, OddNamesAndLinkLoopsAreScannedSafely)
{
    m_dir.write("Storage/Article/with space/文章 一.pdf", "%PDF");
    m_dir.write("Storage/Article/bytes\xFF\xFE/r\xE9sum\xE9.pdf", "%PDF");
    std::filesystem::create_directory_symlink(m_dir / "Storage/Article", m_dir / "Storage/Article/loop");
    tree().FillCategory("Article", {"pdf"});
    ASSERT_EQ(tree().Content().Files().size(), 2) << "the loop is followed once, not forever";
    for (const QString& file : tree().Content().Files()) {
        QTreeWidgetItem* item = tree().ItemOfFile(file);
        ASSERT_NE(item, nullptr);
        // The row keeps the real file name in its user data, so it can be compared even when the
        // name has bytes that are not text.
        EXPECT_EQ(item->data(0, Qt::UserRole).toString(), QFileInfo(file).fileName()) << "the row of the file";
        // Takes the way back from row to path; the result must exist on disk, so no part of an odd
        // name may be lost.
        const QString path = catalogue::ResolvePath(tree().GetItemPath(CAT_ARTICLE, item));
        EXPECT_TRUE(std::filesystem::exists(platform::files::toPath(path))) << path.toStdString();
    }
}

TEST_F(FileTreeTest, NewspapersOnlineAndOffline)
{
    m_dir.write("Storage/Paper/paper.ini",
                "[NewsPapers]\nDaily=http://daily.example/\nLocal=\\Storage\\Paper\\Local\\index.htm\n"
                "no equals\n晨光日报=http://paper.chenguang.example/\n");
    tree().LoadPaperList(catalogue::PaperIni());
    QTreeWidgetItem* root = tree().topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("主页"));
    // Each line after the section header makes a row, including the one without an equals sign.
    ASSERT_EQ(root->childCount(), 4);
    EXPECT_EQ(root->child(0)->text(0), "Daily");
    EXPECT_EQ(root->child(1)->text(0), "Local");
    EXPECT_EQ(root->child(2)->text(0), "") << "a line without = gives an empty caption";

    const auto open = [&](QTreeWidgetItem* item) {
        // Cleared each time so that a case sees only its own calls.
        m_host.navigated.clear();
        tree().OpenItem(CAT_PAPER, tree().GetItemPath(CAT_PAPER, item));
        return m_host.navigated;
    };
    const QString home = m_dir.qpath() + QStringLiteral("/Storage/Paper/Wendmark办公指南/index.htm");
    struct Case {
        bool online;
        int item;  // -1: the root
        QStringList expected;
    };
    // A page is always preceded by "about:blank". Online, an address is passed on as written,
    // backslashes included. Offline, a local one gets the root in front and forward slashes, a
    // caption in the mirror table opens its mirror page, and Daily, which has no mirror, keeps its
    // web address. The root row opens the home page either way.
    const Case cases[] = {
        {true, -1, {"about:blank", home}},
        {true, 0, {"about:blank", "http://daily.example/"}},
        {true, 1, {"about:blank", "\\Storage\\Paper\\Local\\index.htm"}},
        {false, -1, {"about:blank", home}},
        {false, 0, {"about:blank", "http://daily.example/"}},
        {false, 1, {"about:blank", m_dir.qpath("Storage/Paper/Local/index.htm")}},
        {false, 3, {"about:blank", m_dir.qpath() + catalogue::MirrorPage(QStringLiteral("晨光日报"))}},
        {false, 2, {}},  // no address: nothing happens
    };
    for (const Case& c : cases) {
        m_host.online = c.online;
        EXPECT_EQ(open(c.item < 0 ? root : root->child(c.item)), c.expected)
            << (c.online ? "online " : "offline ") << c.item;
    }
}

TEST_F(FileTreeTest, ASecondPdfRequestWhileOneLoadsIsDropped)
{
    m_dir.write("Storage/Article/a.pdf", "%PDF");
    m_dir.write("Storage/Article/b.pdf", "%PDF");
    // Set before the first request, so that load is sure to be still running when the second one
    // arrives.
    m_host.holdPdf = true;
    tree().OpenItem(CAT_ARTICLE, "./Storage/Article/a.pdf");
    m_host.waitFor(m_host.pdfLoads, 1);
    EXPECT_TRUE(library::IsPdfLoading());
    tree().OpenItem(CAT_ARTICLE, "./Storage/Article/b.pdf");
    m_host.release();
    // The loading state ends some time after the held call returns, so it has to be polled before
    // a new request can be accepted.
    ASSERT_TRUE(eventwait::Poll([] { return !library::IsPdfLoading(); }, 20000));
    // Only a.pdf was loaded: the second request was dropped, not queued until the first ended.
    EXPECT_EQ(m_host.pdfLoads, QStringList{m_dir.qpath("Storage/Article/a.pdf")});
    tree().OpenItem(CAT_ARTICLE, "./Storage/Article/b.pdf   ");
    m_host.waitFor(m_host.pdfLoads, 2);
    EXPECT_EQ(m_host.pdfLoads.back(), m_dir.qpath("Storage/Article/b.pdf")) << "trailing blanks are trimmed";
}

// A load that never ends (a file on a dead mount) holds the viewer only
// until its time-out: the next request then loads, and the stalled load,
// when it does return, changes nothing.
TEST_F(FileTreeTest, AStalledPdfLoadIsReplacedAfterItsTimeOut)
{
    m_dir.write("Storage/Article/a.pdf", "%PDF");
    m_dir.write("Storage/Article/b.pdf", "%PDF");
    // The limit is static and shared by all loaders. It is shortened before the first request so
    // that the stalled load runs out of time quickly.
    library::CContentLoaders::SetPdfLoadTimeout(std::chrono::milliseconds(300));
    m_host.holdPdf = true;
    QElapsedTimer clock;
    clock.start();
    tree().OpenItem(CAT_ARTICLE, "./Storage/Article/a.pdf");
    m_host.waitFor(m_host.pdfLoads, 1);
    // Within the time-out requests are dropped; past it one goes through
    // while the first load still hangs.
    while (clock.elapsed() < 5000) {
        // Repeated because a dropped request is not remembered. The first one after the time-out
        // gets into PdfLoadFile, since the held load gives up the mutex while it waits.
        tree().OpenItem(CAT_ARTICLE, "./Storage/Article/b.pdf");
        std::unique_lock lock(m_host.mutex);
        if (m_host.pdfLoads.size() == 2)
            break;
        // Unlocked before the pause so that a loader thread can record its call.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        std::lock_guard lock(m_host.mutex);
        ASSERT_EQ(m_host.pdfLoads,
                  (QStringList{m_dir.qpath("Storage/Article/a.pdf"), m_dir.qpath("Storage/Article/b.pdf")}));
    }
    // The clock started before the first request, so a second load seen earlier than 300 ms would
    // mean the limit was ignored.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(library::IsPdfLoading());
    m_host.release();  // both loads return now
    // Waiting for two returns makes sure the stalled load has come back as well, so a redraw from
    // it could still be counted below.
    ASSERT_TRUE(eventwait::Poll([&] { return !library::IsPdfLoading() && m_host.pdfReturns.load() >= 2; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the stalled loader's last step
    EXPECT_EQ(m_host.invalidations.load(), 1) << "only the current load redraws the viewer";
    // The setting outlives this test, so later tests need a long limit again.
    library::CContentLoaders::SetPdfLoadTimeout(std::chrono::seconds(10));
}

// A video entry that is not a regular file (a pipe would hold the window,
// whose thread opens the video) is never handed to the player.
TEST_F(FileTreeTest, OnlyRegularFilesAreOpenedAsVideos)
{
    using badinputs::Kind;
    m_dir.write("Storage/Vedio/good.avi", "RIFF");
    for (Kind kind : {Kind::Fifo, Kind::DanglingLink, Kind::LinkLoop, Kind::Folder})
        badinputs::Make(kind, m_dir / ("Storage/Vedio/" + std::string(badinputs::KindName(kind)) + ".avi"));
    for (Kind kind : {Kind::Fifo, Kind::DanglingLink, Kind::LinkLoop, Kind::Folder}) {
        SCOPED_TRACE(badinputs::KindName(kind));
        tree().OpenItem(CAT_VIDEO, "./Storage/Vedio/" + QString::fromLatin1(badinputs::KindName(kind)) + ".avi");
    }
    // Opening a video calls the host directly, so an empty list here is final and needs no wait.
    EXPECT_TRUE(m_host.videos.isEmpty()) << m_host.videos.join(", ").toStdString();
    // A regular file in the same folder does open, which shows that the earlier entries were
    // refused for their kind and not for their path.
    tree().OpenItem(CAT_VIDEO, "./Storage/Vedio/good.avi");
    EXPECT_EQ(m_host.videos, QStringList{m_dir.qpath("Storage/Vedio/good.avi")});
}

TEST_F(FileTreeTest, FlashRecreatesThePlayerAfterTheBook)
{
    m_dir.write("Storage/Flash/anim.swf", "FWS");
    m_host.movie = QStringLiteral("/x/Storage/Flash/book.swf");
    tree().OpenItem(CAT_FLASH, "./Storage/Flash/anim.swf");
    // The player is made anew when the movie it holds is book.swf, before the next one is loaded.
    EXPECT_EQ(m_host.flashRecreated, 1);
    EXPECT_EQ(m_host.movies, QStringList{"0:" + m_dir.qpath("Storage/Flash/anim.swf")});
    EXPECT_EQ(m_host.flashPlays, 1);
    m_host.movie = QStringLiteral("/x/Storage/Flash/notbook.swf");
    tree().OpenItem(CAT_FLASH, "./Storage/Flash/anim.swf");
    // "notbook.swf" also ends in "book.swf" but leaves the count at 1, so the whole file name
    // decides.
    EXPECT_EQ(m_host.flashRecreated, 1);
}

TEST_F(FileTreeTest, VideoOpenerIgnoresFoldersAndMissingFiles)
{
    m_dir.write("Storage/Vedio/a/clip.avi", "x");
    tree().OpenItem(CAT_VIDEO, "./Storage/Vedio/a");
    tree().OpenItem(CAT_VIDEO, "./Storage/Vedio/missing.avi");
    EXPECT_TRUE(m_host.videos.isEmpty());
    tree().OpenItem(CAT_VIDEO, "./Storage/Vedio/a/clip.avi");
    EXPECT_EQ(m_host.videos, QStringList{m_dir.qpath("Storage/Vedio/a/clip.avi")});
    // Opening a file directly also sets the position from which the next video is chosen.
    EXPECT_EQ(tree().Content().LastVideo(), m_dir.qpath("Storage/Vedio/a/clip.avi"));
}

TEST_F(FileTreeTest, ScrollThresholds)
{
    // Steps in sequence from a fresh tree (last counted cursor at 0,0): a
    // step counts past 37 pixels down or 10 across from the last counted
    // one; a vertical step drops the frame, a horizontal one keeps it.
    m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nA=http://a.example/\nB=http://b.example/\n");
    tree().LoadPaperList(catalogue::PaperIni());
    QTreeWidgetItem* row = tree().topLevelItem(0)->child(0);
    struct Case {
        Qt::Orientation orientation;
        QPoint cursor;
        bool scrolled;
    };
    // Vertically, 38 counts and becomes the new base; 75 is only 37 further, and 0 is 38 back, so
    // it counts. Horizontally, 11 counts, 1 is only 10 away, and 0 is 11 away. The last step moves
    // 200 pixels down, which a horizontal scroll ignores.
    const Case cases[] = {
        {Qt::Vertical, {0, 30}, false},    {Qt::Vertical, {0, 37}, false},  {Qt::Vertical, {0, 38}, true},
        {Qt::Vertical, {0, 75}, false},    {Qt::Vertical, {0, 0}, true},    {Qt::Horizontal, {10, 0}, false},
        {Qt::Horizontal, {11, 0}, true},   {Qt::Horizontal, {1, 0}, false}, {Qt::Horizontal, {0, 0}, true},
        {Qt::Horizontal, {0, 200}, false},
    };
    for (const Case& c : cases) {
        // Selecting the row draws the frame that the step may drop. Clearing the selection at the
        // end of the round makes this a real change each time.
        tree().setCurrentItem(row);
        ASSERT_FALSE(tree().SelectionFrame().isNull());
        tree().OnScrolled(c.orientation, c.cursor);
        EXPECT_EQ(tree().SelectionFrame().isNull(), c.orientation == Qt::Vertical) << "vertical steps drop the frame";
        EXPECT_EQ(tree().RepaintIfScrolled(), c.scrolled) << c.cursor.x() << "," << c.cursor.y();
        // The first call uses up the counted step, so asking again must give false.
        EXPECT_FALSE(tree().RepaintIfScrolled()) << "a counted step repaints once";
        tree().setCurrentItem(nullptr);
    }
}

TEST_F(FileTreeTest, TheRootCannotCollapseWhileSelected)
{
    m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nDaily=http://daily.example/\n");
    tree().LoadPaperList(catalogue::PaperIni());
    QTreeWidgetItem* root = tree().topLevelItem(0);
    tree().setCurrentItem(root);
    // The collapse is refused because the root itself is selected; with a child selected, as
    // below, it goes through.
    tree().collapseItem(root);
    EXPECT_TRUE(root->isExpanded());
    tree().setCurrentItem(root->child(0));
    // Kept so that the frame after collapsing and expanding can be compared with the one before.
    const QRect frame = tree().SelectionFrame();
    EXPECT_EQ(frame, tree().ItemRowRect(root->child(0)));
    tree().collapseItem(root);
    EXPECT_FALSE(root->isExpanded());
    // The selected row is hidden inside the closed root, so there is nothing to frame.
    EXPECT_TRUE(tree().SelectionFrame().isNull());
    tree().expandItem(root);
    EXPECT_EQ(tree().SelectionFrame(), frame) << "expanding brings the frame back";
}

TEST_F(FileTreeTest, SelectionMovesTheFrameAndRefreshesTheBrowserOnce)
{
    m_dir.write("Storage/Paper/paper.ini", "[NewsPapers]\nA=http://a.example/\nB=http://b.example/\n");
    tree().LoadPaperList(catalogue::PaperIni());
    QTreeWidgetItem* root = tree().topLevelItem(0);
    // Loading the list may itself refresh the browser, so only the increase from here on is
    // checked.
    const int before = m_host.refreshes;
    tree().setCurrentItem(root->child(0));
    EXPECT_EQ(m_host.refreshes, before + 1) << "no frame before: the browser is re-laid";
    tree().setCurrentItem(root->child(1));
    // A frame already exists, so moving it to another row must not refresh the browser again.
    EXPECT_EQ(m_host.refreshes, before + 1);
    EXPECT_EQ(tree().SelectionFrame(), tree().ItemRowRect(root->child(1)));
}

}  // namespace
