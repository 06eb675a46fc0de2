/*
 * Generates the photograph-like JPEG albums that the wall benchmarks load and supplies their
 * timing and load figures. WriteAlbum encodes the distinct pictures through WritePhoto, then fills
 * up the folder with file copies. No state is kept between calls; each picture seeds its own noise
 * generator.
 */
#include "WallBenchKit.h"

#include "wall/WallFixtures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>

namespace wallbench {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void WritePhoto(const std::filesystem::path& path, int width, int height, int seed)
{
    std::mt19937 noise(seed);
    const auto photo = [&](int x, int y) -> std::uint32_t {
        const double fx = x / double(width), fy = y / double(height);
        const int grain = int(noise() % 24);
        // Grain is 0 to 23, so red stays within 27 to 250 and the cast does not wrap.
        const auto r = (unsigned char)(127 + 100 * std::sin(6 * fx + seed) + grain);
        const auto g = (unsigned char)(127 + 100 * std::cos(5 * fy + 2 * fx + seed) + grain / 2);
        const auto b = (unsigned char)(((x / 50 + y / 50 + seed) % 2) ? 200 - grain : 40 + grain);
        return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
    };
    wallfixtures::WriteJpeg(path, width, height, photo, 88);
}

// distinct must be at least 1 when copies are needed, as it is the divisor: with count 5 and
// distinct 3, p003 copies p000 and p004 copies p001.
std::vector<std::filesystem::path> WriteAlbum(const std::filesystem::path& folder, int count, int distinct)
{
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.jpg", i);
        if (i < distinct)
            WritePhoto(folder / name, 4000, 3000, i);
        else
            std::filesystem::copy_file(files[size_t(i % distinct)], folder / name);
        files.push_back(folder / name);
    }
    return files;
}

// Gives an empty string if the file cannot be read.
std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace wallbench
