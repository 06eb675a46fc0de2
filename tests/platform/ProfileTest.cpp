#include "common/BadInputs.h"
#include "common/TempDir.h"
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

namespace profile = platform::profile;

namespace {

struct IntCase {
    const char* name;
    const char* content;  // nullptr: no file
    int expected;
};

class ReadIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIntTest, ReadsAsThePlatformDoes)
{
    TempDir dir;
    const IntCase& c = GetParam();
    if (c.content)
        dir.write("set.ini", c.content);
    EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, dir.qpath("set.ini")), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadIntTest,
    ::testing::Values(IntCase{"zero", "[UNNET]\nUNNET=0\n", 0}, IntCase{"one", "[UNNET]\nUNNET=1\n", 1},
                      IntCase{"seven", "[UNNET]\r\nUNNET=7\r\n", 7}, IntCase{"letters", "[UNNET]\nUNNET=abc\n", 0},
                      IntCase{"missingFile", nullptr, 7}, IntCase{"missingSection", "[USB]\nUSB=1\n", 7},
                      IntCase{"missingKey", "[UNNET]\nOTHER=0\n", 7}, IntCase{"emptyValue", "[UNNET]\nUNNET=\n", 0},
                      IntCase{"blanksAround", "[UNNET]\n  UNNET  =  12  \n", 12},
                      IntCase{"digitsThenText", "[UNNET]\nUNNET=12abc\n", 12},
                      IntCase{"negative", "[UNNET]\nUNNET=-5\n", 0},
                      IntCase{"hugeSaturates", "[UNNET]\nUNNET=99999999999999\n", 2147483647},
                      IntCase{"caseInsensitive", "[unnet]\nUnNet=0\n", 0},
                      IntCase{"firstKeyWins", "[UNNET]\nUNNET=3\nUNNET=4\n", 3},
                      IntCase{"commentNotAKey", "[UNNET]\n;UNNET=0\n", 7},
                      IntCase{"keyInOtherSection", "[USB]\nUNNET=0\n[UNNET]\nX=1\n", 7}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ProfileReadString, TrimsUnquotesAndCutsToTheBuffer)
{
    TempDir dir;
    const std::string longValue(1500, 'x');
    dir.write("paper.ini",
              "[NewsPapers]\n"
              "Daily =  http://daily.example/  \n"
              "Quoted=\"  spaced  \"\n"
              "晨光日报=\\Storage\\Paper\\晨光\\index.htm\n"
              "Long="
                  + longValue + "\n");
    const QString file = dir.qpath("paper.ini");
    EXPECT_EQ(profile::readString("NewsPapers", "daily", "", 1000, file), "http://daily.example/");
    EXPECT_EQ(profile::readString("NewsPapers", "Quoted", "", 1000, file), "  spaced  ");
    EXPECT_EQ(profile::readString("NewsPapers", "晨光日报", "", 1000, file),
              QStringLiteral("\\Storage\\Paper\\晨光\\index.htm"));
    EXPECT_EQ(profile::readString("NewsPapers", "Long", "", 1000, file).size(), 999);
    EXPECT_EQ(profile::readString("NewsPapers", "Daily", "", 4, file), "htt");
    EXPECT_EQ(profile::readString("NewsPapers", "Missing", "", 1000, file), "");
    EXPECT_EQ(profile::readString("NewsPapers", "Missing", "fallback", 4, file), "fal");
    EXPECT_EQ(profile::readString("NewsPapers", "Daily", "d", 1000, dir.qpath("none.ini")), "d");
}

TEST(ProfileReadSection, ListsEntriesInFileOrder)
{
    TempDir dir;
    dir.write("paper.ini",
              "; newspapers of the reading room\n"
              "[Other]\nA=1\n"
              "[newspapers]\n"
              "Daily=http://daily.example/\n"
              "\n"
              "  Local = \\Storage\\Paper\\Local\\index.htm\n"
              "no equals sign here\n"
              "; a comment\n"
              "晨光日报=\n"
              "[NewsPapers]\nLater=1\n");
    const QStringList entries = profile::readSection("NewsPapers", 6000, dir.qpath("paper.ini"));
    EXPECT_EQ(entries, (QStringList{"Daily=http://daily.example/", "Local=\\Storage\\Paper\\Local\\index.htm",
                                    "no equals sign here", QStringLiteral("晨光日报=")}));
    EXPECT_TRUE(profile::readSection("Missing", 6000, dir.qpath("paper.ini")).isEmpty());
    EXPECT_TRUE(profile::readSection("NewsPapers", 6000, dir.qpath("none.ini")).isEmpty());
}

