// The wall on a real X server: the engine device in an existing X window
// with OpenGL (Mesa's software renderer under Xvfb), the context handed to a
// render thread, pictures drawn; and the repaint request to a window found
// by its title.
//
// Set FOLIVAR_WALL_HOLD_MS to keep the drawn wall on screen for a while (for
// taking a screenshot with `import -window root`).

#include <gtest/gtest.h>

#include "WallFixtures.h"
#include "common/EventWait.h"
#include "common/TempDir.h"

#include "platform/x11/WindowRepaint.h"
#include "wall/CLocalImageItem.h"
#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/CWallManager.h"
#include "wall/CameraAnimator.h"
#include "wall/IImageItem.h"
#include "wall/IImageSpider.h"
#include "wall/IrrPtr.h"
#include "wall/WallImage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct XConnection {
    Display* dpy = XOpenDisplay(nullptr);
    ~XConnection()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

Window MakeWindow(Display* dpy, int x, int y, int w, int h)
{
    Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, y, w, h, 0, 0, 0);
    XSelectInput(dpy, win, ExposureMask | StructureNotifyMask);
    XMapWindow(dpy, win);
    XEvent ev;
    do
        XNextEvent(dpy, &ev);
    while (ev.type != MapNotify);
    return win;
}

void SetUtf8Title(Display* dpy, Window win, const char* title)
{
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    XFlush(dpy);
}

