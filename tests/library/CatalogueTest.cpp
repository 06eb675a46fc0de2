/*
 * Checks the rules that turn names and codes into content: which file names belong to a category,
 * what the category table holds, where paths lie under the content root, and how set.ini and
 * newspaper captions are read. The tests mainly run tables of cases through free functions of the
 * catalogue. Those functions share one content root, which SetContentRoot changes and an empty
 * string puts back to the program folder, so a test that moves it must reset it before it ends.
 */
#include "common/TempDir.h"
#include "platform/files/Paths.h"
#include "library/Catalogue.h"

#include <gtest/gtest.h>

using namespace catalogue;

namespace {

// Dereferences the row without a check, so pass only a category that has one; CAT_AR would give a
// null pointer here.
QStringList extensionsOf(Category c)
{
    return categoryInfo(c)->extensions;
}

TEST(Catalogue, ExtensionMatching)
{
    struct Case {
        const char* name;
        Category category;
        bool matches;
    };
    // A name matches when its end equals an extension, and no dot is needed: "xpdf" ends in "pdf",
    // while "notes.pdf.bak" ends in "bak". "clip.mpg" fails because the video list has "mpeg" and
    // "mpe" but not "mpg".
    const Case cases[] = {
        {"Film.AVI", CAT_VIDEO, true},
        {"song.Mp3", CAT_VIDEO, true},
        {"a.RMVB", CAT_VIDEO, true},
        {"clip.mp4", CAT_VIDEO, false},
        {"clip.mpg", CAT_VIDEO, false},
        {"talk.wmv", CAT_VIDEO, true},
        {"Report.PDF", CAT_ARTICLE, true},
        {"xpdf", CAT_ARTICLE, true},
        {"notes.pdf.bak", CAT_ARTICLE, false},
        {"pdf", CAT_ARTICLE, true},
        {"swf", CAT_FLASH, true},
        {"testswf", CAT_FLASH, true},
        {"book.SWF", CAT_FLASH, true},
        {"photo.JPG", CAT_PICTURE, true},
        {"scan.Bmp", CAT_PICTURE, true},
        {"photo.jpeg", CAT_PICTURE, false},
        {"", CAT_ARTICLE, false},
        {"df", CAT_ARTICLE, false},
        // Only A-Z fold: a full-width "ＰＤＦ" is not "pdf".
        {"x.\xEF\xBC\xB0\xEF\xBC\xA4\xEF\xBC\xA6", CAT_ARTICLE, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesExtension(QString::fromUtf8(c.name), extensionsOf(c.category)), c.matches) << c.name;
}

TEST(Catalogue, CategoryTable)
{
    ASSERT_EQ(categories().size(), 5u);
    // A code without a row gives null rather than a default row, so callers have to test the
    // pointer.
    EXPECT_EQ(categoryInfo(CAT_AR), nullptr);
    EXPECT_EQ(categoryInfo(5), nullptr);
    // List equality also compares order, so reordering the extensions fails here.
    EXPECT_EQ(categoryInfo(CAT_VIDEO)->extensions, (QStringList{"avi", "wma", "mp3", "mov", "mmm", "mid", "rmi", "mpeg",
                                                                "mpe", "rm", "rmvb", "asf", "wmv"}));
    const auto info = [](Category c) { return *categoryInfo(c); };
    EXPECT_EQ(info(CAT_ARTICLE).key, "Article");
    // The key is spelled like the folder "/Storage/Vedio" that CategoryFolder returns; the two
    // must change together.
    EXPECT_EQ(info(CAT_VIDEO).key, "Vedio");
    EXPECT_EQ(info(CAT_PICTURE).key, "Picture");
    EXPECT_EQ(info(CAT_FLASH).key, "Flash");
    EXPECT_EQ(info(CAT_PAPER).rootCaption, QStringLiteral("主页"));
    EXPECT_EQ(info(CAT_ARTICLE).rootCaption, QStringLiteral("文章"));
    EXPECT_EQ(info(CAT_VIDEO).rootCaption, QStringLiteral("影音"));
    EXPECT_EQ(info(CAT_PICTURE).rootCaption, QStringLiteral("图片"));
    EXPECT_EQ(info(CAT_FLASH).rootCaption, QStringLiteral("动画"));
    EXPECT_EQ(info(CAT_PAPER).itemImage, IMAGE_PAPER);
    EXPECT_EQ(info(CAT_ARTICLE).itemImage, IMAGE_PDF);
    EXPECT_EQ(info(CAT_VIDEO).itemImage, IMAGE_VIDEO);
    EXPECT_EQ(info(CAT_PICTURE).itemImage, 5);
    EXPECT_EQ(info(CAT_FLASH).itemImage, IMAGE_FLASH);
    EXPECT_FALSE(info(CAT_PICTURE).listsFiles);
}

TEST(Catalogue, EveryContentPathComesFromTheOneRoot)
{
    // The program folder; a test's folder in its place while it is set.
    const QString program = platform::files::programFolder();
    TempDir dir;
    const QString root = dir.qpath();
    for (const QString& r : {root, program}) {
        // The second round passes an empty string, which must select the program folder. Running
        // both rounds in one process also shows that no path is kept from the earlier root.
        SetContentRoot(r == program ? QString() : r);
        SCOPED_TRACE(r.toStdString());
        EXPECT_EQ(ContentRoot(), r);
        EXPECT_EQ(StorageRoot(), r + "/Storage");
        EXPECT_EQ(PaperIni(), r + "/Storage/Paper/paper.ini");
        EXPECT_EQ(SetIni(), r + "/Storage/set.ini");
        EXPECT_EQ(PasswordFile(), r + "/Password.dat");
        EXPECT_EQ(HomePage(), r + QStringLiteral("/Storage/Paper/Wendmark办公指南/index.htm"));
        const std::pair<int, QString> folders[] = {
            {CAT_ARTICLE, "/Storage/Article"},
            {CAT_VIDEO, "/Storage/Vedio"},
            {CAT_PICTURE, "/Storage/Picture"},
            {CAT_FLASH, "/Storage/Flash"},
            {CAT_PAPER, ""},
            {CAT_AR, ""},
        };
        // An empty folder means the category has none, so the result must be empty and not the
        // bare root.
        for (const auto& [code, folder] : folders)
            EXPECT_EQ(CategoryFolder(code), folder.isEmpty() ? QString() : r + folder) << code;
        // Leading "./" parts are dropped, even repeated ones, before the root is put in front; an
        // absolute path stays as it is.
        const std::pair<QString, QString> paths[] = {
            {"./Storage/Article/A/x.pdf", r + "/Storage/Article/A/x.pdf"},
            {"Storage/Vedio/a.avi", r + "/Storage/Vedio/a.avi"},
            {"././Storage/Flash/b.swf", r + "/Storage/Flash/b.swf"},
            {"/elsewhere/Storage/x.pdf", "/elsewhere/Storage/x.pdf"},
        };
        for (const auto& [path, resolved] : paths)
            EXPECT_EQ(ResolvePath(path), resolved) << path.toStdString();
    }
    SetContentRoot({});
}

TEST(Catalogue, OnlineFlagFromSetIni)
{
    struct Case {
        const char* content;  // nullptr: no file
        int online;
    };
    // The flag is the reverse of UNNET: 0 gives online 1, and 1 or 7 gives 0. Text such as "abc"
    // counts as 0 and so means online, but a missing file or key means offline.
    const Case cases[] = {
        {"[UNNET]\nUNNET=0\n", 1},
        {"[UNNET]\nUNNET=1\n", 0},
        {"[UNNET]\nUNNET=7\n", 0},
        {"[UNNET]\nUNNET=abc\n", 1},
        {nullptr, 0},
        {"[USB]\nUSB=1\n", 0},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps an earlier set.ini out of the case that has no file.
        TempDir dir;
        if (c.content)
            dir.write("set.ini", c.content);
        EXPECT_EQ(ReadOnlineFlag(dir.qpath("set.ini")), c.online) << (c.content ? c.content : "no file");
    }
}

TEST(Catalogue, MirrorTableFollowsTheMirrorPathForm)
{
    for (const MirrorEntry& entry : mirrorTable()) {
        EXPECT_EQ(MirrorPage(entry.caption), entry.page);
        EXPECT_TRUE(entry.page.startsWith("/Storage/Paper/" + entry.caption + "/"));
        EXPECT_TRUE(entry.page.contains("/html/"));
        EXPECT_TRUE(entry.page.endsWith(".htm"));
    }
    EXPECT_EQ(MirrorPage("Unknown"), "");
}

}  // namespace
