#include "WallFixtures.h"
#include "common/BadInputs.h"
#include "common/TempDir.h"

#include "wall/CLocalImageItem.h"
#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/IrrPtr.h"
#include "wall/WallImage.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

using era::wall::CLocalImageItem;
using era::wall::CWallDevice;
using irr::video::IImage;

namespace {

// Keeps the reference a create call hands over.
era::wall::IrrPtr<IImage> Own(IImage* image)
{
    return era::wall::IrrPtr<IImage>::Adopt(image);
}

irr::u32 Alpha(IImage* image, irr::u32 x, irr::u32 y)
{
    return image->getPixel(x, y).getAlpha();
}

class WallImageTest : public ::testing::Test {
protected:
    // The pictures' folder, as the spider spells it (absolute, links resolved).
    std::string Folder() const { return std::filesystem::canonical(dir.path()).string(); }
    // The wall image the kiosk makes of an item (no cache), as an engine image
    // for the checks; null when the item gives none.
    era::wall::IrrPtr<IImage> WallImageOf(CLocalImageItem& item)
    {
        std::vector<irr::u32> pixels(era::wall::kWallImageMaxPixels);
        era::wall::WallImageInfo info;
        if (!item.CreateWallPixels(dev.device(), nullptr, pixels.data(), info))
            return {};
        auto image = Own(dev.device()->getVideoDriver()->createImage(
            irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(info.width, info.height)));
        if (image->getPitch() != info.width * 4)
            return {};
        std::memcpy(image->lock(), pixels.data(), std::size_t(info.width) * info.height * 4);
        image->unlock();
        return image;
    }

    wallfixtures::NullDevice dev;
    TempDir dir;
};

}  // namespace

TEST_F(WallImageTest, SizeTable)
{
    struct Case {
        int w, h, fitW, fitH;
        bool png;
    };
    const Case cases[] = {
        {4000, 3000, 960, 720, false}, {3000, 4000, 540, 720, false}, {1000, 750, 960, 720, true},
        {1001, 751, 959, 720, true},   {100, 50, 960, 480, true},     {100, 50, 960, 480, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h) + (c.png ? ".png" : ".jpg");
        if (c.png)
            wallfixtures::WritePng(dir / name, c.w, c.h);
        else
            wallfixtures::WriteJpeg(dir / name, c.w, c.h);
        CLocalImageItem item(Folder(), name.c_str());
        const auto image = WallImageOf(item);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->getColorFormat(), irr::video::ECF_A8R8G8B8) << name;
        EXPECT_EQ(image->getDimension().Width, irr::u32(c.fitW + 14)) << name;
        EXPECT_EQ(image->getDimension().Height, irr::u32(c.fitH + 14)) << name;
        EXPECT_FLOAT_EQ(item.GetAspect(), float(double(c.h) / c.w)) << name;
    }
}

