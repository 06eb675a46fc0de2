// The media writers produce files that the real decoders accept, and fail
// cleanly, leaving nothing behind, when they cannot.
#include "demo/Fixtures.h"
#include "common/TempDir.h"
#include "Discover.h"

#include <QImage>
#include <QImageReader>
#include <QPdfDocument>
#include <gtest/gtest.h>

TEST(WritePdf, PagesAndChineseTextSurvive)
{
    TempDir dir;
    const QString file = dir.qpath("文章.pdf");
    ASSERT_TRUE(demo::fixtures::WritePdf(file, QStringLiteral("夜空中的星星"), 3,
                                         QStringLiteral("晴朗的夜晚，抬头仰望星空。\n月亮本身不发光。")));
    QPdfDocument doc;
    // The page count and text below need a loaded document.
    ASSERT_EQ(doc.load(file), QPdfDocument::Error::None);
    EXPECT_EQ(doc.pageCount(), 3);
    // Text that reads back means the CJK font was embedded with its mapping.
    // (Characters that share a glyph with a Kangxi radical, such as 入 or
    // 门, read back as the radical: the writer maps each glyph to the first
    // code point of the font that uses it. These test words avoid them.)
    EXPECT_TRUE(doc.getAllText(0).text().contains(QStringLiteral("夜空中的星星")));
    // The body is passed once, yet it must also be found on the third and last page (index 2).
    EXPECT_TRUE(doc.getAllText(2).text().contains(QStringLiteral("晴朗的夜晚")));
    doc.close();

    // Zero pages is refused, and so is a target whose folder does not exist.
    EXPECT_FALSE(demo::fixtures::WritePdf(dir.qpath("none.pdf"), QStringLiteral("x"), 0, QStringLiteral("x")));
    EXPECT_FALSE(
        demo::fixtures::WritePdf(dir.qpath("missing/folder.pdf"), QStringLiteral("x"), 2, QStringLiteral("x")));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.pdf"));
}

TEST(WriteImage, FormatsAndSizes)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* format;
        // The sizes include a tall picture, an odd width of 123 and the smallest possible picture,
        // 1 x 1.
        int w, h;
    } cases[] = {
        {"a.jpg", "jpg", 640, 480}, {"b.png", "png", 300, 700}, {"c.bmp", "bmp", 123, 45}, {"d.jpg", "jpg", 1, 1}};
    for (const Case& c : cases) {
        const QString file = dir.qpath(c.name);
        ASSERT_TRUE(
            demo::fixtures::WriteImage(file, c.w, c.h, QString::fromLatin1(c.format), 3, QStringLiteral("远山")))
            << c.name;
        QImageReader reader(file);
        // Qt reports its JPEG reader as "jpeg" even though "jpg" is accepted for writing, hence
        // the translation. Asking the reader checks the file's real content against the format
        // wanted.
        EXPECT_EQ(reader.format(), QByteArray(c.format) == "jpg" ? QByteArray("jpeg") : QByteArray(c.format));
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), QSize(c.w, c.h)) << c.name;
    }
    // Different seeds give different pictures.
    ASSERT_TRUE(demo::fixtures::WriteImage(dir.qpath("s1.png"), 64, 48, QStringLiteral("png"), 1));
    ASSERT_TRUE(demo::fixtures::WriteImage(dir.qpath("s2.png"), 64, 48, QStringLiteral("png"), 2));
    // Compares pixels. Size and format are the same for both files, so only the seed can make the
    // difference.
    EXPECT_NE(QImage(dir.qpath("s1.png")), QImage(dir.qpath("s2.png")));

    // An unknown format and a zero width are both refused before a file remains under the
    // requested name.
    EXPECT_FALSE(demo::fixtures::WriteImage(dir.qpath("x.xyz"), 10, 10, QStringLiteral("xyz"), 1));
    EXPECT_FALSE(demo::fixtures::WriteImage(dir.qpath("zero.png"), 0, 10, QStringLiteral("png"), 1));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.xyz"));
    EXPECT_FALSE(std::filesystem::exists(dir / "zero.png"));
}

TEST(WriteVideo, EveryKindDecodesWithItsStreams)
{
    TempDir dir;
    using demo::fixtures::MediaKind;
    struct Case {
        MediaKind kind;
        // Expected streams for each kind: Wmv is written without sound, Wma and Mp3 without a
        // picture.
        int video, audio;
    } cases[] = {{MediaKind::Avi, 1, 1}, {MediaKind::Wmv, 1, 0}, {MediaKind::Asf, 1, 1},
                 {MediaKind::Wma, 0, 1}, {MediaKind::Mp3, 0, 1}, {MediaKind::Mov, 1, 1}};
    demo::fixtures::VideoOptions o;
    o.width = 320;
    o.height = 180;
    o.caption = QStringLiteral("测试 片段");
    for (const Case& c : cases) {
        // The space and the Chinese characters in the name go through both the writer and the
        // discoverer's URI.
        const QString file = dir.qpath("clip 片段." + demo::fixtures::Extension(c.kind).toStdString());
        ASSERT_TRUE(demo::fixtures::WriteVideo(file, c.kind, 2.0, o)) << file.toStdString();
        const Discovered d = Discover(file);
        SCOPED_TRACE(file.toStdString());
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.videoStreams, c.video);
        EXPECT_EQ(d.audioStreams, c.audio);
        // Anything from 1.8 to 2.2 seconds passes, because encoded audio and video come in whole
        // frames that need not end exactly at 2.0.
        EXPECT_NEAR(d.seconds, 2.0, 0.2);
        // No file with ".part" added to the name may be left after a success.
        EXPECT_FALSE(QFile::exists(file + ".part"));
    }
}

TEST(WriteVideo, FailureLeavesNoFile)
{
    TempDir dir;
    EXPECT_FALSE(demo::fixtures::WriteVideo(dir.qpath("missing/clip.avi"), demo::fixtures::MediaKind::Avi, 1.0));
    // The writer must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_FALSE(demo::fixtures::WriteVideo(dir.qpath("zero.avi"), demo::fixtures::MediaKind::Avi, 0.0));
    demo::fixtures::VideoOptions odd;
    // Only the width is changed; the other options keep their defaults, so the refusal is down to
    // the 5.
    odd.width = 5;
    EXPECT_FALSE(demo::fixtures::WriteVideo(dir.qpath("tiny.avi"), demo::fixtures::MediaKind::Avi, 1.0, odd));
    // Looks at the whole folder, so a leftover under any name fails, not just the requested ones.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