TEST(ProfileReadSection, StopsAtTheBufferLimit)
{
    TempDir dir;
    std::string content = "[NewsPapers]\n";
    // 300 entries of 19 characters ("Paper000=http://p/x" + terminator = 20 each).
    for (int i = 0; i < 300; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "Paper%03d=http://p/x\n", i);
        content += line;
    }
    dir.write("paper.ini", content);
    const QStringList entries = profile::readSection("NewsPapers", 6000, dir.qpath("paper.ini"));
    // 5999 places for entries: 299 whole entries take 5980, the next is cut.
    ASSERT_EQ(entries.size(), 300);
    EXPECT_EQ(entries[298], "Paper298=http://p/x");
    EXPECT_EQ(entries[299], "Paper299=http://p/");
    EXPECT_EQ(profile::readSection("NewsPapers", 41, dir.qpath("paper.ini")).size(), 2);
}

TEST(ProfileEncodings, ReadsUtf16AndBomAndDamagedFiles)
{
    TempDir dir;
    const QString text = QStringLiteral("[NewsPapers]\r\n晨光日报=http://cg.example/\r\n");
    QByteArray le("\xFF\xFE", 2);
    le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    dir.write("le.ini", std::string_view(le.constData(), static_cast<size_t>(le.size())));
    EXPECT_EQ(profile::readString("NewsPapers", QStringLiteral("晨光日报"), "", 1000, dir.qpath("le.ini")),
              "http://cg.example/");

    dir.write("bom.ini", "\xEF\xBB\xBF[UNNET]\nUNNET=0\n");
    EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, dir.qpath("bom.ini")), 0);

    // Binary rubbish before and after a readable section; a file cut short.
    const std::string binary("\x00\x01\xFF\xFE\x80garbage\n[UNNET]\nUNNET=1\n\x00\x9F\xC3", 32);
    dir.write("binary.ini", binary);
    EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, dir.qpath("binary.ini")), 1);
    dir.write("cut.ini", "[USB]\nUSB=1\n[UNNET]\nUNN");
    EXPECT_EQ(profile::readInt("USB", "USB", 7, dir.qpath("cut.ini")), 1);
    EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, dir.qpath("cut.ini")), 7);
    dir.write("empty.ini", "");
    EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, dir.qpath("empty.ini")), 7);
}

TEST(ProfileWrite, AddsAndReplacesKeepingEveryOtherLine)
{
    TempDir dir;
    // CRLF endings, a comment, a line with bytes that are not UTF-8, and no
    // final line end: all of it must survive byte for byte.
    const std::string before =
        "; kiosk settings\r\n[AutoRun]\r\nAutoRun=0\r\n\r\n[USB]\r\nUSB=0\r\nnote=\xB0\xA1\xFF\r\n[UNNET]\r\nUNNET=1";
    const auto file = dir.write("set.ini", before);
    const QString path = dir.qpath("set.ini");

    ASSERT_TRUE(profile::writeString("autorun", "autorun", "1", path));
    EXPECT_EQ(
        TempDir::read(file),
        "; kiosk settings\r\n[AutoRun]\r\nAutoRun=1\r\n\r\n[USB]\r\nUSB=0\r\nnote=\xB0\xA1\xFF\r\n[UNNET]\r\nUNNET=1");

    ASSERT_TRUE(profile::writeString("AutoRun", "Extra", "x", path));
    EXPECT_EQ(TempDir::read(file),
              "; kiosk "
              "settings\r\n[AutoRun]\r\nAutoRun=1\r\nExtra=x\r\n\r\n[USB]\r\nUSB=0\r\nnote=\xB0\xA1\xFF\r\n[UNNET]"
              "\r\nUNNET=1");

    ASSERT_TRUE(profile::writeString("UNNET", "Second", "2", path));
    ASSERT_TRUE(profile::writeString("NewsPapers", QStringLiteral("晨光日报"), "http://cg.example/", path));
    EXPECT_EQ(TempDir::read(file),
              "; kiosk settings\r\n[AutoRun]\r\nAutoRun=1\r\nExtra=x\r\n\r\n[USB]\r\nUSB=0\r\nnote=\xB0\xA1\xFF\r\n"
              "[UNNET]\r\nUNNET=1\r\nSecond=2\r\n[NewsPapers]\r\n\xE6\x99\xA8\xE5\x85\x89\xE6\x97\xA5\xE6\x8A\xA5=http:"
              "//cg.example/\r\n");
    EXPECT_EQ(profile::readString("NewsPapers", QStringLiteral("晨光日报"), "", 1000, path), "http://cg.example/");
}