// Waits up to a second for an Expose that another client sent.
bool SentExposeArrives(Display* dpy, Window win)
{
    for (int i = 0; i < 100; ++i) {
        XEvent ev;
        while (XCheckTypedWindowEvent(dpy, win, Expose, &ev))
            if (ev.xexpose.send_event)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs work on a thread of its own that holds the wall's OpenGL context, as
// the kiosk's render thread does. False when the context could not be taken.
bool OnRenderThread(era::wall::CWallDevice* wall, const std::function<void()>& work)
{
    bool current = false;
    std::thread render([&] {
        current = wall->AcquireRenderContext();
        if (current)
            work();
    });
    render.join();
    return current;
}

void DrainEvents(Display* dpy)
{
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
}

}  // namespace

TEST(WindowRepaint, FindsTheWindowByTitleAndAsksItToRepaint)
{
    XConnection x;
    ASSERT_NE(x.dpy, nullptr) << "needs an X display";
    const char* title = irr::scene::CameraAnimator::kPictureInPictureTitle;
    EXPECT_FALSE(platform::x11::RequestRepaintOfWindowTitled(title));  // none yet: nothing happens

    Window pip = MakeWindow(x.dpy, 0, 0, 120, 90);
    SetUtf8Title(x.dpy, pip, title);
    Window other = MakeWindow(x.dpy, 200, 0, 50, 50);
    XStoreName(x.dpy, other, "plain title");
    DrainEvents(x.dpy);

    EXPECT_TRUE(platform::x11::RequestRepaintOfWindowTitled(title));
    EXPECT_TRUE(SentExposeArrives(x.dpy, pip));
    EXPECT_FALSE(SentExposeArrives(x.dpy, other));
    // A window named only through WM_NAME is found as well.
    EXPECT_TRUE(platform::x11::RequestRepaintOfWindowTitled("plain title"));
    EXPECT_TRUE(SentExposeArrives(x.dpy, other));
    EXPECT_FALSE(platform::x11::RequestRepaintOfWindowTitled("画中"));

    // The animator asks for the repaint while the camera travels along the wall.
    {
        wallfixtures::NullDevice dev;
        auto* smgr = dev.device()->getSceneManager();
        auto* camera = smgr->addCameraSceneNode(nullptr, {0, 0, -2500}, {200, 0, 0}, 0);
        irr::core::array<irr::scene::ISceneNode*> nodes;
        const auto animator = era::wall::IrrPtr<irr::scene::CameraAnimator>::Adopt(
            new irr::scene::CameraAnimator(&nodes, dev.device(), smgr, 0));
        animator->SetWallCenter(1200);
        animator->animateNode(camera, 30);
        EXPECT_TRUE(SentExposeArrives(x.dpy, pip));
    }
    XDestroyWindow(x.dpy, pip);
    XDestroyWindow(x.dpy, other);
    XSync(x.dpy, False);
    EXPECT_FALSE(platform::x11::RequestRepaintOfWindowTitled(title));
}

TEST(WallOnX11, DrawsPicturesWithOpenGLFromARenderThread)
{
    XConnection x;
    ASSERT_NE(x.dpy, nullptr) << "needs an X display";
    TempDir pictures, cacheDir;
    era::wall::CWallManager::SetImageCache(std::make_shared<era::wall::CWallImageCache>(cacheDir.path(), 1 << 30));
    // Three pictures in clear colours, one a tall one, one a PNG.
    wallfixtures::WriteJpeg(pictures / "a.jpg", 400, 300, [](int, int) { return 0xE02020u; });
    wallfixtures::WriteJpeg(pictures / "b.JPG", 300, 400, [](int, int) { return 0x20C020u; });
    wallfixtures::WriteBmp(pictures / "c.bmp", 320, 240, [](int px, int) { return px < 160 ? 0x2040F0u : 0xF0F020u; });
    const auto cwd = std::filesystem::current_path();

    Window win = MakeWindow(x.dpy, 100, 100, 800, 600);
    era::wall::CWallDevice wallDevice;
    auto* wall = &wallDevice;
    irr::IrrlichtDevice* device = wall->CreateDevice(win);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), irr::video::EDT_OPENGL);
    EXPECT_EQ(device->getVideoDriver()->getScreenSize(), irr::core::dimension2d<irr::u32>(800, 600));
    wall->ReleaseRenderContext();

    int wallLength = -1;
    irr::u32 placed = 0;
    const bool current = OnRenderThread(wall, [&] {
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        irr::scene::ISceneManager* smgr = device->getSceneManager();
        {
            era::wall::CWallManager manager(device);
            manager.SetFolder(pictures.path().c_str());
            wallLength = manager.Build();
            placed = manager.GetNodes()->size();
            auto* camera = smgr->addCameraSceneNode(nullptr, {0, 0, -2500}, {200, 0, 0}, 0);
            const auto animator = era::wall::IrrPtr<irr::scene::CameraAnimator>::Adopt(
                new irr::scene::CameraAnimator(manager.GetNodes(), device, smgr, device->getTimer()->getTime()));
            animator->SetWallCenter(float(wallLength / 2));
            camera->addAnimator(animator.get());
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(eventwait::Deadline(3000));
            while (device->run() && std::chrono::steady_clock::now() < until) {
                driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
                smgr->drawAll();
                driver->endScene();
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            if (const char* hold = std::getenv("FOLIVAR_WALL_HOLD_MS"))
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(hold)));
            camera->removeAnimators();
        }
    });
    ASSERT_TRUE(current);
    EXPECT_EQ(std::filesystem::current_path(), cwd) << "building a wall never changes the current directory";
    EXPECT_EQ(placed, 3u);
    EXPECT_EQ(wallLength, 1200);

    // What the X server shows in the window: black background with the red,
    // green, blue and yellow of the pictures.
    XImage* shot = XGetImage(x.dpy, win, 0, 0, 800, 600, AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    int red = 0, green = 0, blue = 0, yellow = 0, black = 0;
    for (int y = 0; y < 600; y += 2)
        for (int px = 0; px < 800; px += 2) {
            const unsigned long p = XGetPixel(shot, px, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            red += r > 180 && g < 80 && b < 80;
            green += g > 150 && r < 80 && b < 80;
            blue += b > 180 && r < 100 && g < 100;
            yellow += r > 180 && g > 180 && b < 100;
            black += r < 10 && g < 10 && b < 10;
        }
    XDestroyImage(shot);
    EXPECT_GT(red, 1000);
    EXPECT_GT(green, 1000);
    EXPECT_GT(blue, 500);
    EXPECT_GT(yellow, 500);
    EXPECT_GT(black, 10000);

    era::wall::CWallManager::SetImageCache(nullptr);
    wall->CloseDevice();
    XDestroyWindow(x.dpy, win);
}

namespace {

// The pixels of one texture or image, row by row, as 0xAARRGGBB.
struct Pixels {
    irr::u32 width = 0, height = 0;
    std::vector<irr::u32> data;
    bool operator==(const Pixels&) const = default;
};

// Reads a texture back from the driver: its kept copy, or what the driver
// holds.
Pixels TexturePixels(irr::video::ITexture* texture)
{
    Pixels p;
    if (!texture || texture->getColorFormat() != irr::video::ECF_A8R8G8B8
        || texture->getSize() != texture->getOriginalSize())
        return p;
    const auto* bytes = static_cast<const irr::u8*>(texture->lock(irr::video::ETLM_READ_ONLY));
    if (!bytes)
        return p;
    p.width = texture->getSize().Width;
    p.height = texture->getSize().Height;
    p.data.resize(size_t(p.width) * p.height);
    for (irr::u32 y = 0; y < p.height; ++y)
        std::memcpy(p.data.data() + size_t(y) * p.width, bytes + size_t(y) * texture->getPitch(), size_t(p.width) * 4);
    texture->unlock();
    return p;
}

// The wall image an item makes without the cache, the way the build makes
// it for the kiosk.
Pixels WallPixels(irr::IrrlichtDevice* engine, era::wall::IImageItem* item)
{
    Pixels p;
    auto* local = dynamic_cast<era::wall::CLocalImageItem*>(item);
    std::vector<irr::u32> pixels(era::wall::kWallImageMaxPixels);
    era::wall::WallImageInfo info;
    if (!local || !local->CreateWallPixels(engine, nullptr, pixels.data(), info))
        return p;
    p.width = info.width;
    p.height = info.height;
    p.data.assign(pixels.begin(), pixels.begin() + std::ptrdiff_t(p.width) * p.height);
    return p;
}

}  // namespace

// Mean absolute colour difference of the opaque pixels of two wall images of
// the same size, or -1 when their sizes, alphas or borders differ (those are
// made exactly, never stored lossily).
double ColourDistance(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size())
        return -1;
    double sum = 0;
    size_t opaque = 0;
    for (size_t i = 0; i < a.data.size(); ++i) {
        if ((a.data[i] >> 24) != (b.data[i] >> 24))
            return -1;
        if ((a.data[i] >> 24) != 0xFF) {
            if (a.data[i] != b.data[i])
                return -1;
            continue;
        }
        ++opaque;
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a.data[i] >> shift) & 0xFF) - int((b.data[i] >> shift) & 0xFF));
    }
    return opaque ? sum / (3.0 * opaque) : 0.0;
}

