// The directory utility: path checks, existence test, whole-folder copy.
#include "AdminTestSupport.h"
#include "common/TempDir.h"
#include "library/CDirectry.h"

#include <QDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using _FILE::CDirectry;

namespace {

// The wording reported when an operation runs with no path set. Tests compare it exactly, line
// break included, so a reworded message fails here too.
const QString kEmpty = QStringLiteral("必须调用SetDirPath\n设置文件夹路径");
// The wording for a path refused because of a dot after its first character.
const QString kDotted = QStringLiteral("文件夹路径应不包含.扩展名");

// Every file under `root`, as relative path -> content.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    // The map sorts by relative path, so two trees compare equal whatever order the file system
    // lists them in. Folders get the marker "<dir>" instead of content, which makes a missing
    // empty folder show up as a difference.
    std::map<std::string, std::string> files;
    // The iterator does not descend into linked folders by default, and it throws when root does
    // not exist, so a copy that never arrived fails the test instead of giving an empty map.
    for (const auto& e : fs::recursive_directory_iterator(root))
        files[fs::relative(e.path(), root).string()] = e.is_directory() ? "<dir>" : TempDir::read(e.path());
    return files;
}

bool HasTemporaryLeftovers(const fs::path& root)
{
    // The search goes through all depths and looks at folder names as well as file names, since an
    // unfinished copy may lie next to any file it was meant to replace.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().find(".copy-") != std::string::npos)
            return true;
    return false;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and an
// empty list of recorded messages.
class DirectryTest : public ::testing::Test {
protected:
    TempDir m_dir;
    MessageBoxWatcher m_boxes;
};

TEST_F(DirectryTest, PathRules)
{
    // Each row gives a path, whether it is accepted, and the message expected if it is not.
    const struct {
        QString path;
        bool valid;
        QString message;
    } cases[] = {
        {QStringLiteral("./Storage"), true, {}},
        {QStringLiteral("./Storage/Article"), true, {}},
        {QStringLiteral("/data/In"), true, {}},
        {QStringLiteral("/data/a.b/c"), false, kDotted},
        {QStringLiteral("/data/Release.2"), false, kDotted},
        {QStringLiteral(".hidden"), true, {}},  // a dot as the first character is allowed
        {QStringLiteral("./a.b"), false, kDotted},
        {QStringLiteral("../up"), false, kDotted},
    };
    for (const auto& c : cases) {
        // "/start" is itself a valid path, so a refusal is visible as DirPath() still returning
        // it.
        CDirectry dir(QStringLiteral("/start"));
        // The constructor can report a message too, as the empty path test shows. Clearing after
        // construction leaves only what SetDirPath reports.
        m_boxes.texts.clear();
        dir.SetDirPath(c.path);
        // "/data/a.b/c" has a dot further in, so "/start" must remain; "./Storage" has its only
        // dot at index 0 and is taken over. "../up" fails because of its second dot, at index 1.
        EXPECT_EQ(dir.DirPath(), c.valid ? c.path : QStringLiteral("/start")) << c.path.toStdString();
        EXPECT_EQ(m_boxes.texts, c.valid ? QStringList() : QStringList{c.message}) << c.path.toStdString();
    }
}

TEST_F(DirectryTest, DottedPathIsRefusedAndThePreviousKept)
{
    CDirectry dir(QStringLiteral("/in"));
    EXPECT_TRUE(m_boxes.texts.isEmpty());
    // SetDirPath returns the path held before the call, accepted or not. That is why this refused
    // call and the accepted one below both return "/in".
    EXPECT_EQ(dir.SetDirPath(QStringLiteral("/in/v.2/Clips")), QStringLiteral("/in"));
    EXPECT_EQ(dir.DirPath(), QStringLiteral("/in"));
    EXPECT_EQ(m_boxes.texts, QStringList{kDotted});
    // value(0) yields an empty string when no box was recorded, so the check fails cleanly instead
    // of reading past the list.
    EXPECT_EQ(m_boxes.titles.value(0), QCoreApplication::applicationName());
    EXPECT_EQ(dir.SetDirPath(QStringLiteral("/out")), QStringLiteral("/in"));
    EXPECT_EQ(dir.DirPath(), QStringLiteral("/out"));
}

TEST_F(DirectryTest, EmptyPathIsReportedByEveryOperation)
{
    // The constructor already reports the empty path, which gives the first of the four messages
    // counted below.
    CDirectry dir(QString{});
    EXPECT_EQ(m_boxes.texts, QStringList{kEmpty});
    EXPECT_FALSE(dir.CheckDirPath());
    EXPECT_FALSE(dir.CreateDir());
    // The destination is a real folder, so the refusal can only come from the empty source path.
    EXPECT_FALSE(dir.CopyTo(m_dir.qpath()));
    // One message from the constructor plus one from each of the three operations makes 4. The
    // next line then makes sure that all of them have the same text.
    EXPECT_EQ(m_boxes.texts.size(), 4);
    EXPECT_EQ(m_boxes.texts.count(kEmpty), 4);
}

TEST_F(DirectryTest, IsExistingLeavesNothingBehind)
{
    CDirectry missing(m_dir.qpath("new"));
    EXPECT_FALSE(missing.IsExisting());
    // Asking must not change the disk: a folder made while finding the answer has to be gone
    // again.
    EXPECT_FALSE(fs::exists(m_dir / "new"));

    // The opposite case: a folder that was there before the question must survive it.
    fs::create_directory(m_dir / "there");
    CDirectry there(m_dir.qpath("there"));
    EXPECT_TRUE(there.IsExisting());
    EXPECT_TRUE(fs::is_directory(m_dir / "there"));

    // A missing parent also counts as existing, as the creation test says.
    CDirectry orphan(m_dir.qpath("no/such"));
    EXPECT_TRUE(orphan.IsExisting());
    // A true answer is therefore no proof that a folder is on disk; here not even the parent is.
    EXPECT_FALSE(fs::exists(m_dir / "no"));
    EXPECT_TRUE(m_boxes.texts.isEmpty());

    CDirectry create(m_dir.qpath("made"));
    EXPECT_TRUE(create.CreateDir());
    EXPECT_TRUE(fs::is_directory(m_dir / "made"));
    // CreateDir reports whether it made the folder, not whether one is there, so the second call
    // on the same path returns false.
    EXPECT_FALSE(create.CreateDir());
}

TEST_F(DirectryTest, CopyArrivesAsSubfolderWithEverything)
{
    m_dir.write("Src/Trip/a.jpg", "AAAA");
    // 3 << 20 is 3,145,728 bytes, so a copy that ends after its first block gives different
    // content.
    m_dir.write("Src/Trip/day 2/b.jpg", std::string(3 << 20, 'b'));  // more than one buffer
    m_dir.write("Src/Trip/day 2/deep/c.png", "C");
    // No file leads the copy into this folder, so it arrives only if folders are copied for their
    // own sake.
    fs::create_directories(m_dir / "Src/Trip/empty");
    ::chmod((m_dir / "Src/Trip/a.jpg").c_str(), 0640);
    fs::create_directories(m_dir / "Kiosk/Storage/Picture");

    CDirectry dir(m_dir.qpath("Src/Trip"));
    // The source's last name, Trip, is appended to the destination, and the trailing slash must
    // not change that.
    EXPECT_TRUE(dir.CopyTo(m_dir.qpath("Kiosk/Storage/Picture/")));
    EXPECT_EQ(Tree(m_dir / "Kiosk/Storage/Picture/Trip"), Tree(m_dir / "Src/Trip"));
    EXPECT_EQ(fs::status(m_dir / "Kiosk/Storage/Picture/Trip/a.jpg").permissions() & fs::perms::all,
              fs::perms(0640) & ~fs::perms(::umask(::umask(0))));
    EXPECT_FALSE(HasTemporaryLeftovers(m_dir / "Kiosk"));
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

TEST_F(DirectryTest, CopyReplacesFilesAndKeepsOthers)
{
    // a.txt exists on both sides and must be replaced, while mine.txt exists only in the target
    // and must stay: the copy merges into Trip and does not swap the folder.
    m_dir.write("Src/Trip/a.txt", "new a");
    m_dir.write("Dst/Trip/a.txt", "old a");
    m_dir.write("Dst/Trip/mine.txt", "kept");
    CDirectry dir(m_dir.qpath("Src/Trip"));
    EXPECT_TRUE(dir.CopyTo(m_dir.qpath("Dst")));
    EXPECT_EQ(TempDir::read(m_dir / "Dst/Trip/a.txt"), "new a");
    EXPECT_EQ(TempDir::read(m_dir / "Dst/Trip/mine.txt"), "kept");
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

TEST_F(DirectryTest, MissingDestinationIsCreatedMissingSourceFails)
{
    m_dir.write("Src/Trip/a.txt", "a");
    CDirectry dir(m_dir.qpath("Src/Trip"));
    // Kiosk, Storage and Vedio are all missing, so the copy has to create three levels before
    // Trip.
    EXPECT_TRUE(dir.CopyTo(m_dir.qpath("Kiosk/Storage/Vedio/")));
    EXPECT_EQ(TempDir::read(m_dir / "Kiosk/Storage/Vedio/Trip/a.txt"), "a");

    // Src/Gone was never made, while Kiosk exists from the copy above, so the failure is due to
    // the source alone.
    CDirectry gone(m_dir.qpath("Src/Gone"));
    EXPECT_FALSE(gone.CopyTo(m_dir.qpath("Kiosk")));
    // The failure must not leave an empty target folder, and unlike a failure during copying it
    // shows no message.
    EXPECT_FALSE(fs::exists(m_dir / "Kiosk/Gone"));
    EXPECT_TRUE(m_boxes.texts.isEmpty());
}

// A file stands where the copy needs a folder: the copy stops there, the
// files copied before stay, and nothing already in the target is lost.
TEST_F(DirectryTest, FailureMidwayKeepsEarlierAndExistingFiles)
{
    // The names fix the order the checks depend on: 1.txt is copied first, then 2 blocks the copy,
    // and 3.txt is never reached.
    m_dir.write("Src/Trip/1.txt", "one");
    m_dir.write("Src/Trip/2/inside.txt", "two");
    m_dir.write("Src/Trip/3.txt", "three");
    m_dir.write("Dst/Trip/2", "a file, not a folder");
    m_dir.write("Dst/Trip/3.txt", "old three");

    CDirectry dir(m_dir.qpath("Src/Trip"));
    EXPECT_FALSE(dir.CopyTo(m_dir.qpath("Dst")));
    EXPECT_EQ(TempDir::read(m_dir / "Dst/Trip/1.txt"), "one");
    EXPECT_EQ(TempDir::read(m_dir / "Dst/Trip/2"), "a file, not a folder");
    // The old content shows that the copy stopped at 2 and did not go on to the next entry.
    EXPECT_EQ(TempDir::read(m_dir / "Dst/Trip/3.txt"), "old three");
    EXPECT_FALSE(HasTemporaryLeftovers(m_dir / "Dst"));
    // ASSERT ends the test here if the list is empty, because the next line reads its first
    // element.
    ASSERT_EQ(m_boxes.texts.size(), 1);  // the copy's own error message
    EXPECT_TRUE(m_boxes.texts[0].contains(QStringLiteral("2")));
}

// A folder stands where a file must go: the file cannot replace it, and the
// folder with its content survives.
TEST_F(DirectryTest, FolderOnAFilesNameSurvives)
{
    m_dir.write("Src/Trip/a.txt", "new");
    // Writing a file below a.txt makes a.txt a folder in the target, while it is a plain file in
    // the source.
    m_dir.write("Dst/Trip/a.txt/keep.txt", "keep");
    CDirectry dir(m_dir.qpath("Src/Trip"));
    EXPECT_FALSE(dir.CopyTo(m_dir.qpath("Dst")));
    EXPECT_EQ(TempDir::read(m_dir / "Dst/Trip/a.txt/keep.txt"), "keep");
    // The new content may already have been written under a temporary name when the replacement
    // fails, and that file must be removed too.
    EXPECT_FALSE(HasTemporaryLeftovers(m_dir / "Dst"));
    EXPECT_EQ(m_boxes.texts.size(), 1);
}

// Links to files arrive as the files' content; links to folders (here one
// that loops back) and broken links are skipped; pipes are skipped rather
// than waited on.
TEST_F(DirectryTest, LinksAndSpecialFiles)
{
    m_dir.write("Src/Trip/real.txt", "real");
    m_dir.write("outside.txt", "outside");
    fs::create_symlink("real.txt", m_dir / "Src/Trip/alias.txt");
    fs::create_symlink(m_dir / "outside.txt", m_dir / "Src/Trip/far.txt");
    // The link resolves to Src, which contains Trip again, so following it would never end.
    fs::create_directory_symlink("..", m_dir / "Src/Trip/loop");
    fs::create_symlink("nowhere", m_dir / "Src/Trip/broken");
    // Opening a pipe for reading normally blocks until a writer appears. ASSERT is used because
    // without the pipe this case would pass untested.
    ASSERT_EQ(::mkfifo((m_dir / "Src/Trip/pipe").c_str(), 0600), 0);

    CDirectry dir(m_dir.qpath("Src/Trip"));
    EXPECT_TRUE(dir.CopyTo(m_dir.qpath("Dst")));
    const std::map<std::string, std::string> expected{
        {"alias.txt", "real"}, {"far.txt", "outside"}, {"real.txt", "real"}};
    // Comparing the whole tree also proves that loop, broken and pipe are absent. Skipping them
    // still counts as success, since CopyTo returned true.
    EXPECT_EQ(Tree(m_dir / "Dst/Trip"), expected);
    // Reading a file follows links, so the tree comparison cannot tell a copied link from a real
    // file.
    EXPECT_FALSE(fs::is_symlink(m_dir / "Dst/Trip/alias.txt"));
}

TEST_F(DirectryTest, FolderIntoItselfIsRefused)
{
    m_dir.write("Src/a.txt", "a");
    CDirectry dir(m_dir.qpath("Src"));
    // The target lies inside the source, so a copy would meet its own output while walking the
    // folder.
    EXPECT_FALSE(dir.CopyTo(m_dir.qpath("Src/Sub")));
    // The refusal has to come before any folder is created.
    EXPECT_FALSE(fs::exists(m_dir / "Src/Sub"));
    EXPECT_EQ(m_boxes.texts.size(), 1);
}

TEST_F(DirectryTest, OnlyCopyIsOffered)
{
    m_dir.write("Src/a.txt", "a");
    CDirectry dir(m_dir.qpath("Src"));
    // Source and destination would both suit a copy, so the operation code is the only reason to
    // refuse.
    for (unsigned op : {CDirectry::FO_MOVE, CDirectry::FO_DELETE, CDirectry::FO_RENAME})
        EXPECT_FALSE(dir.ShellFileOperation(m_dir.qpath("Src"), op, m_dir.qpath("Dst")));
    // A move, delete or rename that was carried out would have taken this file away.
    EXPECT_TRUE(fs::exists(m_dir / "Src/a.txt"));
    EXPECT_FALSE(fs::exists(m_dir / "Dst"));
}

}  // namespace