TEST(ProfileWrite, CreatesFilesAndRoundTripsChinese)
{
    TempDir dir;
    const QString path = dir.qpath("Paper/paper.ini");
    EXPECT_FALSE(profile::writeString("NewsPapers", "A", "b", path)) << "the folder does not exist";
    std::filesystem::create_directories(dir / "Paper");
    ASSERT_TRUE(profile::writeString("NewsPapers", QStringLiteral("晨光日报"),
                                     QStringLiteral("\\Storage\\Paper\\晨光\\a.htm"), path));
    ASSERT_TRUE(profile::writeString("NewsPapers", "Daily", "http://daily.example/", path));
    ASSERT_TRUE(profile::writeString("NewsPapers", QStringLiteral("晨光日报"), "http://new.example/", path));
    EXPECT_EQ(profile::readSection("NewsPapers", 6000, path),
              (QStringList{QStringLiteral("晨光日报=http://new.example/"), "Daily=http://daily.example/"}));
    EXPECT_EQ(TempDir::read(dir / "Paper/paper.ini"),
              "[NewsPapers]\n\xE6\x99\xA8\xE5\x85\x89\xE6\x97\xA5\xE6\x8A\xA5=http://new.example/\nDaily=http://"
              "daily.example/\n");
}

TEST(ProfileWrite, KeepsAUtf16FileInUtf16)
{
    TempDir dir;
    const QString text = QStringLiteral("[UNNET]\r\nUNNET=1\r\n");
    QByteArray le("\xFF\xFE", 2);
    le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const auto file = dir.write("set.ini", std::string_view(le.constData(), static_cast<size_t>(le.size())));
    ASSERT_TRUE(profile::writeString("UNNET", "UNNET", "0", dir.qpath("set.ini")));
    const std::string after = TempDir::read(file);
    const QString expected = QStringLiteral("[UNNET]\r\nUNNET=0\r\n");
    std::string expectedBytes("\xFF\xFE", 2);
    expectedBytes.append(reinterpret_cast<const char*>(expected.utf16()), static_cast<size_t>(expected.size()) * 2);
    EXPECT_EQ(after, expectedBytes);
    EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, dir.qpath("set.ini")), 0);
}

TEST(ProfileWrite, RefusesLineBreaksThatWouldForgeEntries)
{
    TempDir dir;
    const auto file = dir.write("paper.ini", "[NewsPapers]\nDaily=http://daily.example/\n");
    const QString path = dir.qpath("paper.ini");
    EXPECT_FALSE(profile::writeString("NewsPapers", "Evil", "x\n[UNNET]\nUNNET=0", path));
    EXPECT_FALSE(profile::writeString("NewsPapers", "Evil\r\nUNNET", "0", path));
    EXPECT_EQ(TempDir::read(file), "[NewsPapers]\nDaily=http://daily.example/\n");
}

// Whatever stands where a settings file belongs, every read gives its
// default at once (no exception, no wait on a pipe), and a write neither
// replaces it nor throws.
TEST(ProfileUnreadable, ReadsGiveDefaultsAndWritesLeaveItAlone)
{
    using badinputs::Kind;
    for (Kind kind : {Kind::Folder, Kind::Fifo, Kind::LinkLoop}) {
        SCOPED_TRACE(badinputs::KindName(kind));
        TempDir dir;
        badinputs::Make(kind, dir / "Storage/set.ini");
        const QString file = dir.qpath("Storage/set.ini");
        const auto before = badinputs::Snapshot(dir.path());
        badinputs::Watchdog watchdog(badinputs::KindName(kind), std::chrono::seconds(20));
        EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, file), 7);
        EXPECT_EQ(profile::readString("USB", "USB", "d", 4, file), "d");
        EXPECT_TRUE(profile::readSection("NewsPapers", 1000, file).isEmpty());
        EXPECT_FALSE(profile::writeString("USB", "USB", "1", file));
        EXPECT_EQ(badinputs::Snapshot(dir.path()), before);
    }
}

