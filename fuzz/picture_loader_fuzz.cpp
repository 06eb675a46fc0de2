// The wall's picture loader on any file: decoding never crashes or runs
// away, and a picture it accepts is fitted inside the wall box and framed
// into a finished wall image of the expected size. Both the fast JPEG path
// and the engine's own decoders (PNG, bitmap, JPEG colour spaces the fast
// path leaves to them) are reached, under every file name ending the wall
// lists, since the ending picks the engine's first decoder.
//
// Input: the bytes of a picture file; the last byte picks the file name's
// ending.

#include "FuzzSupport.h"
#include "wall/IrrPtr.h"
#include "wall/WallImage.h"

#include <irrlicht/irrlicht.h>

#include <cstdint>
#include <vector>

namespace {

const fuzz::ScratchFolder g_scratch;

// The engine's null device: decoders and memory files without a window.
struct Engine {
    era::wall::IrrPtr<irr::IrrlichtDevice> device;
    Engine()
    {
        irr::SIrrlichtCreationParameters params;
        params.DriverType = irr::video::EDT_NULL;
        params.LoggingLevel = irr::ELL_NONE;
        device = era::wall::IrrPtr<irr::IrrlichtDevice>::Adopt(irr::createDeviceEx(params));
        FUZZ_REQUIRE(device);
    }
};

// Sources larger than this are passed over here only to keep each run
// short; the loader's own limit (kMaxPicturePixels) is far above it.
constexpr std::uint64_t kFuzzPixelLimit = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace era::wall;
    static Engine engine;
    static std::vector<irr::u32> target(kWallImageMaxPixels);
    static const char* const kEndings[] = {".jpg", ".png", ".bmp", ".JPG"};
    if (size < 2)
        return 0;
    const std::vector<std::uint8_t> bytes(data, data + size - 1);
    PictureHeader header;
    if (ReadPictureHeader(bytes, header) && std::uint64_t(header.width) * header.height > kFuzzPixelLimit)
        return 0;

    const std::string name = std::string("picture") + kEndings[data[size - 1] % 4];
    const auto path = g_scratch.File(name);
    fuzz::WriteBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());

    FittedPicture fitted;
    if (FitPictureFile(path.string(), name.c_str(), engine.device->getVideoDriver(), engine.device->getFileSystem(),
                       fitted)) {
        FUZZ_REQUIRE(fitted.width >= 1 && fitted.width <= irr::u32(kWallBoxWidth));
        FUZZ_REQUIRE(fitted.height >= 1 && fitted.height <= irr::u32(kWallBoxHeight));
        FUZZ_REQUIRE(fitted.pixels.size() == size_t(fitted.width) * fitted.height);
        FUZZ_REQUIRE(fitted.aspect > 0);
        WallImageInfo info;
        FUZZ_REQUIRE(ComposeWallImage(fitted, target.data(), info));
        FUZZ_REQUIRE(info.width == fitted.width + 2 * kWallBorder);
        FUZZ_REQUIRE(info.height == fitted.height + 2 * kWallBorder);
    }
    return 0;
}
