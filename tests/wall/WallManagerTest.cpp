#include "WallFixtures.h"
#include "common/TempDir.h"

#include "wall/CWallBuilder.h"
#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/CWallManager.h"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using era::wall::CWallDevice;
using era::wall::CWallManager;

namespace {

class WallManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CWallManager::SetImageCache(std::make_shared<era::wall::CWallImageCache>(cacheDir.path(), 1 << 30));
    }
    void TearDown() override { CWallManager::SetImageCache(nullptr); }

    // Names sort in the engine's file list order: p000.jpg, p001.jpg, ...
    static std::string Name(int i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.jpg", i);
        return name;
    }
    void Pictures(const TempDir& dir, int count, int w = 8, int h = 6)
    {
        for (int i = 0; i < count; ++i)
            wallfixtures::WriteJpeg(dir / Name(i), w, h);
    }
    irr::u32 SceneNodeCount() { return dev.device()->getSceneManager()->getRootSceneNode()->getChildren().size(); }

    wallfixtures::NullDevice dev;
    TempDir cacheDir;
};

}  // namespace

TEST_F(WallManagerTest, PlacementTable)
{
    struct Case {
        int pictures;
        int broken;  // index of a picture that does not decode, or -1
        int wallLength;
        std::vector<irr::core::vector3df> positions;
    };
    const Case cases[] = {
        {1, -1, 0, {{0, 550, 0}}},
        {2, -1, 0, {{0, 550, 0}, {0, -550, 0}}},
        {3, -1, 1200, {{0, 550, 0}, {0, -550, 0}, {1200, 550, 0}}},
        {3, 1, 1200, {{0, 550, 0}, {1200, 550, 0}}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Pictures(dir, c.pictures);
        if (c.broken >= 0)
            wallfixtures::WriteBytes(dir / Name(c.broken), "broken");
        CWallManager wall(dev.device());
        wall.SetFolder(dir.path().c_str());
        EXPECT_EQ(wall.Build(), c.wallLength) << c.pictures << " pictures";
        auto* nodes = wall.GetNodes();
        ASSERT_EQ(nodes->size(), c.positions.size()) << c.pictures << " pictures";
        EXPECT_EQ(wall.GetTextures().size(), nodes->size());
        for (irr::u32 i = 0; i < nodes->size(); ++i) {
            irr::scene::ISceneNode* node = (*nodes)[i];
            EXPECT_EQ(node->getPosition(), c.positions[i]) << i;
            EXPECT_EQ(node->getType(), irr::scene::ESNT_CUBE);
            EXPECT_EQ(node->getID(), -1);
            EXPECT_EQ(node->getScale(), irr::core::vector3df(974, 734, 0.01f));
            const irr::video::SMaterial& m = node->getMaterial(0);
            EXPECT_FALSE(m.Lighting);
            EXPECT_EQ(m.MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
            EXPECT_EQ(m.getTexture(0), wall.GetTextures()[i]);
            EXPECT_NE(m.getTexture(0), nullptr);
        }
    }
}

TEST_F(WallManagerTest, OnlyTheFirstOfThreeDecodes)
{
    TempDir dir;
    Pictures(dir, 1);
    wallfixtures::WriteBytes(dir / Name(1), "");
    wallfixtures::WriteJpegClaiming(dir / Name(2), 30000, 30000);
    CWallManager wall(dev.device());
    wall.SetFolder(dir.path().c_str());
    EXPECT_EQ(wall.Build(), 0);
    EXPECT_EQ(wall.GetNodes()->size(), 1u);
}

TEST_F(WallManagerTest, FiveHundredPicturesPlaceThreeHundredAndOne)
{
    TempDir dir;
    Pictures(dir, 500);
    CWallManager wall(dev.device());
    wall.SetFolder(dir.path().c_str());
    EXPECT_EQ(wall.Build(), 180000);
    ASSERT_EQ(wall.GetNodes()->size(), 301u);
    EXPECT_EQ((*wall.GetNodes())[300]->getPosition(), irr::core::vector3df(180000, 550, 0));
    EXPECT_EQ(SceneNodeCount(), 301u);
}

// When picture 300 does not decode, the wall goes on until one more picture
// has been placed.
TEST_F(WallManagerTest, StopRuleCountsPlacedPicturesOnly)
{
    TempDir dir;
    Pictures(dir, 303);
    wallfixtures::WriteBytes(dir / Name(300), "broken");
    CWallManager wall(dev.device());
    wall.SetFolder(dir.path().c_str());
    EXPECT_EQ(wall.Build(), 180000);  // picture 301 sits in column 150, lower row
    ASSERT_EQ(wall.GetNodes()->size(), 301u);
    EXPECT_EQ((*wall.GetNodes())[300]->getPosition(), irr::core::vector3df(180000, -550, 0));
}

TEST_F(WallManagerTest, SetFolderRemovesEveryNodeAndTextureOfTheOldWall)
{
    TempDir first, second, empty;
    Pictures(first, 5);
    Pictures(second, 2, 30, 40);
    irr::video::IVideoDriver* driver = dev.device()->getVideoDriver();
    const irr::u32 texturesBefore = driver->getTextureCount();
    CWallManager wall(dev.device());
    wall.SetFolder(first.path().c_str());
    EXPECT_EQ(wall.Build(), 2400);
    EXPECT_EQ(SceneNodeCount(), 5u);
    EXPECT_EQ(driver->getTextureCount(), texturesBefore + 5);
    const irr::core::array<irr::video::ITexture*> oldTextures = wall.GetTextures();

    EXPECT_NE(wall.SetFolder(second.path().c_str()), nullptr);
    EXPECT_EQ(SceneNodeCount(), 0u);
    EXPECT_EQ(wall.GetNodes()->size(), 0u);
    EXPECT_EQ(driver->getTextureCount(), texturesBefore);
    EXPECT_EQ(wall.Build(), 0);
    EXPECT_EQ(SceneNodeCount(), 2u);
    EXPECT_EQ((*wall.GetNodes())[0]->getScale(), irr::core::vector3df(540 + 14, 734, 0.01f));
    for (irr::u32 i = 0; i < driver->getTextureCount(); ++i)
        for (irr::u32 k = 0; k < oldTextures.size(); ++k)
            EXPECT_NE(driver->getTextureByIndex(i), oldTextures[k]);

    wall.SetFolder(empty.path().c_str());
    EXPECT_EQ(wall.Build(), 0);
    EXPECT_EQ(SceneNodeCount(), 0u);
    wall.Clear();
    EXPECT_EQ(driver->getTextureCount(), texturesBefore);
}

// A second build of the same folder takes its pictures from the cache and
// gives the same wall.
TEST_F(WallManagerTest, SecondVisitUsesTheCache)
{
    TempDir dir;
    Pictures(dir, 6, 1200, 900);
    wallfixtures::WriteBytes(dir / Name(6), "broken");
    auto cache = CWallManager::GetImageCache();
    CWallManager wall(dev.device());
    wall.SetFolder(dir.path().c_str());
    EXPECT_EQ(wall.Build(), 2400);
    EXPECT_EQ(cache->Misses(), 7u);
    EXPECT_EQ(cache->Hits(), 0u);
    wall.SetFolder(dir.path().c_str());
    EXPECT_EQ(wall.Build(), 2400);
    EXPECT_EQ(cache->Hits(), 6u);
    EXPECT_EQ(wall.GetNodes()->size(), 6u);
}

// Trimming keeps the cache within its capacity, dropping the least recently
// used entries first.
TEST_F(WallManagerTest, CacheStaysWithinItsCapacity)
{
    TempDir dir, small;
    Pictures(dir, 4, 1200, 900);
    // Entries are compressed copies of similar size: measure them on a first
    // visit with a roomy cache, then give the cache room for two of them.
    std::uintmax_t largest = 0, smallest = UINTMAX_MAX;
    {
        TempDir probe;
        CWallManager::SetImageCache(std::make_shared<era::wall::CWallImageCache>(probe.path(), 1 << 30));
        CWallManager wall(dev.device());
        wall.SetFolder(dir.path().c_str());
        wall.Build();
        for (const auto& e : std::filesystem::directory_iterator(probe.path())) {
            largest = std::max(largest, std::filesystem::file_size(e.path()));
            smallest = std::min(smallest, std::filesystem::file_size(e.path()));
        }
    }
    ASSERT_GT(smallest * 5, largest * 4) << "the entries differ too much in size for this check";
    CWallManager::SetImageCache(std::make_shared<era::wall::CWallImageCache>(small.path(), 2 * largest + smallest / 2));
    // Temporary entries: one left by a process that died an hour ago, one
    // being written now.
    const auto stale = small / "0123456789abcdef.wimg.tmp.1.2";
    const auto writing = small / "fedcba9876543210.wimg.tmp.3.4";
    wallfixtures::WriteBytes(stale, "half");
    wallfixtures::WriteBytes(writing, "half");
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    CWallManager wall(dev.device());
    wall.SetFolder(dir.path().c_str());
    wall.Build();
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(small.path()))
        entries += e.path().extension() == ".wimg";
    EXPECT_EQ(entries, 2);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(writing));
}

