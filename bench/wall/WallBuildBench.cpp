// Wall build benchmark: what a visitor waits for when an album opens.
//
//   DISPLAY=:NN LIBGL_ALWAYS_SOFTWARE=1 build/bin/wall_build_bench [pictures=301] [work-folder=/tmp]
//
// Generates a folder of 4000 x 3000 JPEG pictures and opens it twice, each
// time in a fresh process with its own X window and the engine's OpenGL
// driver (Mesa's software driver is fine), as the kiosk does:
//   cold   an empty wall cache: every picture decoded, fitted, its texture
//          made (within the kiosk's texture budget) and its compact copy
//          stored in the cache;
//   warm   the cache from the cold run on disk, as after a restart; the
//          pictures' and the cache's pages are dropped from the page cache
//          first (posix_fadvise), so the files are read from the disk.
// For each it prints the time to the first frame showing a picture, the time
// to the last picture placed with the first frame after it drawn, and the
// resident memory with the textures. Then the warm / cold ratio and the
// cache's size per picture. Without a display the null driver is used (no
// real textures), which the output says.

#include "WallBenchKit.h"
#include "wall/CWallDevice.h"
#include "wall/CWallImageCache.h"
#include "wall/CWallManager.h"
#include "wall/WallFixtures.h"

#include <irrlicht/irrlicht.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = wallbench::Clock;

namespace {

double Seconds(Clock::time_point from)
{
    return wallbench::Seconds(Clock::now() - from);
}

long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Drops a folder's files from the page cache, so the next read comes from
// the disk (no root rights needed, and no other program is touched).
void ForgetPages(const fs::path& folder)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void DrawFrame(irr::IrrlichtDevice* device)
{
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    device->run();
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    device->getSceneManager()->drawAll();
    driver->endScene();
}

// One opening of the folder in this process; prints its figures and a line
// "result <first> <whole>" for the parent.
int RunOnce(const char* phase, const fs::path& pictures, const fs::path& cacheDir)
{
    era::wall::CWallDevice engine;
    era::wall::CWallDevice* wallDevice = &engine;
    Display* dpy = XOpenDisplay(nullptr);
    Window win = 0;
    irr::IrrlichtDevice* device = nullptr;
    if (dpy) {
        // The kiosk's wall window on a 1920 x 1080 screen.
        win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1508, 750, 0, 0, 0);
        XMapWindow(dpy, win);
        XSync(dpy, False);
        device = wallDevice->CreateDevice(win);
    }
    const bool real = device && device->getVideoDriver()->getDriverType() == irr::video::EDT_OPENGL;
    if (!device)
        device = wallDevice->CreateNullDevice();
    if (!device) {
        std::fprintf(stderr, "no engine device\n");
        return 1;
    }
    std::printf("[%s] driver: %ls%s\n", phase, device->getVideoDriver()->getName(),
                real ? "" : " (no real textures: figures do not count)");
    const long rssBefore = StatusKb("VmRSS:");