// A folder built a second time takes its reduced pictures from the disk cache,
// a compact high-quality copy of each: the sizes, borders and alphas equal the
// first build's exactly and the colours closely (the copy is a JPEG: a little
// loss on pixel noise, almost none on smooth pictures). The first build's
// textures are the items' own uncached wall images pixel for pixel. A picture
// changed on disk is decoded again and shows its new content.
TEST(WallOnX11, CachedSecondVisitGivesTheSameTexturesCloseToThePixel)
{
    XConnection x;
    ASSERT_NE(x.dpy, nullptr) << "needs an X display";
    TempDir pictures, cacheDir;
    auto cache = std::make_shared<era::wall::CWallImageCache>(cacheDir.path(), 1 << 30);
    era::wall::CWallManager::SetImageCache(cache);
    auto noise = [](int px, int py) { return irr::u32(px * 2654435761u ^ py * 40503u) & 0xFFFFFFu; };
    // Reduced JPEGs (wide, tall, the 1001 x 751 rounding case, a 4:3 one with
    // noise), a reduced PNG and bitmap (engine decoders), and a small JPEG
    // that is enlarged and therefore never cached.
    wallfixtures::WriteJpeg(pictures / "a.jpg", 1600, 1200);
    wallfixtures::WriteJpeg(pictures / "b.jpg", 900, 1600, noise);
    wallfixtures::WriteJpeg(pictures / "c.jpg", 1001, 751, noise);
    wallfixtures::WriteBmp(pictures / "e.bmp", 1300, 1000);
    wallfixtures::WriteJpeg(pictures / "f.jpg", 4000, 3000, noise, 95);
    wallfixtures::WriteJpeg(pictures / "g.jpg", 200, 150);
    const irr::u32 count = 7, cached = 6;
    const auto cwd = std::filesystem::current_path();

    Window win = MakeWindow(x.dpy, 100, 100, 320, 240);
    era::wall::CWallDevice wallDevice;
    auto* wall = &wallDevice;
    irr::IrrlichtDevice* device = wall->CreateDevice(win);
    ASSERT_NE(device, nullptr);
    wallfixtures::WritePng(pictures / "d.png", 2000, 900, noise);  // written by the engine
    wall->ReleaseRenderContext();

    std::vector<Pixels> first, second, reference, changed;
    Pixels changedReference;
    std::uint64_t missesFirst = 0, hitsSecond = 0, missesSecond = 0, missesChanged = 0, hitsChanged = 0;
    const bool current = OnRenderThread(wall, [&] {
        era::wall::CWallManager manager(device);
        auto build = [&](std::vector<Pixels>& out) {
            era::spider::IImageSpider* spider = manager.SetFolder(pictures.path().c_str());
            manager.Build();
            for (irr::u32 i = 0; i < manager.GetTextures().size(); ++i)
                out.push_back(TexturePixels(manager.GetTextures()[i]));
            return spider;
        };
        build(first);
        missesFirst = cache->Misses();
        era::spider::IImageSpider* spider = build(second);
        hitsSecond = cache->Hits();
        missesSecond = cache->Misses();
        // The items' own wall images, made without the cache.
        const auto items = spider->GetItems();
        for (irr::u32 i = 0; i < items.size(); ++i)
            reference.push_back(WallPixels(device, items[i]));
        // Same name and size, other content: a new modification time.
        wallfixtures::WriteJpeg(pictures / "f.jpg", 4000, 3000, [](int, int) { return 0x3060C0u; });
        spider = build(changed);
        missesChanged = cache->Misses() - missesSecond;
        hitsChanged = cache->Hits() - hitsSecond;
        changedReference = WallPixels(device, spider->GetItems()[5]);
        manager.Clear();
    });
    ASSERT_TRUE(current);
    EXPECT_EQ(std::filesystem::current_path(), cwd) << "building a wall never changes the current directory";

    EXPECT_EQ(missesFirst, count);
    EXPECT_EQ(hitsSecond, cached);
    EXPECT_EQ(missesSecond - missesFirst, count - cached);  // the enlarged picture
    ASSERT_EQ(first.size(), count);
    ASSERT_EQ(second.size(), count);
    ASSERT_EQ(reference.size(), count);
    const std::pair<irr::u32, irr::u32> sizes[] = {{974, 734}, {419, 734}, {973, 734}, {974, 446},
                                                   {950, 734}, {974, 734}, {974, 734}};
    const bool smooth[] = {true, false, false, false, true, false, true};
    for (irr::u32 i = 0; i < count; ++i) {
        EXPECT_EQ(std::make_pair(first[i].width, first[i].height), sizes[i]) << "picture " << i;
        ASSERT_EQ(first[i].data.size(), size_t(sizes[i].first) * sizes[i].second) << "picture " << i;
        // Whole-vector comparison: every pixel, the border's alphas included.
        EXPECT_TRUE(first[i] == reference[i]) << "picture " << i << " differs from the item's own image";
        const double distance = ColourDistance(second[i], first[i]);
        EXPECT_GE(distance, 0.0) << "picture " << i << ": size, border or alpha differ on the second visit";
        EXPECT_LT(distance, smooth[i] ? 2.5 : 6.0) << "picture " << i << " differs on the second visit";
        // The border is there: the outermost corner pixel is clear, the band
        // next to the picture has alpha 171, the picture is opaque.
        EXPECT_EQ(first[i].data[0], 0x00FFFFFFu);
        EXPECT_EQ(first[i].data[size_t(6) * first[i].width + first[i].width / 2], 0xABFFFFFFu);
        EXPECT_EQ(first[i].data[size_t(7) * first[i].width + first[i].width / 2] >> 24, 0xFFu);
    }

    // Only the changed picture was decoded again, and it shows its new colour.
    EXPECT_EQ(missesChanged, 2u);  // the changed picture and the enlarged one
    EXPECT_EQ(hitsChanged, cached - 1);
    ASSERT_EQ(changed.size(), count);
    EXPECT_TRUE(changed[5] == changedReference);
    EXPECT_FALSE(changed[5] == first[5]);
    const irr::u32 centre = changed[5].data[size_t(changed[5].height / 2) * changed[5].width + changed[5].width / 2];
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 0x30, 6);
    EXPECT_NEAR(int(centre & 0xFF), 0xC0, 6);
    for (irr::u32 i = 0; i < count; ++i) {
        if (i != 5) {
            const double distance = ColourDistance(changed[i], first[i]);
            EXPECT_GE(distance, 0.0) << "picture " << i;
            EXPECT_LT(distance, smooth[i] ? 2.5 : 6.0) << "picture " << i;
        }
    }

    era::wall::CWallManager::SetImageCache(nullptr);
    wall->CloseDevice();
    XDestroyWindow(x.dpy, win);
    XSync(x.dpy, False);
}

