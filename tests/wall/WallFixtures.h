#pragma once

#include "wall/CWallDevice.h"

// Picture files and an engine device for the wall's tests.

#include "wall/IrrPtr.h"

#include <irrlicht/irrlicht.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace wallfixtures {

// Colour of pixel (x, y) as 0xRRGGBB.
using Pattern = std::function<std::uint32_t(int x, int y)>;

std::uint32_t Gradient(int x, int y);

void WriteJpeg(const std::filesystem::path& path, int width, int height, const Pattern& pattern = Gradient,
               int quality = 90);
void WritePng(const std::filesystem::path& path, int width, int height, const Pattern& pattern = Gradient);
void WriteBmp(const std::filesystem::path& path, int width, int height, const Pattern& pattern = Gradient);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// A JPEG whose frame header claims width x height, with (almost) no data.
void WriteJpegClaiming(const std::filesystem::path& path, int width, int height);
// A PNG whose header claims width x height, with no data.
void WritePngClaiming(const std::filesystem::path& path, int width, int height);

// A wall device with the null driver for one test, closed at its end.
class NullDevice {
public:
    NullDevice();
    ~NullDevice();
    irr::IrrlichtDevice* device() const { return m_device; }
    era::wall::CWallDevice& wall() { return m_wall; }

private:
    era::wall::CWallDevice m_wall;
    irr::IrrlichtDevice* m_device;
};

}  // namespace wallfixtures