namespace {
// Runs a progressive build to its end the way the render thread does,
// recording the order in which pictures were placed (by their x, y).
std::vector<irr::core::vector3df> PumpToTheEnd(CWallManager& wall, float cameraX)
{
    std::vector<irr::core::vector3df> order;
    std::vector<irr::scene::ISceneNode*> seen;
    while (wall.IsBuilding()) {
        wall.WaitForPictures(std::chrono::milliseconds(100));
        wall.Pump(cameraX, cameraX, std::chrono::milliseconds(0));  // one picture a frame
        for (irr::u32 i = 0; i < wall.GetNodes()->size(); ++i) {
            irr::scene::ISceneNode* node = (*wall.GetNodes())[i];
            if (std::find(seen.begin(), seen.end(), node) == seen.end()) {
                seen.push_back(node);
                order.push_back(node->getPosition());
            }
        }
    }
    return order;
}

irr::u32 Placeholders(irr::scene::ISceneManager* smgr)
{
    irr::u32 n = 0;
    for (irr::scene::ISceneNode* node : smgr->getRootSceneNode()->getChildren())
        n += node->getID() == 0 && node->getType() == irr::scene::ESNT_CUBE;
    return n;
}
}  // namespace

// A progressive build puts a calm placeholder in every place at once, places
// the pictures nearest the camera first, and ends with the same wall as a
// one-pass build, gaps and stop rule included; the wall it announced is
// longer when pictures at its end do not decode.
TEST_F(WallManagerTest, ProgressiveBuildFillsFromTheMiddleAndEndsLikeAOnePassBuild)
{
    TempDir dir;
    Pictures(dir, 21, 1600, 1200);
    wallfixtures::WriteBytes(dir / Name(9), "broken");  // a gap in the middle
    wallfixtures::WriteBytes(dir / Name(20), "broken");  // the last column stays empty
    irr::scene::ISceneManager* smgr = dev.device()->getSceneManager();

    CWallManager oneStep(dev.device());
    oneStep.SetFolder(dir.path().c_str());
    const int length = oneStep.Build();
    std::vector<irr::core::vector3df> expected;
    for (irr::u32 i = 0; i < oneStep.GetNodes()->size(); ++i)
        expected.push_back((*oneStep.GetNodes())[i]->getPosition());
    oneStep.Clear();
    EXPECT_EQ(length, 10800);
    ASSERT_EQ(expected.size(), 19u);

    CWallManager wall(dev.device());
    wall.SetFolder(dir.path().c_str());
    const int announced = wall.BeginBuild(CWallManager::kFocusMiddle);
    EXPECT_EQ(announced, 12000);  // 21 places: the last in column 10
    EXPECT_TRUE(wall.IsBuilding());
    // Placeholders only, never picked by a tap (id 0), none of them a picture.
    EXPECT_EQ(Placeholders(smgr), 21u);
    EXPECT_EQ(wall.GetNodes()->size(), 0u);
    irr::scene::ICameraSceneNode* camera =
        smgr->addCameraSceneNode(nullptr, irr::core::vector3df(6000, 0, -1700), irr::core::vector3df(6000, 0, 0));
    smgr->drawAll();
    EXPECT_EQ(smgr->getSceneCollisionManager()->getSceneNodeFromScreenCoordinatesBB({400, 300}, -1, false), nullptr);

    const std::vector<irr::core::vector3df> order = PumpToTheEnd(wall, 6000);
    // Pictures near the camera (x = 6000) are placed first. The workers run
    // side by side, so the exact order depends on the scheduler; what holds
    // is that the first pictures placed lie far nearer than the last ones.
    ASSERT_EQ(order.size(), expected.size());
    const auto distance = [&](size_t from, size_t count) {
        float sum = 0;
        for (size_t i = from; i < from + count; ++i)
            sum += std::abs(order[i].X - 6000.0f);
        return sum / float(count);
    };
    EXPECT_LE(distance(0, 4), 1200.0f);
    EXPECT_GE(distance(order.size() - 4, 4), 3600.0f);
    EXPECT_EQ(Placeholders(smgr), 0u);
    EXPECT_EQ(wall.GetWallLength(), length);
    ASSERT_EQ(wall.GetNodes()->size(), expected.size());
    for (irr::u32 i = 0; i < expected.size(); ++i)
        EXPECT_EQ((*wall.GetNodes())[i]->getPosition(), expected[i]) << i;
    camera->remove();
}