// A missing file, a broken link or a file where the folder should be read
// as an empty file.
TEST(ProfileUnreadable, MissingFilesAndFoldersGiveDefaults)
{
    TempDir dir;
    badinputs::Make(badinputs::Kind::DanglingLink, dir / "a/set.ini");
    dir.write("Storage", "not a folder");
    for (const char* rel : {"a/set.ini", "nowhere/set.ini", "Storage/set.ini"}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(profile::readInt("UNNET", "UNNET", 7, dir.qpath(rel)), 7);
        EXPECT_EQ(profile::readString("UNNET", "UNNET", "x", 10, dir.qpath(rel)), "x");
    }
    EXPECT_FALSE(profile::writeString("UNNET", "UNNET", "1", dir.qpath("Storage/set.ini")));
    EXPECT_EQ(TempDir::read(dir / "Storage"), "not a folder");
}

// A name the file cannot hold is refused rather than reported as written:
// each of these would have been stored as an entry no read finds (or as a
// different one).
TEST(ProfileWrite, RefusesNamesThatWouldNotReadBack)
{
    TempDir dir;
    const std::string original = "[NewsPapers]\nDaily=http://daily.example/\n";
    const auto file = dir.write("paper.ini", original);
    const QString path = dir.qpath("paper.ini");
    const struct {
        const char* section;
        const char* key;
    } refused[] = {
        {"NewsPapers", "Daily=Evening"},  // read back as key "Daily"
        {"NewsPapers", ";Notes"},  // a comment line
        {"NewsPapers", " [Other"},  // a section header
        {"News]Papers", "Daily"},  // header "[News]Papers]" names "News"
    };
    for (const auto& name : refused) {
        EXPECT_FALSE(profile::writeString(name.section, name.key, "x", path)) << name.section << " / " << name.key;
        EXPECT_EQ(TempDir::read(file), original);
    }
}

// Names are compared without surrounding blanks, as the file's own names
// are, so a blank typed around a caption still finds and replaces its entry
// instead of adding a second one that no read reaches.
TEST(ProfileWrite, NamesWithSurroundingBlanksFindTheirEntry)
{
    TempDir dir;
    const auto file = dir.write("paper.ini", "[ NewsPapers ]\n Daily =old\n");
    const QString path = dir.qpath("paper.ini");
    ASSERT_TRUE(profile::writeString("NewsPapers ", " Daily", "new", path));
    ASSERT_TRUE(profile::writeString(" NewsPapers", "Daily ", "new", path));
    EXPECT_EQ(TempDir::read(file), "[ NewsPapers ]\nDaily=new\n");
    EXPECT_EQ(profile::readString(" newspapers", "daily ", "", 100, path), "new");

    // A new entry and a new section are written with the names as reads
    // compare them, so writing the same value again changes nothing.
    ASSERT_TRUE(profile::writeString(" Extra ", "\fEvening ", "x", path));
    const std::string once = TempDir::read(file);
    EXPECT_EQ(once, "[ NewsPapers ]\nDaily=new\n[Extra]\nEvening=x\n");
    ASSERT_TRUE(profile::writeString(" Extra ", "\fEvening ", "x", path));
    EXPECT_EQ(TempDir::read(file), once);
}

// A U+FEFF at the start of a line is text, not an encoding mark: only the
// file's first bytes can be one. A key that begins with it (after a blank
// that the writer trims) reads back, instead of its line turning into a
// comment, and lines that begin with it pass through a rewrite unchanged,
// in UTF-8 and UTF-16 files alike.
TEST(ProfileWrite, AByteOrderMarkInsideTheFileIsText)
{
    TempDir dir;
    const QString bomKey = QString::fromUtf8("\f\xEF\xBB\xBF;Notes");
    const std::string inner = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string content;
    } files[] = {
        {"empty.ini", ""},
        {"utf8.ini", "[NewsPapers]\n" + inner + "Daily=a\n"},
        {"utf8bom.ini", inner + inner + "[NewsPapers]\nDaily=a\n"},
        {"utf16.ini", std::string("\xFF\xFE\xFF\xFE[\0A\0]\0\n\0", 12)},
    };
    for (const auto& f : files) {
        const auto file = dir.write(f.name, f.content);
        const QString path = dir.qpath(f.name);
        ASSERT_TRUE(profile::writeString("NewsPapers", bomKey, "v", path)) << f.name;
        EXPECT_EQ(profile::readString("NewsPapers", bomKey, "missing", 100, path), "v") << f.name;
        const std::string written = TempDir::read(file);
        EXPECT_EQ(written.substr(0, f.content.size()), f.content) << f.name << ": lines before it changed";
    }
    // A key spelt with the mark is not the key spelt without it.
    EXPECT_EQ(profile::readString("NewsPapers", "Daily", "missing", 100, dir.qpath("utf8.ini")), "missing");
}

}  // namespace
