// Wall build benchmark.
//
//   build-wall/bin/wall_build_bench [pictures=301] [work-folder=/tmp]
//
// Generates a folder of 4000 x 3000 JPEG pictures and builds the wall from it
// three ways on the null driver, printing the time and peak resident memory
// of each:
//   straightforward  the engine's own file decode, copyToScaling, the border
//                    pixel by pixel, one thread, no cache;
//   first build      CWallManager::Build with an empty cache (reduced JPEG
//                    decode, every core, row-wise border, cache filled);
//   second visit     CWallManager::Build of the same folder again: every
//                    finished wall image read from the cache straight into
//                    the engine image's pixels.
// It also compares the product's wall image of one picture with the
// straightforward one.

#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/CWallManager.h"
#include "wall/CLocalImageItem.h"
#include "wall/WallFixtures.h"

#include <irrlicht/irrlicht.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Smooth shapes with some grain, so the files look like photographs to the
// decoder (a few MB each).
void WriteJpeg(const fs::path& path, int width, int height, int seed)
{
  std::mt19937 noise(seed);
  const auto photo = [&](int x, int y) -> std::uint32_t {
    const double fx = x / double(width), fy = y / double(height);
    const int grain = int(noise() % 24);
    const auto r = (unsigned char)(127 + 100 * std::sin(6 * fx + seed) + grain);
    const auto g = (unsigned char)(127 + 100 * std::cos(5 * fy + 2 * fx + seed) + grain / 2);
    const auto b = (unsigned char)(((x / 50 + y / 50 + seed) % 2) ? 200 - grain : 40 + grain);
    return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
  };
  wallfixtures::WriteJpeg(path, width, height, photo, 88);
}

long PeakRssKb()
{
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atol(line.c_str() + 6);
  return -1;
}

void ResetPeakRss()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

void DropAllWall(irr::IrrlichtDevice* device)
{
  device->getSceneManager()->clear();
  device->getVideoDriver()->removeAllTextures();
}

// The straightforward build: decode with the engine, scale with
// copyToScaling, border with setPixel, one picture after the other.
irr::video::IImage* StraightforwardWallImage(irr::video::IVideoDriver* driver, const char* name)
{
  irr::video::IImage* decoded = driver->createImageFromFile(name);
  if (!decoded)
    return nullptr;
  const irr::s32 W = decoded->getDimension().Width, H = decoded->getDimension().Height;
  irr::s32 tw, th;
  if (W / 1000.0 < H / 750.0) {
    th = 720;
    tw = irr::s32(W * 720.0 / H);
  } else {
    tw = 960;
    th = irr::s32(H * 960.0 / W);
  }
  irr::video::IImage* scaled =
      driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(tw, th));
  decoded->copyToScaling(scaled);
  const irr::u32 b = 7, w = tw, h = th;
  irr::video::IImage* result =
      driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(w + 2 * b, h + 2 * b));
  irr::video::SColor c(0, 255, 255, 255);
  for (irr::u32 x = b; x < b + w; ++x)
    for (irr::u32 j = 0; j < b; ++j) {
      c.setAlpha(j * 200 / b);
      result->setPixel(x, j, c);
      result->setPixel(x, h + 2 * b - 1 - j, c);
    }
  for (irr::u32 y = b; y < b + h; ++y)
    for (irr::u32 j = 0; j < b; ++j) {
      c.setAlpha(j * 200 / b);
      result->setPixel(j, y, c);
      result->setPixel(w + 2 * b - 1 - j, y, c);
    }
  const float R = b * 1.1f;
  const int N = int(R);
  for (int m = 0; m < N; ++m)
    for (int n = 0; n < N; ++n) {
      const float s = (R - m) * (R - m) + (R - n) * (R - n);
      const int d = int(sqrtf(s));
      c.setAlpha(R < d ? 0 : irr::u32(((R - d) / R) * 200));
      result->setPixel(m, n, c);
      result->setPixel(w + 2 * b - 1 - m, n, c);
      result->setPixel(m, h + 2 * b - 1 - n, c);
      result->setPixel(w + 2 * b - 1 - m, h + 2 * b - 1 - n, c);
    }
  scaled->copyTo(result, irr::core::position2d<irr::s32>(b, b), irr::core::rect<irr::s32>(0, 0, w, h), nullptr);
  scaled->drop();
  decoded->drop();
  return result;
}

int StraightforwardBuild(irr::IrrlichtDevice* device, const fs::path& folder)
{
  const fs::path saved = fs::current_path();
  fs::current_path(folder);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  irr::scene::ISceneManager* smgr = device->getSceneManager();
  int placed = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    irr::video::IImage* image = StraightforwardWallImage(driver, names[i].c_str());
    if (!image)
      continue;
    irr::core::stringc texName = "#straight/";
    texName += int(i);
    irr::video::ITexture* t = driver->addTexture(texName.c_str(), image);
    const auto dim = image->getDimension();
    auto* node = smgr->addCubeSceneNode(1.0f, smgr->getRootSceneNode(), -1,
                                        irr::core::vector3df(float(i / 2 * 1200), i % 2 ? -550.f : 550.f, 0),
                                        {}, irr::core::vector3df(float(dim.Width), float(dim.Height), 0.01f));
    node->setMaterialTexture(0, t);
    image->drop();
    ++placed;
    if (i >= 300)
      break;
  }
  fs::current_path(saved);
  return placed;
}