namespace {

// A smaller level of a texture as the driver holds it.
Pixels LevelPixels(irr::video::ITexture* texture, irr::u32 level)
{
    Pixels p;
    irr::u32 width = texture->getSize().Width, height = texture->getSize().Height;
    for (irr::u32 i = 0; i < level; ++i) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    const auto* bytes = static_cast<const irr::u32*>(texture->lock(irr::video::ETLM_READ_ONLY, level));
    if (!bytes)
        return p;
    p.width = width;
    p.height = height;
    p.data.assign(bytes, bytes + size_t(width) * height);
    texture->unlock();
    return p;
}

// The mean and the largest difference of any channel, alpha included.
std::pair<double, int> ChannelDifference(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size() || a.data.empty())
        return {-1, -1};
    double sum = 0;
    int most = 0;
    for (size_t i = 0; i < a.data.size(); ++i)
        for (int shift : {0, 8, 16, 24}) {
            const int d = std::abs(int((a.data[i] >> shift) & 0xFF) - int((b.data[i] >> shift) & 0xFF));
            sum += d;
            most = std::max(most, d);
        }
    return {sum / (4.0 * a.data.size()), most};
}

}  // namespace

TEST(WallOnX11, TexturesGetTheSmallerLevelsMadeBesideTheDecodeAndTheyLookAsTheDriversOwn)
{
    XConnection x;
    ASSERT_NE(x.dpy, nullptr) << "needs an X display";
    TempDir pictures;
    era::wall::CWallManager::SetImageCache(nullptr);
    // A smooth and a noisy picture whose wall images have even sides (their
    // levels are made beside the decode), and a noisy tall one whose width
    // is odd (419 with the border; the driver makes its levels).
    const auto noise = [](int px, int py) { return irr::u32(px * 2654435761u ^ py * 40503u) & 0xFFFFFFu; };
    wallfixtures::WriteJpeg(pictures / "a.jpg", 1600, 1200,
                            [](int px, int py) { return irr::u32((px / 7) & 0xFF) << 16 | irr::u32((py / 5) & 0xFF); });
    wallfixtures::WriteJpeg(pictures / "b.jpg", 900, 1600, noise);
    wallfixtures::WriteJpeg(pictures / "c.jpg", 1600, 1200, noise);
    const auto cwd = std::filesystem::current_path();

    Window win = MakeWindow(x.dpy, 100, 100, 320, 240);
    era::wall::CWallDevice wallDevice;
    auto* wall = &wallDevice;
    irr::IrrlichtDevice* device = wall->CreateDevice(win);
    ASSERT_NE(device, nullptr);
    wall->ReleaseRenderContext();

    struct Level {
        Pixels wall, made, drivers;  // the wall texture's, made here, the driver's own
    };
    std::vector<Level> levels;  // levels 1 and 4 of each picture
    const bool current = OnRenderThread(wall, [&] {
        irr::video::IVideoDriver* driver = device->getVideoDriver();
        era::wall::CWallManager manager(device);
        manager.SetFolder(pictures.path().c_str());
        manager.Build();
        for (irr::u32 i = 0; i < manager.GetTextures().size(); ++i) {
            irr::video::ITexture* texture = manager.GetTextures()[i];
            Pixels whole = TexturePixels(texture);
            std::vector<irr::u32> chain(whole.data);
            chain.resize(chain.size() + era::wall::MipChainPixels(whole.width, whole.height));
            era::wall::AppendMipChain(chain.data(), whole.width, whole.height);
            // The same picture as a texture whose levels the driver makes.
            const auto image = era::wall::IrrPtr<irr::video::IImage>::Adopt(driver->createImageFromData(
                irr::video::ECF_A8R8G8B8, texture->getSize(), whole.data.data(), false, false));
            irr::video::ITexture* own = driver->addTexture(("#own" + std::to_string(i)).c_str(), image.get());
            size_t offset = whole.data.size();
            irr::u32 w = whole.width, h = whole.height;
            for (irr::u32 level = 1; level <= 4; ++level) {
                w = w > 1 ? w / 2 : 1;
                h = h > 1 ? h / 2 : 1;
                if (level == 1 || level == 4) {
                    Level l;
                    l.wall = LevelPixels(texture, level);
                    l.made.width = w;
                    l.made.height = h;
                    l.made.data.assign(chain.begin() + offset, chain.begin() + offset + size_t(w) * h);
                    l.drivers = LevelPixels(own, level);
                    levels.push_back(std::move(l));
                }
                offset += size_t(w) * h;
            }
            driver->removeTexture(own);
        }
        manager.Clear();
    });
    ASSERT_TRUE(current);
    EXPECT_EQ(std::filesystem::current_path(), cwd) << "building a wall never changes the current directory";

    ASSERT_EQ(levels.size(), 6u);
    for (size_t i = 0; i < levels.size(); ++i) {
        const bool oddWidth = i / 2 == 1;
        // The levels made beside the decode are the ones the driver holds.
        if (!oddWidth) {
            EXPECT_TRUE(levels[i].wall == levels[i].made) << "level " << i;
        }
        // Either way they look like the ones the driver makes.
        const auto [mean, most] = ChannelDifference(levels[i].wall, levels[i].drivers);
        std::printf("picture %zu, %ux%u: mean difference to the driver's own %.2f, largest %d\n", i / 2,
                    levels[i].wall.width, levels[i].wall.height, mean, most);
        EXPECT_GE(mean, 0.0) << "level " << i << ": sizes differ";
        EXPECT_LT(mean, 1.0) << "level " << i;
    }

    wall->CloseDevice();
    XDestroyWindow(x.dpy, win);
    XSync(x.dpy, False);
}