TEST_F(WallImageTest, BorderAlphasBandsAndCorners)
{
    // Two colour halves show that the picture is copied unturned and that red
    // and blue are not swapped.
    wallfixtures::WritePng(dir / "halves.png", 100, 50, [](int x, int) { return x < 50 ? 0xFF0000u : 0x0000FFu; });
    CLocalImageItem item(Folder(), "halves.png");
    const auto image = WallImageOf(item);
    ASSERT_TRUE(image);
    const irr::u32 W = image->getDimension().Width, H = image->getDimension().Height;
    ASSERT_EQ(W, 974u);
    ASSERT_EQ(H, 494u);

    const irr::u32 bands[7] = {0, 28, 57, 85, 114, 142, 171};
    for (irr::u32 j = 0; j < 7; ++j) {
        for (irr::u32 x : {7u, 300u, W - 8}) {
            EXPECT_EQ(Alpha(image.get(), x, j), bands[j]) << "top " << x << "," << j;
            EXPECT_EQ(Alpha(image.get(), x, H - 1 - j), bands[j]) << "bottom " << x << "," << j;
        }
        for (irr::u32 y : {7u, 200u, H - 8}) {
            EXPECT_EQ(Alpha(image.get(), j, y), bands[j]) << "left " << j << "," << y;
            EXPECT_EQ(Alpha(image.get(), W - 1 - j, y), bands[j]) << "right " << j << "," << y;
        }
    }
    const irr::u32 corner[7][7] = {
        {0, 0, 0, 0, 0, 0, 18},         {0, 0, 0, 0, 18, 18, 44},    {0, 0, 0, 18, 44, 44, 70},
        {0, 0, 18, 44, 70, 70, 96},     {0, 18, 44, 70, 70, 96, 96}, {0, 18, 44, 70, 96, 122, 122},
        {18, 44, 70, 96, 96, 122, 148},
    };
    for (irr::u32 n = 0; n < 7; ++n) {
        for (irr::u32 m = 0; m < 7; ++m) {
            EXPECT_EQ(Alpha(image.get(), m, n), corner[n][m]) << m << "," << n;
            EXPECT_EQ(Alpha(image.get(), W - 1 - m, n), corner[n][m]) << m << "," << n;
            EXPECT_EQ(Alpha(image.get(), m, H - 1 - n), corner[n][m]) << m << "," << n;
            EXPECT_EQ(Alpha(image.get(), W - 1 - m, H - 1 - n), corner[n][m]) << m << "," << n;
        }
    }
    // Border pixels are white; the picture is opaque and in place.
    EXPECT_EQ(image->getPixel(0, 100).color & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(image->getPixel(3, 3).color & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(image->getPixel(7, 7).color, 0xFFFF0000u);
    EXPECT_EQ(image->getPixel(W - 8, H - 8).color, 0xFF0000FFu);
}

// The row-wise border against a pixel-by-pixel rendering of the same rules,
// for border widths whose corner squares are smaller, equal to and larger
// than the band.
TEST_F(WallImageTest, BorderedImageMatchesPixelRulesForOtherWidths)
{
    irr::video::IVideoDriver* driver = dev.device()->getVideoDriver();
    const auto source = Own(driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(30, 20)));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            source->setPixel(x, y, irr::video::SColor(255, x * 8, y * 12, 99));
    const irr::video::SColor colour(0, 10, 20, 30);
    std::vector<irr::u32> sourcePixels(30 * 20);
    source->copyToScaling(sourcePixels.data(), 30, 20, irr::video::ECF_A8R8G8B8, 30 * 4);
    for (irr::u32 b : {1u, 3u, 7u, 12u}) {
        const auto result = Own(
            driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(30 + 2 * b, 20 + 2 * b)));
        ASSERT_EQ(result->getPitch(), (30 + 2 * b) * 4);
        era::wall::ComposeBordered(sourcePixels.data(), 30, 20, b, colour.color,
                                   static_cast<irr::u32*>(result->lock()));
        result->unlock();
        const auto expected = Own(
            driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(30 + 2 * b, 20 + 2 * b)));
        expected->fill(irr::video::SColor(0, 10, 20, 30));
        irr::video::SColor c = colour;
        const irr::u32 W = 30, H = 20;
        for (irr::u32 x = b; x < b + W; ++x)
            for (irr::u32 j = 0; j < b; ++j) {
                c.setAlpha(j * 200 / b);
                expected->setPixel(x, j, c);
                expected->setPixel(x, H + 2 * b - 1 - j, c);
            }
        for (irr::u32 y = b; y < b + H; ++y)
            for (irr::u32 j = 0; j < b; ++j) {
                c.setAlpha(j * 200 / b);
                expected->setPixel(j, y, c);
                expected->setPixel(W + 2 * b - 1 - j, y, c);
            }
        const float R = float(b) * 1.1f;
        const int N = int(R);
        for (int m = 0; m < N; ++m)
            for (int n = 0; n < N; ++n) {
                const float s = (R - m) * (R - m) + (R - n) * (R - n);
                const int d = int(sqrtf(s));
                c.setAlpha(R < d ? 0 : irr::u32(((R - d) / R) * 200));
                expected->setPixel(m, n, c);
                expected->setPixel(W + 2 * b - 1 - m, n, c);
                expected->setPixel(m, H + 2 * b - 1 - n, c);
                expected->setPixel(W + 2 * b - 1 - m, H + 2 * b - 1 - n, c);
            }
        source->copyTo(expected.get(), irr::core::position2d<irr::s32>(b, b), irr::core::rect<irr::s32>(0, 0, W, H),
                       nullptr);
        for (irr::u32 y = 0; y < H + 2 * b; ++y)
            for (irr::u32 x = 0; x < W + 2 * b; ++x)
                ASSERT_EQ(result->getPixel(x, y).color, expected->getPixel(x, y).color)
                    << "border " << b << " at " << x << "," << y;
    }
}

