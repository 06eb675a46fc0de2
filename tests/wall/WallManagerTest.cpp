#include "WallFixtures.h"
#include "common/TempDir.h"

#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/CWallManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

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
  irr::u32 SceneNodeCount()
  {
    return dev.device()->getSceneManager()->getRootSceneNode()->getChildren().size();
  }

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
    CWallManager wall;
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
  CWallManager wall;
  wall.SetFolder(dir.path().c_str());
  EXPECT_EQ(wall.Build(), 0);
  EXPECT_EQ(wall.GetNodes()->size(), 1u);
}

TEST_F(WallManagerTest, FiveHundredPicturesPlaceThreeHundredAndOne)
{
  TempDir dir;
  Pictures(dir, 500);
  CWallManager wall;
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
  CWallManager wall;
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
  irr::video::IVideoDriver* driver = CWallDevice::GetInstance()->GetVideoDriver();
  const irr::u32 texturesBefore = driver->getTextureCount();
  CWallManager wall;
  wall.SetFolder(first.path().c_str());
  EXPECT_EQ(wall.Build(), 2400);
  EXPECT_EQ(SceneNodeCount(), 5u);
  EXPECT_EQ(driver->getTextureCount(), texturesBefore + 5);
  const irr::core::array<irr::video::ITexture*> oldTextures = wall.GetTextures();

  EXPECT_NE(wall.SetFolder(second.path().c_str()), nullptr);
  EXPECT_EQ(SceneNodeCount(), 0u);
  EXPECT_EQ(wall.GetNodes()->size(), 0u);
  EXPECT_EQ(driver->getTextureCount(), texturesBefore);
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(second.path()));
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
  CWallManager wall;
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
    CWallManager wall;
    wall.SetFolder(dir.path().c_str());
    wall.Build();
    for (const auto& e : std::filesystem::directory_iterator(probe.path())) {
      largest = std::max(largest, std::filesystem::file_size(e.path()));
      smallest = std::min(smallest, std::filesystem::file_size(e.path()));
    }
  }
  ASSERT_GT(smallest * 5, largest * 4) << "the entries differ too much in size for this check";
  CWallManager::SetImageCache(
      std::make_shared<era::wall::CWallImageCache>(small.path(), 2 * largest + smallest / 2));
  // Temporary entries: one left by a process that died an hour ago, one
  // being written now.
  const auto stale = small / "0123456789abcdef.wimg.tmp.1.2";
  const auto writing = small / "fedcba9876543210.wimg.tmp.3.4";
  wallfixtures::WriteBytes(stale, "half");
  wallfixtures::WriteBytes(writing, "half");
  std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  CWallManager wall;
  wall.SetFolder(dir.path().c_str());
  wall.Build();
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(small.path()))
    entries += e.path().extension() == ".wimg";
  EXPECT_EQ(entries, 2);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(writing));
}
