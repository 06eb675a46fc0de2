/*
 * Checks which file names count as pictures and which entries of a folder become items. Each
 * spider test sets up a temporary folder, runs Scan over it through the null device's file system,
 * and compares the item names or their count with what was written. IsScanned is false until Scan
 * has run, so the items are read only after it.
 */
#include "WallFixtures.h"
#include "common/TempDir.h"

#include "wall/CLocalImageItem.h"
#include "wall/CLocalImageSpider.h"
#include "wall/CWallDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using era::spider::CLocalImageSpider;
using era::spider::IsPictureFileName;
using era::wall::CLocalImageItem;

TEST(IsPictureFileName, NameTable)
{
    struct Case {
        const char* name;
        bool picture;
    };
    // The ending alone decides and needs no dot: "abmp" and "jpg" count, while "pg" is too short.
    // Byte 0xC7 is 'G' (0x47) with the top bit set, so folding that drops that bit would fail
    // here.
    const Case cases[] = {
        {"photo.JPG", true},
        {"Photo.Png", true},
        {"x.BMP", true},
        {"scan.jpeg", true},
        {"scan.JPEG", true},
        {"abmp", true},
        {"jpg", true},
        {"a.jPeG", true},
        {"photo.gif", false},
        {"photo.jpe", false},
        {"photo.tif", false},
        {"pg", false},
        {"", false},
        {"photo.jpg ", false},
        {"photo.jpg.txt", false},
        {"x.pnh", false},
        // Only ASCII letters fold: a non-ASCII byte never matches a letter.
        {"x.jp\xc7", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPictureFileName(c.name), c.picture) << c.name;
}

namespace {
std::set<std::string> Names(CLocalImageSpider& spider)
{
    // A set hides order and repeats, so a check for duplicates has to use the item count.
    std::set<std::string> names;
    auto items = spider.GetItems();
    for (irr::u32 i = 0; i < items.size(); ++i)
        names.insert(static_cast<CLocalImageItem*>(items[i])->GetName().c_str());
    return names;
}
}  // namespace

TEST(CLocalImageSpider, ScansPicturesOfTheFolderItEnters)
{
    wallfixtures::NullDevice dev;
    TempDir dir;
    for (const char* name : {"a.jpg", "b.PNG", "c.bmp", "d.jpeg", "notes.txt", "e.gif"})
        dir.write(name, "x");
    // Its name would pass the picture name check, so only its being a folder keeps it out.
    std::filesystem::create_directory(dir / "folder.jpg");  // a folder is never an item
    dir.write("folder.jpg/inner.jpg", "x");  // nor is anything inside it

    const auto before = std::filesystem::current_path();
    CLocalImageSpider spider(dir.path().c_str(), dev.device()->getFileSystem());
    EXPECT_FALSE(spider.IsScanned());
    spider.Scan();
    EXPECT_TRUE(spider.IsScanned());
    EXPECT_EQ(std::filesystem::current_path(), before) << "the folder is listed, never entered";
    EXPECT_EQ(Names(spider), (std::set<std::string>{"a.jpg", "b.PNG", "c.bmp", "d.jpeg"}));

    // A second scan appends every picture again.
    spider.Scan();
    // Four pictures scanned twice make 8 items; Names would still show four.
    EXPECT_EQ(spider.GetItems().size(), 8u);
}

TEST(CLocalImageSpider, EmptyFolderAndFolderThatCannotBeEntered)
{
    wallfixtures::NullDevice dev;
    TempDir empty;
    auto* fs = dev.device()->getFileSystem();
    {
        CLocalImageSpider spider(empty.path().c_str(), fs);
        spider.Scan();
        EXPECT_TRUE(spider.IsScanned());
        EXPECT_EQ(spider.GetItems().size(), 0u);
    }
    // A folder that is gone has no pictures; no other folder is listed in
    // its place.
    CLocalImageSpider spider((empty.path() / "missing").c_str(), fs);
    spider.Scan();
    // Tells that Scan ran, not that the folder existed.
    EXPECT_TRUE(spider.IsScanned());
    EXPECT_EQ(spider.GetItems().size(), 0u);
}

TEST(CLocalImageSpider, OddFileNamesAreKeptByteForByte)
{
    wallfixtures::NullDevice dev;
    TempDir dir;
    const std::string latin1 = "caf\xe9.jpg";  // not UTF-8
    // The leading and doubled spaces would show any trimming or collapsing of names.
    const std::string spaced = " two  spaces .png";
    dir.write(latin1, "x");
    dir.write(spaced, "x");
    CLocalImageSpider spider(dir.path().c_str(), dev.device()->getFileSystem());
    spider.Scan();
    EXPECT_EQ(Names(spider), (std::set<std::string>{latin1, spaced}));
}
