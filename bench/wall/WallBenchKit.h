#pragma once

// What the wall benchmarks share: albums of photograph-like JPEGs and the
// machine figures printed beside their results.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace wallbench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);

// Smooth shapes with some grain, so the file looks like a photograph to the
// decoder (a few MB at 4000 x 3000). seed varies the picture.
void WritePhoto(const std::filesystem::path& path, int width, int height, int seed);

// count pictures of 4000 x 3000 named p000.jpg, p001.jpg … in folder:
// distinct different ones, copied to make up the rest (each copy is its own
// file to the wall and to its cache). Returns the files in name order.
std::vector<std::filesystem::path> WriteAlbum(const std::filesystem::path& folder, int count, int distinct);

// The first line of /proc/loadavg: figures taken beside other work are noisy.
std::string LoadAverage();

}  // namespace wallbench
