// The SWF encoder's bit packing, checked against hand-encoded bytes, and
// whole movies read back by an independent reader.
#include "demo/Fixtures.h"
#include "demo/SwfWriter.h"
#include "common/TempDir.h"
#include "SwfReader.h"

#include <gtest/gtest.h>

using namespace demo::fixtures::swf;

namespace {

// Takes ints so that the expected bytes can be written as plain hex constants without a narrowing
// error.
std::vector<std::uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& file)
{
    const std::string s = TempDir::read(file);
    return {s.begin(), s.end()};
}

}  // namespace

// The width is the smallest two's complement field that holds the value. 63 is 0111111 and fits
// seven bits, 64 needs an eighth for the sign, and -64 still fits seven. Zero takes one bit.
TEST(SwfBits, SignedFieldWidths)
{
    struct Case {
        std::int32_t value;
        int bits;
    } cases[] = {{0, 1},  {-1, 1},  {1, 2},      {-2, 2},     {2, 3},       {63, 7},    {-64, 7},
                 {64, 8}, {-65, 8}, {11000, 15}, {40000, 17}, {-65536, 17}, {65536, 18}};
    for (const Case& c : cases)
        EXPECT_EQ(SignedBits({c.value}), c.bits) << c.value;
    // Fields that share a width take that of the widest value: -100 needs eight bits.
    EXPECT_EQ(SignedBits({3, -100, 20}), 8);
}

