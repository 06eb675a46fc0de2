/*
 * Runs CContentList over small folder trees on disk and checks the three views it gives: the
 * nested entries, the flat list of files, and the index of the file that follows a given one. Scan
 * fills the first two and must run before NextIndex can find anything. Since the scan keeps the
 * file system's order, the tests sort results or take their expectations from the scanned list
 * itself.
 */
#include "common/TempDir.h"
#include "library/ContentList.h"
#include "platform/files/Paths.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using library::CContentList;
using library::ContentEntry;

// The entries as one line, each folder's entries sorted (the scan keeps
// the file system's order): "A(x.pdf) B(C(y.pdf))".
std::string Render(const std::vector<ContentEntry>& entries)
{
    std::vector<std::string> parts;
    // The recursion sorts a folder's children before the folder becomes one string of its parent.
    // A folder with no entries still prints its brackets, as in "P1()", which tells it from a
    // file.
    for (const ContentEntry& e : entries)
        parts.push_back(e.name.toStdString() + (e.IsFolder() ? "(" + Render(e.children) + ")" : ""));
    // Sorting goes by byte value, so capitals come first: "BIG.PDF" stands before "deep(...)".
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : " ") + p;
    return out;
}

TEST(ContentListTest, ScanKeepsTheFoldersThatLeadToAMatchingFile)
{
    struct Case {
        const char* what;
        std::vector<const char*> files;  // under the category folder
        QStringList extensions;
        // When false, the extensions still decide which folders stay, but no file gets an entry or
        // a place in Files().
        bool listFiles;
        std::string tree;
        std::vector<const char*> listed;  // the files listed, sorted
    };
    // One matching file at any depth keeps the whole chain above it: "P3/deep/b.PNG" keeps P3 and
    // deep. "B/C/readme.txt" matches nothing, so both B and C vanish.
    const Case cases[] = {
        {"articles",
         {"A/x.pdf", "Empty/notes.txt", "B/C/readme.txt", "top.pdf"},
         {"pdf"},
         true,
         "A(x.pdf) top.pdf",
         {"A/x.pdf", "top.pdf"}},
        {"case and dots",
         {"BIG.PDF", "notes.pdf.bak", "xpdf", "deep/er/Mixed.Pdf"},
         {"pdf"},
         true,
         "BIG.PDF deep(er(Mixed.Pdf)) xpdf",
         {"BIG.PDF", "deep/er/Mixed.Pdf", "xpdf"}},
        {"albums are folders only",
         {"P1/a.jpg", "P2/notes.txt", "P3/deep/b.PNG", "loose.jpg"},
         {"jpg", "png", "bmp"},
         false,
         "P1() P3(deep())",
         {}},
        {"videos of several kinds",
         {"a.avi", "b.WMV", "c.mp4", "d/e.mp3"},
         {"avi", "wmv", "mp3"},
         true,
         "a.avi b.WMV d(e.mp3)",
         {"a.avi", "b.WMV", "d/e.mp3"}},
        {"nothing matches", {"a.txt", "b/c.doc"}, {"pdf"}, true, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const char* f : c.files)
            dir.write(std::string("Cat/") + f, "x");
        CContentList list;
        list.Scan(dir.qpath("Cat"), c.extensions, c.listFiles);
        EXPECT_EQ(Render(list.Entries()), c.tree);
        QStringList expected;
        for (const char* f : c.listed)
            expected << dir.qpath(std::string("Cat/") + f);
        // Sorted on a copy because the scan order is not fixed; the listed names above must
        // therefore be written in sorted order.
        QStringList files = list.Files();
        files.sort();
        EXPECT_EQ(files, expected);
    }
}

TEST(ContentListTest, ScanSurvivesLinkLoopsOddNamesAndAMissingFolder)
{
    TempDir dir;
    dir.write("Cat/with space/文章 一.pdf", "x");
    // These bytes are not valid UTF-8. The name must still lead back to the file after its trip
    // through QString, which the loop below checks on disk.
    dir.write("Cat/bytes\xFF\xFE/r\xE9sum\xE9.pdf", "x");
    std::filesystem::create_directory_symlink(dir / "Cat", dir / "Cat/loop");
    std::filesystem::create_directory_symlink(dir / "Cat/with space", dir / "Cat/again");
    CContentList list;
    list.Scan(dir.qpath("Cat"), {"pdf"}, true);
    // The loop back to the folder itself is read once; a second link to a
    // folder beside it is an ordinary folder.
    ASSERT_EQ(list.Files().size(), 3);
    for (const QString& file : list.Files())
        EXPECT_TRUE(std::filesystem::is_regular_file(platform::files::toPath(file))) << file.toStdString();

    // A new scan replaces the old result, so the three files found before must be gone even though
    // this folder does not exist.
    list.Scan(dir.qpath("Missing"), {"pdf"}, true);
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_TRUE(list.Files().isEmpty());
}

TEST(ContentListTest, TheNextVideoFollowsTheListAndWrapsAround)
{
    TempDir dir;
    for (const char* f : {"Storage/Vedio/a.avi", "Storage/Vedio/b.avi", "Storage/Vedio/c.avi"})
        dir.write(f, "x");
    CContentList list;
    EXPECT_EQ(list.NextIndex(QStringLiteral("./Storage/Vedio/a.avi")), -1) << "an empty list has no next";
    list.Scan(dir.qpath("Storage/Vedio"), {"avi"}, true);
    const QStringList files = list.Files();
    ASSERT_EQ(files.size(), 3);
    // Builds the relative form from the scanned entry's last part, so the cases hold whatever
    // order the file system gave.
    const auto relative = [&](qsizetype i) { return "./Storage/Vedio/" + files[i].section(u'/', -1); };
    struct Case {
        QString current;
        qsizetype next;
    };
    // With three files the index after 2 wraps to 0, while -1 is kept for a path that is not in
    // the list.
    const Case cases[] = {
        {relative(0), 1},
        {relative(1), 2},
        {relative(2), 0},  // after the last, the first
        {files[1], 2},  // a full path too
        {"/" + relative(0), 1},  // leading dots and separators do not count
        {"./Storage/Vedio/unknown.avi", -1},
        {".\\Storage\\Vedio\\" + files[0].section(u'/', -1), -1},  // separators must match the list
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.NextIndex(c.current), c.next) << c.current.toStdString();
}

}  // namespace