TEST_F(WallImageTest, UpperCaseJpgEndingIsLoweredButTheFileStillOpens)
{
    wallfixtures::WriteJpeg(dir / "photo.JPG", 40, 30);
    wallfixtures::WritePng(dir / "a.JPG.png", 40, 30);
    CLocalImageItem upper(Folder(), "photo.JPG");
    const auto wall = WallImageOf(upper);
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->getDimension(), irr::core::dimension2d<irr::u32>(960 + 14, 720 + 14));
    EXPECT_STREQ(upper.GetName().c_str(), "photo.jpg");
    EXPECT_STREQ(upper.GetFileName().c_str(), "photo.JPG");

    CLocalImageItem mixed(Folder(), "a.JPG.png");
    EXPECT_TRUE(WallImageOf(mixed));
    EXPECT_STREQ(mixed.GetName().c_str(), "a.JPG.png");
}

TEST_F(WallImageTest, BadPicturesGiveNoImage)
{
    wallfixtures::WriteJpeg(dir / "good.jpg", 64, 48);
    const std::string good = wallfixtures::ReadBytes(dir / "good.jpg");
    wallfixtures::WriteBytes(dir / "empty.jpg", "");
    wallfixtures::WriteBytes(dir / "truncated.jpg", good.substr(0, good.size() / 2));
    wallfixtures::WriteBytes(dir / "text.png", "this is not a picture at all, only words");
    std::string corrupt = good;
    for (size_t i = 200; i < corrupt.size() - 2; i += 7)
        corrupt[i] = char(0xFF);
    wallfixtures::WriteBytes(dir / "garbled.jpg", corrupt);
    wallfixtures::WritePng(dir / "good.png", 64, 48);
    const std::string png = wallfixtures::ReadBytes(dir / "good.png");
    wallfixtures::WriteBytes(dir / "truncated.png", png.substr(0, png.size() / 2));
    wallfixtures::WriteBmp(dir / "good.bmp", 64, 48);
    const std::string bmp = wallfixtures::ReadBytes(dir / "good.bmp");
    wallfixtures::WriteBytes(dir / "truncated.bmp", bmp.substr(0, bmp.size() - 100));
    wallfixtures::WriteBytes(dir / "header-only.bmp", bmp.substr(0, 54));
    wallfixtures::WriteJpegClaiming(dir / "huge.jpg", 30000, 30000);
    wallfixtures::WritePngClaiming(dir / "huge.png", 30000, 30000);
    // A PNG header asking for 4 GB of pixels in a 40-byte file.
    wallfixtures::WritePngClaiming(dir / "bomb.png", 65535, 65535);
    // Names that are not files; a pipe must not hold the loader.
    badinputs::Make(badinputs::Kind::Fifo, dir / "pipe.jpg");
    badinputs::Make(badinputs::Kind::Folder, dir / "folder.png");
    badinputs::Make(badinputs::Kind::DanglingLink, dir / "dangling.jpg");
    badinputs::Make(badinputs::Kind::LinkLoop, dir / "loop.bmp");
    badinputs::Watchdog watchdog("bad pictures", std::chrono::seconds(60));
    // A whole bitmap whose header states a pixel data size of 3.5 GB, which
    // the engine's decoder would allocate.
    std::string lying = bmp;
    lying[34] = 0;
    lying[35] = 0;
    lying[36] = 0;
    lying[37] = char(0xE0);
    wallfixtures::WriteBytes(dir / "lying-size.bmp", lying);
    // A whole JPEG whose end marker gives way to a segment stating 38 KB that
    // the file does not hold: the engine's decoder read past its buffer.
    wallfixtures::WriteBytes(dir / "overlong-segment.jpg", good.substr(0, good.size() - 2) + "\xFF\xDC\x96\x68");
    // A whole JPEG without its end marker: the engine's decoder would read
    // on past its buffer looking for it.
    wallfixtures::WriteBytes(dir / "no-end-marker.jpg", good.substr(0, good.size() - 2));

    for (const char* name : {"good.jpg", "good.png", "good.bmp"}) {
        CLocalImageItem item(Folder(), name);
        const auto image = WallImageOf(item);
        EXPECT_TRUE(image) << name;
    }
    for (const char* name :
         {"empty.jpg", "truncated.jpg", "text.png", "truncated.png", "truncated.bmp", "header-only.bmp", "huge.jpg",
          "huge.png", "bomb.png", "lying-size.bmp", "overlong-segment.jpg", "no-end-marker.jpg", "missing.jpg",
          "pipe.jpg", "folder.png", "dangling.jpg", "loop.bmp"}) {
        CLocalImageItem item(Folder(), name);
        const auto image = WallImageOf(item);
        EXPECT_FALSE(image) << name;
        EXPECT_EQ(item.GetAspect(), 0.0f) << name;
    }
    // Whatever the garbled file decodes to, it must not bring the process down.
    CLocalImageItem garbled(Folder(), "garbled.jpg");
    const auto maybe = WallImageOf(garbled);
    if (maybe) {
        EXPECT_EQ(maybe->getDimension().Width, 974u);
    }
}