TEST(SwfBits, RectEncodings)
{
    struct Case {
        std::int32_t xMin, xMax, yMin, yMax;
        std::vector<std::uint8_t> expected;
    };
    // A five-bit width comes first, then four fields of that width, padded to a whole byte. For
    // the stage, 11000 needs 15 bits, so 5 + 4 * 15 = 65 bits fill nine bytes.
    const Case cases[] = {
        // The 550 x 400 pixel stage every Flash tutorial shows.
        {0, 11000, 0, 8000, bytes({0x78, 0x00, 0x05, 0x5f, 0x00, 0x00, 0x0f, 0xa0, 0x00})},
        {0, 0, 0, 0, bytes({0x08, 0x00})},
        {0, 20, 0, 20, bytes({0x30, 0x0a, 0x00, 0xa0})},
        {-20, 20, -1, 0, bytes({0x35, 0x8a, 0x7e, 0x00})},
        {0, 40000, -65536, 65535, bytes({0x88, 0x00, 0x01, 0x38, 0x81, 0x00, 0x00, 0x7f, 0xff, 0x80})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeRect(c.xMin, c.xMax, c.yMin, c.yMax), c.expected) << c.xMax << " " << c.yMin;
}

TEST(SwfBits, MatrixEncodings)
{
    // Identity: no scale, no rotation, zero-width translation.
    EXPECT_EQ(EncodeMatrix(Matrix{}), bytes({0x00}));

    Matrix move;
    move.tx = 20;
    move.ty = -20;
    // 0 0 00110 010100 101100 -> 00001100 10100101 100(00000)
    EXPECT_EQ(EncodeMatrix(move), bytes({0x0c, 0xa5, 0x80}));

    Matrix half;
    half.scaleX = 0.5;
    half.scaleY = 0.5;
    // 1 10001 01000000000000000 01000000000000000 0 00000 (0.5 is 0x8000
    // in 16.16, which needs 17 signed bits)
    EXPECT_EQ(EncodeMatrix(half), bytes({0xc5, 0x00, 0x00, 0x80, 0x00, 0x00}));
}

TEST(SwfBits, TagHeadersSwitchToTheLongFormAt63Bytes)
{
    const auto shortTag = Tag(TAG_SHOW_FRAME, {});
    // Code 1 shifted up by six is 0x0040, stored low byte first.
    EXPECT_EQ(shortTag, bytes({0x40, 0x00}));

    // 62 is the longest body the short form can describe, because 63 is the mark for the long one.
    const std::vector<std::uint8_t> body62(62, 0xab), body63(63, 0xab);
    const auto a = Tag(TAG_DEFINE_SHAPE, body62);
    ASSERT_EQ(a.size(), 64u);
    // 2 * 64 + 62 is 190, which fits the low byte and leaves the high byte 0.
    EXPECT_EQ(a[0], (2 << 6 | 62) & 0xff);
    EXPECT_EQ(a[1], (2 << 6) >> 8);

    const auto b = Tag(TAG_DEFINE_SHAPE, body63);
    // Two header bytes, four for the length and 63 of body.
    ASSERT_EQ(b.size(), 69u);
    EXPECT_EQ(b[0], 0xbf);  // code 2, length 0x3f: a 32-bit length follows
    EXPECT_EQ(b[1], 0x00);
    EXPECT_EQ(b[2], 63);
    EXPECT_EQ(b[3], 0);
}

TEST(SwfBits, CircleOutlinesCloseForEveryRadius)
{
    // Eight rounded curve segments must stay inside the declared bounds and
    // bring the pen back to the start, or the fill leaks.
    for (int radius : {1, 7, 40, 333, 800, 4000, 20000}) {
        ShapeBuilder shape(1);
        shape.solidFill({1, 2, 3});
        // Unequal offsets of both signs bring in the effects of rounding: radius 7 gives 2 and -3.
        shape.circle(radius / 3, -radius / 2, radius);
        const auto body = shape.body();
        int open = 0;
        // The body comes without its tag header, so reading starts at position 0 and must end at
        // its size.
        EXPECT_TRUE(swftest::readShape(body, 0, body.size(), open)) << radius;
        EXPECT_EQ(open, 0) << radius;
    }
}

TEST(SwfMovie, WholeMovieReadsBack)
{
    TempDir dir;
    struct Case {
        int width, height, fps, frames;
    } cases[] = {{550, 400, 24, 72}, {320, 240, 12, 1}, {1920, 1080, 30, 300}, {2000, 2000, 60, 5}};
    // One case has a single frame, where nothing is left to move.
    for (const Case& c : cases) {
        demo::fixtures::SwfOptions o;
        o.width = c.width;
        o.height = c.height;
        o.fps = c.fps;
        o.frames = c.frames;
        const auto file = dir / "movie.swf";
        // Every case writes to the same name, so a later movie has to replace the earlier one
        // completely.
        ASSERT_TRUE(demo::fixtures::WriteSwf(dir.qpath("movie.swf"), o)) << c.width;
        const auto data = readAll(file);
        const swftest::Movie m = swftest::readMovie(data);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(m.error, "");
        EXPECT_EQ(m.signature, "FWS");
        EXPECT_EQ(m.version, 8);
        EXPECT_EQ(m.lengthField, data.size());
        EXPECT_EQ(m.stage.xMin, 0);
        // SWF measures in twips, 20 to the pixel: 550 pixels are 11000.
        EXPECT_EQ(m.stage.xMax, c.width * 20);
        EXPECT_EQ(m.stage.yMax, c.height * 20);
        // Whole rates are exact in 8.8 fixed point, so no tolerance is needed.
        EXPECT_DOUBLE_EQ(m.fps, c.fps);
        EXPECT_EQ(m.frameCount, c.frames);
        EXPECT_EQ(m.showFrames, c.frames);
        EXPECT_EQ(m.shapes, 5);
        EXPECT_EQ(m.openOutlines, 0);
        EXPECT_TRUE(m.endsWithEndTag);
        // Three moving objects per frame after the five placed first.
        EXPECT_EQ(m.tagCounts.at(TAG_PLACE_OBJECT2), 5 + 3 * (c.frames - 1));
    }
}

TEST(SwfMovie, RefusesSizesTheFormatCannotHold)
{
    TempDir dir;
    demo::fixtures::SwfOptions o;
    o.width = 5000;  // edges of 100000 twips do not fit a 17-bit field
    EXPECT_FALSE(demo::fixtures::WriteSwf(dir.qpath("big.swf"), o));
    // Back to the defaults, so that the frame count is the only thing wrong in the second attempt.
    o = {};
    o.frames = 0;
    EXPECT_FALSE(demo::fixtures::WriteSwf(dir.qpath("none.swf"), o));
    EXPECT_FALSE(std::filesystem::exists(dir / "big.swf"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.swf"));
}