// A new folder drops the remaining work of the old build at once: besides
// the pictures the workers were decoding at that moment, no picture of the
// old folder is decoded, and none of them is ever placed.
TEST_F(WallManagerTest, SwitchingFolderDropsTheRemainingWork)
{
    TempDir big, small;
    for (int i = 0; i < 24; ++i)
        wallfixtures::WriteJpeg(big / Name(i), 2400, 1800);
    Pictures(small, 2);
    auto cache = CWallManager::GetImageCache();
    CWallManager wall(dev.device());
    wall.SetFolder(big.path().c_str());
    wall.BeginBuild(CWallManager::kFocusMiddle);
    wall.WaitForPictures(std::chrono::milliseconds(20000));  // the workers are busy now
    const std::uint64_t bigBefore = cache->Misses();
    wall.SetFolder(small.path().c_str());
    const std::uint64_t atSwitch = cache->Misses();
    EXPECT_EQ(wall.GetNodes()->size(), 0u);
    wall.BeginBuild(0.0f);
    const auto order = PumpToTheEnd(wall, 0);
    EXPECT_EQ(order.size(), 2u);
    for (const auto& at : order)
        EXPECT_EQ(at.X, 0);
    // Let any picture still being decoded finish.
    wall.Clear();
    for (int i = 0; i < 200 && cache->Misses() != atSwitch + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const unsigned workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    EXPECT_LE(cache->Misses(), atSwitch + 2 + workers) << "old pictures decoded after the switch";
    EXPECT_LT(bigBefore, 24u);
}

namespace {

// The /proc stat fields, from the state on, of this process's threads in
// the batch class (the wall's workers): nice is the 17th, utime and stime
// the 12th and 13th, the policy the 39th.
std::vector<std::vector<std::string>> BatchThreads()
{
    std::vector<std::vector<std::string>> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (f.size() > 38 && f[38] == "3")
            threads.push_back(std::move(f));
    }
    return threads;
}

// CPU seconds the wall's workers have used.
double WorkerCpuSeconds()
{
    double ticks = 0;
    for (const auto& f : BatchThreads())
        ticks += std::stod(f[11]) + std::stod(f[12]);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double ThreadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

// The pictures the workers are decoding when the folder changes stop at
// their next check instead of being decoded to the end: the workers spend
// only a small part of one picture's decoding time after the switch. CPU
// time is compared, so the figure does not depend on the machine's load.
TEST_F(WallManagerTest, SwitchingFolderStopsThePicturesBeingDecoded)
{
    TempDir big, small;
    // Grain all over, so that each picture takes a good while to decode.
    const auto grain = [](int x, int y) { return (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 8; };
    for (int i = 0; i < 6; ++i)
        wallfixtures::WriteJpeg(big / Name(i), 4000, 3000, grain);
    CWallDevice* wall = &dev.wall();
    era::wall::FittedPicture fitted;
    const double start = ThreadCpuSeconds();
    ASSERT_TRUE(era::wall::FitPictureFile((big / Name(0)).string(), Name(0).c_str(), wall->GetVideoDriver(),
                                          wall->GetFileSystem(), fitted));
    const double oneDecode = ThreadCpuSeconds() - start;

    CWallManager::SetImageCache(nullptr);
    CWallManager manager(dev.device());
    manager.SetFolder(big.path().c_str());
    manager.BeginBuild(CWallManager::kFocusMiddle);
    // The first pictures are done, and the workers are well into the next.
    manager.WaitForPictures(std::chrono::milliseconds(60000));
    const double atFirst = WorkerCpuSeconds();
    for (int i = 0; i < 6000 && WorkerCpuSeconds() < atFirst + oneDecode / 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double atSwitch = WorkerCpuSeconds();
    ASSERT_GE(atSwitch, atFirst + oneDecode / 2);
    manager.SetFolder(small.path().c_str());
    manager.WaitForPictures(std::chrono::milliseconds(60000));  // until the workers are idle
    const double afterSwitch = WorkerCpuSeconds() - atSwitch;
    EXPECT_LT(afterSwitch, oneDecode / 4) << "one picture takes " << oneDecode << " s of CPU";
}

// Under a texture budget only the pictures nearest the camera keep a
// texture; the others keep a compact copy and get their texture back when
// the camera comes near. The background workers run at batch priority.
TEST_F(WallManagerTest, TexturesStayNearTheCameraWithinTheBudget)
{
    TempDir dir;
    Pictures(dir, 20, 1600, 1200);
    CWallManager wall(dev.device());
    wall.SetTextureBudget(4);
    wall.SetFolder(dir.path().c_str());
    wall.BeginBuild(0.0f);
    PumpToTheEnd(wall, 0);
    ASSERT_EQ(wall.GetNodes()->size(), 20u);
    auto residentColumns = [&] {
        std::vector<float> xs;
        for (irr::u32 i = 0; i < wall.GetTextures().size(); ++i) {
            irr::scene::ISceneNode* node = (*wall.GetNodes())[i];
            EXPECT_EQ(wall.GetTextures()[i] != nullptr, node->isVisible()) << i;
            EXPECT_EQ(node->getMaterial(0).getTexture(0), wall.GetTextures()[i]) << i;
            if (wall.GetTextures()[i])
                xs.push_back(node->getPosition().X);
        }
        return xs;
    };
    EXPECT_EQ(wall.ResidentTextures(), 4u);
    EXPECT_EQ(residentColumns(), (std::vector<float>{0, 0, 1200, 1200}));

    // The camera goes to the far end; the textures follow it.
    for (int i = 0; i < 200; ++i) {
        wall.Pump(10800, 10800, std::chrono::milliseconds(50));
        if (residentColumns() == std::vector<float>{9600, 9600, 10800, 10800})
            break;
        wall.WaitForPictures(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(residentColumns(), (std::vector<float>{9600, 9600, 10800, 10800}));
    EXPECT_LE(wall.ResidentTextures(), 4u);

    // Every worker of the wall runs in the batch class at nice 10.
    const auto batch = BatchThreads();
    for (const auto& f : batch)
        EXPECT_EQ(f[16], "10");
    EXPECT_GE(batch.size(), 1u);
}

// The copies of pictures shown with a texture are encoded after the album's
// other pictures; each still reaches the cache before the build ends, also
// past the number of copies that may wait at once.
TEST_F(WallManagerTest, EveryCopyIsStoredWhenCopiesWaitForTheAlbum)
{
    TempDir dir;
    Pictures(dir, 40, 1200, 900);
    auto cache = CWallManager::GetImageCache();
    CWallManager wall(dev.device());
    wall.SetFolder(dir.path().c_str());
    wall.BeginBuild(0.0f);
    while (wall.IsBuilding()) {
        wall.WaitForPictures(std::chrono::milliseconds(100));
        wall.Pump(0, 0, std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(wall.ArePicturesPlaced());
    EXPECT_EQ(wall.GetNodes()->size(), 40u);
    wall.SetFolder(dir.path().c_str());
    wall.Build();
    EXPECT_EQ(cache->Hits(), 40u);
}

// Places for put-off work are limited and come back when the work is done or
// dropped with its generation.
TEST(WallBuilderTest, DeferredPlacesAreLimitedAndComeBack)
{
    wallfixtures::NullDevice dev;
    era::wall::CWallBuilder builder(1);
    std::shared_ptr<void> a = builder.ReserveDeferred(2);
    std::shared_ptr<void> b = builder.ReserveDeferred(2);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(builder.ReserveDeferred(2));
    a.reset();
    std::shared_ptr<void> c = builder.ReserveDeferred(2);
    ASSERT_TRUE(c);

    // A queued task holding a place gives it back when a new generation
    // drops it unrun.
    unsigned generation = builder.NewGeneration();
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    builder.Post(generation, [&started, released](era::wall::CWallBuilder&, unsigned) {
        started.set_value();
        released.wait();
    });
    started.get_future().wait();  // the only worker is busy now
    builder.Post(generation, [c](era::wall::CWallBuilder&, unsigned) {});
    c.reset();
    b.reset();
    EXPECT_FALSE(builder.ReserveDeferred(1));  // the queued task holds it
    generation = builder.NewGeneration();
    EXPECT_TRUE(builder.ReserveDeferred(1));
    release.set_value();
}