// Two JPEGs the engine's own decoder fails on half-way, after it has made
// its output buffer, which it then lost: one whose coded data stops and
// another file's start follows (a copy cut short and written again), and a
// whole one without its end marker (the decoder read on past its buffer
// looking for it, until the bytes there stopped it). Such files are never
// handed to it: loading them again and again keeps no memory.
TEST_F(WallImageTest, JpegFailingHalfWayKeepsNoMemory)
{
    wallfixtures::WriteJpeg(dir / "whole.jpg", 800, 600);
    const std::string whole = wallfixtures::ReadBytes(dir / "whole.jpg");
    wallfixtures::WriteBytes(dir / "rewritten.jpg", whole.substr(0, whole.size() / 2) + whole);
    wallfixtures::WriteBytes(dir / "no-end-marker.jpg", whole.substr(0, whole.size() - 2));
    // Large blocks are mapped on their own, outside the heap's arena.
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    for (const char* name : {"rewritten.jpg", "no-end-marker.jpg"}) {
        CLocalImageItem item(Folder(), name);
        {
            const auto first = WallImageOf(item);
            EXPECT_FALSE(first) << name;
        }
        const size_t before = inUse();
        for (int i = 0; i < 20; ++i) {
            const auto image = WallImageOf(item);
            EXPECT_FALSE(image) << name;
        }
        // 20 lost buffers of 800 x 600 x 3 bytes would be 28.8 MB.
        EXPECT_LT(inUse(), before + (4u << 20)) << name;
    }
}

