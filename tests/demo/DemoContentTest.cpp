// The demo generator, run as the program scripts/run.sh runs, into a fresh
// program folder; then the tree it leaves is checked with the components
// the kiosk itself uses (catalogue, profile reader, Qt PDF, QImage,
// GStreamer's discoverer).
#include "library/Catalogue.h"
#include "platform/profile/Profile.h"
#include "common/TempDir.h"
#include "Discover.h"
#include "SwfReader.h"

#include <QDirIterator>
#include <QImage>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives the exit code of a run that ended by itself, and -1 when the program did not start,
// crashed or took longer than 240000 ms (four minutes). The tests expect codes 0, 1 and 2, so a
// crash can't be mistaken for an orderly refusal. After a timeout the caller's output string stays
// untouched.
int RunGenerator(const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets Qt draw without a display. It is added to a copy of the current
    // environment, so the child keeps the other variables it was given.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // Error output is folded into standard output, so the single readAll below returns both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // FOLIVAR_BIN_DIR must be set by whoever runs the tests. Without it the path becomes
    // "/folivar-demo" at the root of the file system.
    p.start(qEnvironmentVariable("FOLIVAR_BIN_DIR") + QStringLiteral("/folivar-demo"), args);
    if (!p.waitForFinished(240000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    // The exit code means something only after a normal exit, so a crash is turned into -1 here.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Walks the folder and its subfolders and gives full paths. Hidden files are included, so a stray
// dot file reaches the checks too. A folder that does not exist gives an empty list.
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting makes failures appear in the same order on every
    // run.
    files.sort();
    return files;
}

// The local file a newspaper address leads to in offline mode, as the tree
// forms it: "\..." under the program folder, web addresses through the
// mirror table.
QString OfflinePage(const QString& program, const QString& caption, const QString& address)
{
    // The mirror table is asked first, so a caption listed there wins whatever its address looks
    // like.
    const QString mirror = catalogue::MirrorPage(caption);
    if (!mirror.isEmpty())
        return program + mirror;
    // With the program folder at /tmp/x, the address "\Storage\Paper\a\index.htm" becomes
    // /tmp/x/Storage/Paper/a/index.htm. The copy is needed because replace changes the string it
    // is called on.
    if (address.startsWith(QLatin1Char('\\')))
        return program + QString(address).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Neither mirrored nor local: the empty path names no file, so the caller's isFile check
    // fails.
    return {};
}

}  // namespace

// The generator runs once for the whole suite and its tests share the resulting tree, so a test
// here must only read it. Tests that change files or run the generator again belong outside the
// fixture, each with its own folder, as the DemoGenerator tests below do.
class DemoContent : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        // The exit code is only stored here; GeneratorSucceeds judges it and prints the collected
        // output.
        s_exit = RunGenerator({s_dir->qpath()}, &s_output);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static QString program() { return s_dir->qpath(); }
    static QString storage(const QString& rel = {})
    {
        // storage("Paper/paper.ini") gives <program>/Storage/Paper/paper.ini; without an argument
        // the result has no trailing slash.
        return program() + QStringLiteral("/Storage") + (rel.isEmpty() ? QString() : QStringLiteral("/") + rel);
    }

    static inline std::unique_ptr<TempDir> s_dir;
    // Starts as the value RunGenerator uses for a failed run, so the success check can't pass on
    // the default.
    static inline int s_exit = -1;
    static inline QString s_output;
};

TEST_F(DemoContent, GeneratorSucceeds)
{
    EXPECT_EQ(s_exit, 0) << s_output.toStdString();
    EXPECT_TRUE(QFileInfo(storage(catalogue::kCollage)).isDir());
}