double CpuSeconds()
{
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

int main(int argc, char** argv)
{
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int count = argc > 1 ? std::atoi(argv[1]) : 301;
  const fs::path work = fs::path(argc > 2 ? argv[2] : "/tmp") / ("wall-bench-" + std::to_string(::getpid()));
  const fs::path pictures = work / "pictures";
  const fs::path cacheDir = work / "cache";
  fs::create_directories(pictures);

  auto* wallDevice = era::wall::CWallDevice::GetInstance();
  irr::IrrlichtDevice* device = wallDevice->CreateNullDevice();
  if (!device) {
    std::fprintf(stderr, "no null device\n");
    return 1;
  }

  // 12 distinct pictures, copied to make up the folder (each copy is its own
  // file to the wall and to the cache).
  auto t0 = Clock::now();
  const int distinct = std::min(count, 12);
  for (int i = 0; i < distinct; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    WriteJpeg(pictures / name, 4000, 3000, i);
  }
  for (int i = distinct; i < count; ++i) {
    char from[32], to[32];
    std::snprintf(from, sizeof from, "p%03d.jpg", i % distinct);
    std::snprintf(to, sizeof to, "p%03d.jpg", i);
    fs::copy_file(pictures / from, pictures / to);
  }
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(pictures))
    bytes += e.file_size();
  std::printf("folder: %d pictures of 4000x3000 JPEG, %.1f MB, made in %.1f s\n", count, bytes / 1e6,
              Seconds(t0));
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, f))
      std::printf("load average before the runs: %s", line);
    std::fclose(f);
  }

  // Straightforward path (skipped with FOLIVAR_BENCH_PRODUCT_ONLY=1, for profiling).
  const bool productOnly = std::getenv("FOLIVAR_BENCH_PRODUCT_ONLY") != nullptr;
  ResetPeakRss();
  double c0 = CpuSeconds();
  t0 = Clock::now();
  const int placedStraight = productOnly ? 0 : StraightforwardBuild(device, pictures);
  const double straight = Seconds(t0);
  const double straightCpu = CpuSeconds() - c0;
  const long straightPeak = PeakRssKb();
  DropAllWall(device);
  std::printf("straightforward: %d placed in %.2f s (CPU %.2f s), peak RSS %.0f MB\n", placedStraight, straight,
              straightCpu, straightPeak / 1024.0);

  // Product, first build with an empty cache.
  auto cache = std::make_shared<era::wall::CWallImageCache>(cacheDir, era::wall::CWallImageCache::kDefaultCapacity);
  era::wall::CWallManager::SetImageCache(cache);
  const fs::path saved = fs::current_path();
  double first = 0, second = 0;
  long firstPeak = 0, secondPeak = 0;
  int placed = 0;
  {
    era::wall::CWallManager wall;
    ResetPeakRss();
    c0 = CpuSeconds();
    t0 = Clock::now();
    wall.SetFolder(pictures.c_str());
    wall.Build();
    first = Seconds(t0);
    const double firstCpu = CpuSeconds() - c0;
    firstPeak = PeakRssKb();
    placed = int(wall.GetNodes()->size());
    fs::current_path(saved);
    std::printf("product first build: %d placed in %.2f s (CPU %.2f s), peak RSS %.0f MB (cache misses %llu)\n",
                placed, first, firstCpu, firstPeak / 1024.0, (unsigned long long)cache->Misses());

    ResetPeakRss();
    c0 = CpuSeconds();
    t0 = Clock::now();
    wall.SetFolder(pictures.c_str());
    wall.Build();
    second = Seconds(t0);
    const double secondCpu = CpuSeconds() - c0;
    secondPeak = PeakRssKb();
    fs::current_path(saved);
    std::printf("product second visit: %d placed in %.2f s (CPU %.2f s), peak RSS %.0f MB (cache hits %llu)\n",
                int(wall.GetNodes()->size()), second, secondCpu, secondPeak / 1024.0,
                (unsigned long long)cache->Hits());
    std::uintmax_t cacheBytes = 0;
    for (const auto& e : fs::directory_iterator(cacheDir))
      cacheBytes += e.file_size();
    std::printf("second visit per picture: %.2f ms, CPU %.2f ms; cache on disk %.1f MB\n",
                1e3 * second / std::max(placed, 1), 1e3 * secondCpu / std::max(placed, 1), cacheBytes / 1e6);
  }
  std::printf("ratio first build / straightforward: %.3f (goal <= 0.2)\n", first / straight);
  std::printf("ratio second visit / first build: %.3f (goal <= 0.2)\n", second / first);

  // How close the product's picture is to the straightforward one.
  fs::current_path(pictures);
  era::wall::CLocalImageItem item("p000.jpg");
  irr::video::IImage* product = item.CreateWallImage();
  irr::video::IImage* reference = StraightforwardWallImage(device->getVideoDriver(), "p000.jpg");
  fs::current_path(saved);
  if (product && reference && product->getDimension() == reference->getDimension()) {
    const auto dim = product->getDimension();
    double diff = 0;
    unsigned alphaMismatch = 0;
    for (irr::u32 y = 0; y < dim.Height; ++y)
      for (irr::u32 x = 0; x < dim.Width; ++x) {
        const auto a = product->getPixel(x, y), b = reference->getPixel(x, y);
        diff += std::abs(int(a.getRed()) - int(b.getRed())) + std::abs(int(a.getGreen()) - int(b.getGreen())) +
                std::abs(int(a.getBlue()) - int(b.getBlue()));
        alphaMismatch += a.getAlpha() != b.getAlpha();
      }
    std::printf("picture p000: %ux%u both ways; mean colour difference %.2f of 255; alpha differences %u\n",
                dim.Width, dim.Height, diff / (3.0 * dim.Width * dim.Height), alphaMismatch);
  } else {
    std::printf("picture p000: sizes differ\n");
  }
  if (product)
    product->drop();
  if (reference)
    reference->drop();

  era::wall::CWallManager::SetImageCache(nullptr);
  std::error_code ec;
  fs::remove_all(work, ec);
  wallDevice->CloseDevice();
  return 0;
}