// A picture whose wall was left stops being decoded at the next question:
// the stop check is asked before the file is read, before it is decoded and
// every few rows of the decode, and its first "stop" ends the work with no
// picture and no further question.
TEST_F(WallImageTest, DecodeStopsAsSoonAsThePictureIsNoLongerWanted)
{
    wallfixtures::WriteJpeg(dir / "big.jpg", 4000, 3000);
    CWallDevice* wall = &dev.wall();
    const auto fit = [&](const era::wall::StopCheck& stop, era::wall::FittedPicture& fitted) {
        return era::wall::FitPictureFile((dir / "big.jpg").string(), "big.jpg", wall->GetVideoDriver(),
                                         wall->GetFileSystem(), fitted, stop);
    };
    // Never stopping: the same picture as without a check, which was asked
    // all along the decode (at 1/4 scale the picture has 750 rows).
    int asked = 0;
    era::wall::FittedPicture plain, checked;
    ASSERT_TRUE(fit({}, plain));
    ASSERT_TRUE(fit(
        [&] {
            ++asked;
            return false;
        },
        checked));
    EXPECT_EQ(checked.pixels, plain.pixels);
    EXPECT_GE(asked, 750 / 16);
    // Stopping before the file is read, before the decode, at its first rows,
    // half-way and at the last check.
    for (int k : {1, 2, 3, asked / 2, asked}) {
        int n = 0;
        era::wall::FittedPicture fitted;
        EXPECT_FALSE(fit([&] { return ++n >= k; }, fitted)) << k;
        EXPECT_EQ(n, k) << "questions after the stop";
    }
}

TEST_F(WallImageTest, ExtremeAspectRatiosKeepOnePixel)
{
    wallfixtures::WritePng(dir / "wide.png", 2000, 1);
    wallfixtures::WritePng(dir / "tall.png", 1, 1500);
    CLocalImageItem wide(Folder(), "wide.png"), tall(Folder(), "tall.png");
    const auto w = WallImageOf(wide), t = WallImageOf(tall);
    ASSERT_TRUE(w);
    ASSERT_TRUE(t);
    EXPECT_EQ(w->getDimension(), irr::core::dimension2d<irr::u32>(974, 15));
    EXPECT_EQ(t->getDimension(), irr::core::dimension2d<irr::u32>(15, 734));
    EXPECT_EQ(era::wall::FitToWallBox(10000, 5), irr::core::dimension2d<irr::s32>(960, 1));
}

// The reduced-size JPEG decode must give the picture the engine's own full
// decode gives, up to the smoothing of the reduction.
TEST_F(WallImageTest, ReducedJpegDecodeMatchesFullDecode)
{
    auto pattern = [](int x, int y) -> std::uint32_t {
        if (x < 2000)
            return y < 1500 ? 0xE02010u : 0x20E010u;
        return y < 1500 ? 0x1020E0u : (std::uint32_t((x / 4) & 0xFF) << 16) | 0x8080u;
    };
    wallfixtures::WriteJpeg(dir / "big.jpg", 4000, 3000, pattern, 92);
    CLocalImageItem item(Folder(), "big.jpg");
    const auto fast = WallImageOf(item);
    irr::video::IVideoDriver* driver = dev.device()->getVideoDriver();
    const auto full = Own(driver->createImageFromFile((dir / "big.jpg").c_str()));
    ASSERT_TRUE(fast);
    ASSERT_TRUE(full);
    const auto scaled = Own(driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(960, 720)));
    full->copyToScaling(scaled.get());
    double total = 0;
    for (irr::u32 y = 0; y < 720; y += 3)
        for (irr::u32 x = 0; x < 960; x += 3) {
            const auto a = fast->getPixel(x + 7, y + 7), b = scaled->getPixel(x, y);
            total += std::abs(int(a.getRed()) - int(b.getRed())) + std::abs(int(a.getGreen()) - int(b.getGreen()))
                     + std::abs(int(a.getBlue()) - int(b.getBlue()));
        }
    const double mean = total / (240.0 * 320 * 3);
    EXPECT_LT(mean, 3.0);
    EXPECT_EQ(fast->getPixel(7 + 100, 7 + 100).color & 0xFFFFFFu, scaled->getPixel(100, 100).color & 0xFFFFFFu);
}