    auto cache = std::make_shared<era::wall::CWallImageCache>(cacheDir, era::wall::CWallImageCache::kDefaultCapacity);
    era::wall::CWallManager::SetImageCache(cache);
    double first = -1, whole = -1;
    int placed = 0;
    unsigned resident = 0;
    {
        era::wall::CWallManager wall(device);
        wall.SetTextureBudget(era::wall::CWallManager::kKioskTextureBudget);
        irr::scene::ISceneManager* smgr = device->getSceneManager();
        const auto t0 = Clock::now();
        wall.SetFolder(pictures.c_str());
        const int expected = wall.BeginBuild(era::wall::CWallManager::kFocusMiddle);
        // The camera where the kiosk's settles: the wall's middle at rest depth.
        const float center = float(expected / 2);
        smgr->addCameraSceneNode(nullptr, irr::core::vector3df(center, 0, -1700), irr::core::vector3df(center, 0, 0));
        while (wall.IsBuilding()) {
            wall.WaitForPictures(std::chrono::milliseconds(100));
            if (wall.Pump(center, center, std::chrono::milliseconds(12)) && first < 0) {
                DrawFrame(device);
                first = Seconds(t0);
            }
        }
        DrawFrame(device);
        whole = Seconds(t0);
        placed = int(wall.GetNodes()->size());
        resident = wall.ResidentTextures();
        const long rssAfter = StatusKb("VmRSS:");
        std::printf("[%s] %d placed; first picture drawn after %.3f s; all placed and drawn after %.2f s\n", phase,
                    placed, first, whole);
        std::printf("[%s] textures kept: %u; resident memory %.0f MB -> %.0f MB (+%.0f MB), peak %.0f MB\n", phase,
                    resident, rssBefore / 1024.0, rssAfter / 1024.0, (rssAfter - rssBefore) / 1024.0,
                    StatusKb("VmHWM:") / 1024.0);
        std::printf("[%s] cache hits %llu, misses %llu\n", phase, (unsigned long long)cache->Hits(),
                    (unsigned long long)cache->Misses());
    }
    era::wall::CWallManager::SetImageCache(nullptr);
    std::printf("result %.4f %.4f %d\n", first, whole, placed);
    std::fflush(stdout);
    // The process ends here; its device is never closed, as the window goes
    // with the process.
    if (dpy) {
        XDestroyWindow(dpy, win);
        XCloseDisplay(dpy);
    }
    std::_Exit(0);
}

bool RunChild(const char* self, const char* phase, const fs::path& pictures, const fs::path& cacheDir, double& first,
              double& whole)
{
    const std::string command =
        std::string("'") + self + "' --run " + phase + " '" + pictures.string() + "' '" + cacheDir.string() + "'";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char line[512];
    bool got = false;
    while (std::fgets(line, sizeof line, p)) {
        int placed = 0;
        if (std::sscanf(line, "result %lf %lf %d", &first, &whole, &placed) == 3)
            got = true;
        else
            std::fputs(line, stdout);
    }
    return ::pclose(p) == 0 && got;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 5 && std::strcmp(argv[1], "--run") == 0)
        return RunOnce(argv[2], argv[3], argv[4]);

    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 301;
    const fs::path work = fs::path(argc > 2 ? argv[2] : "/tmp") / ("wall-bench-" + std::to_string(::getpid()));
    const fs::path pictures = work / "pictures";
    const fs::path cacheDir = work / "cache";
    fs::create_directories(pictures);

    // 12 distinct pictures, copied to make up the folder.
    auto t0 = Clock::now();
    wallbench::WriteAlbum(pictures, count, std::min(count, 12));
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(pictures))
        bytes += e.file_size();
    std::printf("folder: %d pictures of 4000x3000 JPEG, %.1f MB, made in %.1f s\n", count, bytes / 1e6, Seconds(t0));
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    std::printf("load average before the runs: %s\n", wallbench::LoadAverage().c_str());

    double coldFirst = 0, coldWhole = 0, warmFirst = 0, warmWhole = 0;
    ForgetPages(pictures);
    if (!RunChild(argv[0], "cold", pictures, cacheDir, coldFirst, coldWhole)) {
        std::fprintf(stderr, "the cold run failed\n");
        return 1;
    }
    ForgetPages(pictures);
    ForgetPages(cacheDir);
    if (!RunChild(argv[0], "warm", pictures, cacheDir, warmFirst, warmWhole)) {
        std::fprintf(stderr, "the warm run failed\n");
        return 1;
    }
    std::uintmax_t cacheBytes = 0, entries = 0, largest = 0;
    for (const auto& e : fs::directory_iterator(cacheDir)) {
        cacheBytes += e.file_size();
        largest = std::max<std::uintmax_t>(largest, e.file_size());
        ++entries;
    }
    std::printf("load average after the runs: %s\n", wallbench::LoadAverage().c_str());
    std::printf("cache: %ju entries, %.1f MB, %.0f kB a picture on average, largest %.0f kB (goal <= 1 MB)\n", entries,
                cacheBytes / 1e6, entries ? cacheBytes / 1e3 / entries : 0.0, largest / 1e3);
    std::printf("ratio warm start / cold build (all placed and drawn): %.3f (goal <= 0.15)\n", warmWhole / coldWhole);
    std::printf("first picture: cold %.3f s, warm %.3f s\n", coldFirst, warmFirst);

    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