TEST_F(DemoContent, EveryCategoryHoldsOnlyFilesItAccepts)
{
    // The counts are lower bounds: more demo content may be added without touching this table.
    struct Case {
        Category code;
        int atLeast;
    } cases[] = {{CAT_ARTICLE, 5}, {CAT_VIDEO, 6}, {CAT_PICTURE, 20}, {CAT_FLASH, 1}};
    for (const Case& c : cases) {
        const catalogue::CategoryInfo* info = catalogue::categoryInfo(c.code);
        // Must stop the test, since info is dereferenced right after.
        ASSERT_NE(info, nullptr);
        const QStringList files = FilesUnder(storage(info->key));
        EXPECT_GE(files.size(), c.atLeast) << info->key.toStdString();
        for (const QString& f : files)
            EXPECT_TRUE(catalogue::MatchesExtension(QFileInfo(f).fileName(), info->extensions)) << f.toStdString();
    }
    // Articles and videos come in subfolders, articles two levels deep.
    EXPECT_FALSE(FilesUnder(storage(QStringLiteral("Article/阅读与生活/四季随笔"))).isEmpty());
    // "Vedio" is the folder's name on disk, so the spelling has to stay. Without NoDotAndDotDot
    // the entries "." and ".." would satisfy the count of 2 by themselves.
    EXPECT_GE(QDir(storage(QStringLiteral("Vedio"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(DemoContent, NewspapersAndTheirLocalPages)
{
    const QString ini = storage(QStringLiteral("Paper/paper.ini"));
    const QStringList entries = platform::profile::readSection(catalogue::kPaperSection, 6000, ini);
    ASSERT_GE(entries.size(), 3);
    bool web = false;
    int local = 0;
    for (const QString& entry : entries) {
        // An entry has the form caption=address; the part before the first "=" is the key.
        const QString caption = entry.section(QLatin1Char('='), 0, 0);
        // The address is looked up by its key instead of being cut from the entry, which shows
        // that the caption also works for a lookup.
        const QString address = platform::profile::readString(catalogue::kPaperSection, caption, {}, 1000, ini);
        ASSERT_FALSE(caption.isEmpty());
        ASSERT_FALSE(address.isEmpty()) << caption.toStdString();
        // Both kinds of address have to occur, so that both branches of OfflinePage are used on
        // real entries.
        web = web || address.startsWith(QStringLiteral("http://"));
        local += address.startsWith(QLatin1Char('\\')) ? 1 : 0;
        const QString page = OfflinePage(program(), caption, address);
        EXPECT_TRUE(QFileInfo(page).isFile()) << caption.toStdString() << " -> " << page.toStdString();
    }
    EXPECT_TRUE(web);
    EXPECT_GE(local, 2);
    // Every mirror the program knows is there, and so is the home page.
    for (const catalogue::MirrorEntry& m : catalogue::mirrorTable())
        EXPECT_TRUE(QFileInfo(program() + m.page).isFile()) << m.page.toStdString();
    EXPECT_TRUE(QFileInfo(program() + catalogue::kHomePage).isFile());
}

TEST_F(DemoContent, PagesAreSelfContainedAndTheirLinksResolve)
{
    // Relative links must lead to files that exist; nothing may be fetched
    // from elsewhere (the demo runs offline).
    static const QRegularExpression ref(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"));
    int pages = 0, links = 0;
    for (const QString& file : FilesUnder(storage(catalogue::kPaper))) {
        // Pages ending in ".html" would be passed over, as would the pictures and paper.ini in the
        // same tree.
        if (!file.endsWith(QStringLiteral(".htm")))
            continue;
        ++pages;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("charset=\"utf-8\""))) << file.toStdString();
        // Only attribute values in double quotes are captured, so links written in another way are
        // neither checked nor counted.
        for (auto it = ref.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_FALSE(target.contains(QStringLiteral("//"))) << file.toStdString() << ": " << target.toStdString();
            ++links;
            // The target is resolved against the folder of its own page, as a browser would do. It
            // is taken as a plain file name: a link with "#part" or "?query" would be looked up
            // with that ending and fail.
            EXPECT_TRUE(QFileInfo(QFileInfo(file).dir().filePath(target)).isFile())
                << file.toStdString() << ": " << target.toStdString();
        }
    }
    // The minimums keep the loop from passing because it found no pages or no links.
    EXPECT_GE(pages, 12);
    EXPECT_GE(links, 30);
}

TEST_F(DemoContent, ArticlesOpenWithSeveralPages)
{
    for (const QString& file : FilesUnder(storage(catalogue::kArticle))) {
        QPdfDocument doc;
        // A document that did not load has no pages to examine, so the test stops here.
        ASSERT_EQ(doc.load(file), QPdfDocument::Error::None) << file.toStdString();
        EXPECT_GT(doc.pageCount(), 1) << file.toStdString();
        EXPECT_FALSE(doc.getAllText(0).text().trimmed().isEmpty()) << file.toStdString();
        doc.close();
    }
}

TEST_F(DemoContent, PictureAlbumsDecodeAtTheirSizes)
{
    const QDir pictures(storage(catalogue::kPicture));
    const QStringList albums = pictures.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_GE(albums.size(), 3);
    QSet<QString> formats;
    bool large = false;
    for (const QString& album : albums) {
        const QStringList files = FilesUnder(pictures.filePath(album));
        EXPECT_GE(files.size(), 5) << album.toStdString();
        EXPECT_LE(files.size(), 12) << album.toStdString();
        for (const QString& f : files) {
            // The constructor reads and decodes the whole file; a damaged or unknown one gives a
            // null image.
            const QImage image(f);
            ASSERT_FALSE(image.isNull()) << f.toStdString();
            EXPECT_GE(image.width(), 200);
            formats.insert(QFileInfo(f).suffix().toLower());
            // One picture of exactly 4000 x 3000 in any album is enough.
            large = large || image.size() == QSize(4000, 3000);
        }
    }
    // Set equality works both ways: a missing format fails, and so does a fourth one. A file named
    // ".jpeg" would count as a fourth.
    EXPECT_EQ(formats, (QSet<QString>{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("bmp")}));
    EXPECT_TRUE(large);
}

TEST_F(DemoContent, VideosAreRecognisedWithTheirStreams)
{
    QSet<QString> extensions;
    for (const QString& file : FilesUnder(storage(catalogue::kVideo))) {
        const QString ext = QFileInfo(file).suffix().toLower();
        extensions.insert(ext);
        const Discovered d = Discover(file);
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(d.ok);
        EXPECT_GT(d.seconds, 1.0);
        // A wmv clip may be silent, so its bound is 0; the other kinds need sound.
        EXPECT_GE(d.audioStreams, ext == QStringLiteral("wmv") ? 0 : 1);
        // mp3 and wma are sound only, so even an embedded video stream would be wrong.
        if (ext == QStringLiteral("mp3") || ext == QStringLiteral("wma"))
            EXPECT_EQ(d.videoStreams, 0);
        else
            EXPECT_EQ(d.videoStreams, 1);
    }
    for (const char* ext : {"avi", "wmv", "mp3", "mov", "asf"})
        EXPECT_TRUE(extensions.contains(QString::fromLatin1(ext))) << ext;
}

TEST_F(DemoContent, FlashMoviesAreValid)
{
    const QStringList files = FilesUnder(storage(catalogue::kFlash));
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        const std::string bytes = TempDir::read(file.toStdString());
        // Copies the characters into the unsigned bytes the reader works on.
        const swftest::Movie m = swftest::readMovie({bytes.begin(), bytes.end()});
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(m.error, "");
        // "FWS" marks an uncompressed movie, the only form the reader can walk.
        EXPECT_EQ(m.signature, "FWS");
        EXPECT_EQ(m.lengthField, bytes.size());
        EXPECT_GT(m.frameCount, 1);
        // Each frame ends with one ShowFrame tag, so the tags counted must match the number in the
        // header.
        EXPECT_EQ(m.showFrames, m.frameCount);
        EXPECT_TRUE(m.endsWithEndTag);
    }
}

TEST_F(DemoContent, SettingsAreOfflineAndThePinIsTheFirstLine)
{
    const QString set = storage(QStringLiteral("set.ini"));
    // The 7 is the fallback for a missing key. It differs from the expected 0 and 1, so an absent
    // setting can't pass for a written one.
    EXPECT_EQ(platform::profile::readInt(QStringLiteral("UNNET"), QStringLiteral("UNNET"), 7, set), 1);
    EXPECT_EQ(platform::profile::readInt(QStringLiteral("AutoRun"), QStringLiteral("AutoRun"), 7, set), 0);
    EXPECT_EQ(platform::profile::readInt(QStringLiteral("USB"), QStringLiteral("USB"), 7, set), 0);
    EXPECT_EQ(catalogue::ReadOnlineFlag(set), 0);

    QFile pin(program() + QStringLiteral("/") + catalogue::kPasswordFile);
    ASSERT_TRUE(pin.open(QIODevice::ReadOnly));
    EXPECT_EQ(pin.readLine().trimmed(), QByteArray("2468"));
    // Only its owner may read the administrator's PIN.
    EXPECT_EQ(pin.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions{});
}

// Two runs into the same folder with hand edits between them: settings, entries and files that
// were changed or added must survive, while a deleted generated file comes back.
TEST(DemoGenerator, RunningAgainKeepsTheAdministratorsChanges)
{
    TempDir dir;
    ASSERT_EQ(RunGenerator({dir.qpath()}), 0);
    const QString set = dir.qpath("Storage/set.ini");
    const QString paper = dir.qpath("Storage/Paper/paper.ini");
    ASSERT_TRUE(
        platform::profile::writeString(QStringLiteral("UNNET"), QStringLiteral("UNNET"), QStringLiteral("0"), set));
    ASSERT_TRUE(platform::profile::writeString(catalogue::kPaperSection, QStringLiteral("本地新闻"),
                                               QStringLiteral("\\Storage\\Paper\\本地新闻\\index.htm"), paper));
    dir.write("Password.dat", "97531\n");
    dir.write("Storage/Article/mine.pdf", "not generated");
    // Something the generator writes, removed by hand: written again.
    std::filesystem::remove(dir / "Storage/Flash/book.swf");

    // This run finds an existing tree and must merge into it.
    ASSERT_EQ(RunGenerator({dir.qpath()}), 0);
    // A fresh run writes 1 here, so 0 shows that the edit was kept.
    EXPECT_EQ(platform::profile::readInt(QStringLiteral("UNNET"), QStringLiteral("UNNET"), 7, set), 0);
    const QStringList entries = platform::profile::readSection(catalogue::kPaperSection, 6000, paper);
    // Three generated entries and the one added above. Entries appended a second time would raise
    // the count.
    EXPECT_EQ(entries.size(), 4);
    EXPECT_TRUE(entries.contains(QStringLiteral("本地新闻=\\Storage\\Paper\\本地新闻\\index.htm")));
    EXPECT_EQ(TempDir::read(dir / "Password.dat"), "97531\n");
    EXPECT_EQ(TempDir::read(dir / "Storage/Article/mine.pdf"), "not generated");
    EXPECT_TRUE(std::filesystem::exists(dir / "Storage/Flash/book.swf"));
}

TEST(DemoGenerator, UnwritableFolderFailsCalmly)
{
    TempDir dir;
    // The program folder is a plain file: nothing can be created under it.
    dir.write("not-a-folder", "x");
    QString output;
    // Code 1 stands for a failed write, code 2 further down for wrong arguments.
    const int code = RunGenerator({dir.qpath("not-a-folder")}, &output);
    EXPECT_EQ(code, 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("could not write"))) << output.toStdString();
    EXPECT_EQ(TempDir::read(dir / "not-a-folder"), "x");

    // No folder, or an empty one, is a usage error: nothing is written to
    // the current directory.
    EXPECT_EQ(RunGenerator({}), 2);
    // One argument that is empty, where the call above passes none at all.
    EXPECT_EQ(RunGenerator({QString()}), 2);
}