// A cached picture is a compact (lossy) copy with the border added again:
// the border and every alpha are exact, the colours close to the decoded
// picture's.
void ExpectSameBorderAndCloseColours(const std::vector<irr::u32>& cached, const std::vector<irr::u32>& decoded,
                                     const era::wall::WallImageInfo& info)
{
    const size_t n = size_t(info.width) * info.height;
    ASSERT_LE(n, cached.size());
    double sum = 0;
    int worst = 0;
    size_t alphaDiffers = 0;
    for (size_t i = 0; i < n; ++i) {
        if ((cached[i] >> 24) != (decoded[i] >> 24)) {
            ++alphaDiffers;
            continue;
        }
        if ((cached[i] >> 24) != 0xFF)
            continue;  // the border: its colour is compared through the alpha
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(int((cached[i] >> shift) & 0xFF) - int((decoded[i] >> shift) & 0xFF));
            sum += d;
            worst = std::max(worst, d);
        }
    }
    EXPECT_EQ(alphaDiffers, 0u);
    EXPECT_LT(sum / (3.0 * n), 2.0);
    EXPECT_LE(worst, 48);
    // The border's pixels are the same, colour and all.
    for (size_t x = 0; x < info.width; ++x)
        EXPECT_EQ(cached[x], decoded[x]) << "top border pixel " << x;
}

TEST_F(WallImageTest, CacheGivesTheSameWallImageAndMissesAfterAChange)
{
    using era::wall::kWallImageMaxPixels;
    using era::wall::WallImageInfo;
    TempDir cacheDir;
    era::wall::CWallImageCache cache(cacheDir.path(), 1 << 30);
    wallfixtures::WriteJpeg(dir / "p.jpg", 1600, 1200);
    CLocalImageItem item(Folder(), "p.jpg");
    std::vector<irr::u32> first(kWallImageMaxPixels), second(kWallImageMaxPixels), plain(kWallImageMaxPixels);
    WallImageInfo firstInfo, secondInfo, plainInfo;
    ASSERT_TRUE(item.CreateWallPixels(dev.device(), &cache, first.data(), firstInfo));
    std::fill(second.begin(), second.end(), 0x12345678u);
    ASSERT_TRUE(item.CreateWallPixels(dev.device(), &cache, second.data(), secondInfo));
    ASSERT_TRUE(item.CreateWallPixels(dev.device(), nullptr, plain.data(), plainInfo));
    EXPECT_EQ(cache.Misses(), 1u);
    EXPECT_EQ(cache.Hits(), 1u);
    EXPECT_EQ(secondInfo.width, 974u);
    EXPECT_EQ(secondInfo.height, 734u);
    EXPECT_EQ(secondInfo.aspect, plainInfo.aspect);
    ExpectSameBorderAndCloseColours(second, plain, secondInfo);
    // The engine image the item makes on its own has the decoded pixels.
    const auto own = WallImageOf(item);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->getDimension(), irr::core::dimension2d<irr::u32>(974, 734));
    EXPECT_EQ(std::memcmp(own->lock(), plain.data(), size_t(974) * 734 * 4), 0);
    own->unlock();

    // A replaced picture is a different key.
    wallfixtures::WriteJpeg(dir / "p.jpg", 600, 1200);
    std::vector<irr::u32> changed(kWallImageMaxPixels);
    WallImageInfo changedInfo;
    ASSERT_TRUE(item.CreateWallPixels(dev.device(), &cache, changed.data(), changedInfo));
    EXPECT_EQ(changedInfo.width, 360u + 14);
    EXPECT_EQ(cache.Misses(), 2u);

    // A damaged entry (cut short, or with bytes appended) is ignored and the
    // picture decoded again.
    for (const bool shorten : {true, false}) {
        for (const auto& e : std::filesystem::directory_iterator(cacheDir.path())) {
            if (shorten)
                std::filesystem::resize_file(e.path(), std::filesystem::file_size(e.path()) / 2);
            else
                std::ofstream(e.path(), std::ios::binary | std::ios::app) << "extra";
        }
        std::vector<irr::u32> again(kWallImageMaxPixels);
        WallImageInfo againInfo;
        ASSERT_TRUE(item.CreateWallPixels(dev.device(), &cache, again.data(), againInfo));
        EXPECT_EQ(againInfo.width, changedInfo.width);
        EXPECT_EQ(again, changed);
        EXPECT_EQ(cache.Hits(), 1u);
    }
    // The entry written after the last miss is whole again.
    std::vector<irr::u32> whole(kWallImageMaxPixels);
    WallImageInfo wholeInfo;
    ASSERT_TRUE(item.CreateWallPixels(dev.device(), &cache, whole.data(), wholeInfo));
    EXPECT_EQ(cache.Hits(), 2u);
    ExpectSameBorderAndCloseColours(whole, changed, wholeInfo);
}

// The wall's own scaler samples exactly as the engine's copyToScaling.
TEST_F(WallImageTest, NearestScalingMatchesTheEngine)
{
    irr::video::IVideoDriver* driver = dev.device()->getVideoDriver();
    struct Case {
        irr::u32 sw, sh, w, h;
    };
    const Case cases[] = {{1000, 750, 960, 720}, {750, 1000, 540, 720}, {1001, 751, 959, 720},
                          {100, 50, 960, 480},   {513, 385, 960, 720},  {3, 1000, 1, 720}};
    for (const Case& c : cases) {
        std::vector<irr::u32> src(size_t(c.sw) * c.sh);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = 0xFF000000u | irr::u32(i * 2654435761u >> 8);
        const auto wrap = Own(driver->createImageFromData(
            irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(c.sw, c.sh), src.data(), true, false));
        std::vector<irr::u32> engine(size_t(c.w) * c.h), ours(size_t(c.w) * c.h);
        wrap->copyToScaling(engine.data(), c.w, c.h, irr::video::ECF_A8R8G8B8, c.w * 4);
        era::wall::ScaleNearest(src.data(), c.sw, c.sh, ours.data(), c.w, c.h);
        EXPECT_EQ(ours, engine) << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h;
    }
}

TEST_F(WallImageTest, SmallerLevelsFillTheirRoomDownToOnePixel)
{
    struct Case {
        irr::u32 w, h;
        std::size_t chain;  // pixels of the smaller levels
    };
    // Thin sides stay at 1 while the other halves; odd sides round down.
    const Case cases[] = {{1, 1, 0}, {2, 2, 1}, {1, 5, 2 + 1}, {5, 1, 2 + 1}, {3, 3, 1}, {8, 4, 8 + 2 + 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(era::wall::MipChainPixels(c.w, c.h), c.chain) << c.w << "x" << c.h;
        // One colour stays that colour at every level, and nothing is
        // written past the room.
        const irr::u32 colour = 0x80C04020u, guard = 0x12345678u;
        std::vector<irr::u32> pixels(std::size_t(c.w) * c.h, colour);
        pixels.resize(pixels.size() + c.chain, 0);
        pixels.push_back(guard);
        era::wall::AppendMipChain(pixels.data(), c.w, c.h);
        EXPECT_EQ(pixels.back(), guard) << c.w << "x" << c.h;
        EXPECT_EQ(std::count(pixels.begin(), pixels.end() - 1, colour), std::ptrdiff_t(pixels.size() - 1))
            << c.w << "x" << c.h;
    }
    EXPECT_GE(era::wall::kWallBufferPixels,
              era::wall::kWallImageMaxPixels
                  + era::wall::MipChainPixels(era::wall::kWallImageMaxWidth, era::wall::kWallImageMaxHeight));

    // Halving takes the rounded mean of each 2 x 2, channel by channel.
    std::vector<irr::u32> square = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000003FFu, 0};
    era::wall::AppendMipChain(square.data(), 2, 2);
    EXPECT_EQ(square[4], 0x40404140u);  // green: (255 + 3) / 4 rounds up
}
