#pragma once

// Turning a picture file into a wall image: header checks, decoding (with
// libjpeg-turbo's reduced-size decode for JPEG), fitting into the wall's box
// and the soft border. Every function here is safe to call from several
// threads at once; none of them touches the scene or creates textures.

#include "wall/IrrPtr.h"

#include <irrlicht/IFileSystem.h>
#include <irrlicht/IImage.h>
#include <irrlicht/IVideoDriver.h>
#include <irrlicht/SColor.h>
#include <irrlicht/dimension2d.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace era::wall {

inline constexpr irr::s32 kWallBoxWidth = 960;
inline constexpr irr::s32 kWallBoxHeight = 720;
inline constexpr irr::u32 kWallBorder = 7;
inline constexpr irr::u32 kWallBorderAlphaScale = 200;
inline constexpr float kWallCornerReach = 1.1f;
// White with alpha 0; only the alpha changes across the border.
inline constexpr irr::u32 kWallBorderColor = 0x00FFFFFFu;

// The largest finished wall image (picture and border) and its pixel count.
inline constexpr irr::u32 kWallImageMaxWidth = irr::u32(kWallBoxWidth) + 2 * kWallBorder;  // 974
inline constexpr irr::u32 kWallImageMaxHeight = irr::u32(kWallBoxHeight) + 2 * kWallBorder;  // 734
inline constexpr std::size_t kWallImageMaxPixels = std::size_t(kWallImageMaxWidth) * kWallImageMaxHeight;

// Pixels of the smaller levels a texture of width x height is drawn from
// when it is small on the screen: each level halves the one before (a side
// of 1 stays 1), down to 1 x 1, as the engine lays them out.
constexpr std::size_t MipChainPixels(irr::u32 width, irr::u32 height)
{
    std::size_t pixels = 0;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        pixels += std::size_t(width) * height;
    }
    return pixels;
}

// Room for the largest finished wall image followed by its smaller levels.
inline constexpr std::size_t kWallBufferPixels =
    kWallImageMaxPixels + MipChainPixels(kWallImageMaxWidth, kWallImageMaxHeight);

// Size of a finished wall image and the height / width of its source picture.
struct WallImageInfo {
    irr::u32 width = 0;  // with the border
    irr::u32 height = 0;  // with the border
    double aspect = 0;
};

// Pictures larger than this (in pixels of the source) are refused before
// anything is decoded: a full decode would need more than half a gigabyte and
// a forged header could ask for many gigabytes.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t(1) << 27;  // 134 M pixels
// Files larger than this are not read at all.
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t(512) << 20;

// Size of the picture inside the border: fitted into 960 x 720 by comparing
// W / 1000 with H / 750, the other side truncated toward zero. A side that
// would truncate to 0 (a picture wider than 960:1 or taller than 1:720) is
// kept at 1 pixel, so such a picture shows as a thin strip.
irr::core::dimension2d<irr::s32> FitToWallBox(irr::s32 width, irr::s32 height);

// Alpha of band pixel j (0 = outermost) for the given border width.
irr::u32 BandAlpha(irr::u32 j, irr::u32 border);
// Alpha of corner pixel (m, n) counted from the outer corner.
irr::u32 CornerAlpha(irr::u32 m, irr::u32 n, irr::u32 border);

enum class PictureKind { Unknown, Jpeg, Png, Bmp };

struct PictureHeader {
    PictureKind kind = PictureKind::Unknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the format and dimensions from the first bytes of a file. Returns
// false for unknown formats, damaged headers, pictures over the size limit
// and bitmap files whose pixel data is incomplete or of a kind the decoder
// cannot read safely.
bool ReadPictureHeader(const std::vector<std::uint8_t>& bytes, PictureHeader& header);

// Reads a whole file; false when it cannot be read or exceeds the limit.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes);

// A picture fitted into the wall box, before the border: A8R8G8B8 pixels as
// 32-bit values (0xAARRGGBB), rows without padding.
struct FittedPicture {
    irr::u32 width = 0;
    irr::u32 height = 0;
    double aspect = 0;  // height / width of the source picture
    std::uint64_t sourcePixels = 0;  // width x height of the source picture
    std::vector<irr::u32> pixels;
};

// Asked between the steps of a decode and every few rows of a JPEG: true
// when the picture is no longer wanted (its wall was left), which ends the
// work at once with a false result. An empty one never stops.
using StopCheck = std::function<bool()>;

// Decodes the file at path and fits it into the wall box. decoderName is the
// name the engine's decoders see (its ending picks the decoder). Returns false
// when the file cannot be read or decoded, or is refused, or stop said so.
bool FitPictureFile(const std::string& path, const irr::io::path& decoderName, irr::video::IVideoDriver* driver,
                    irr::io::IFileSystem* fileSystem, FittedPicture& fitted, const StopCheck& stop = {});

// Writes the finished wall image of a fitted picture into target, which has
// room for kWallImageMaxPixels pixels; fills in info. False when the fitted
// picture is empty or larger than the wall box.
bool ComposeWallImage(const FittedPicture& fitted, irr::u32* target, WallImageInfo& info);

// Writes the smaller levels of the width x height image at pixels right
// after it, level after level, as a graphics card makes them: each pixel the
// mean of the 2 x 2 it covers where a side halves exactly, else sampled at its
// centre with linear weights. pixels has room for MipChainPixels more.
void AppendMipChain(irr::u32* pixels, irr::u32 width, irr::u32 height);

// Nearest-pixel scaling of 0xAARRGGBB pixels, sampling exactly as the
// engine's copyToScaling does (source steps accumulated in single precision).
void ScaleNearest(const irr::u32* source, irr::u32 sourceWidth, irr::u32 sourceHeight, irr::u32* target, irr::u32 width,
                  irr::u32 height);

// Writes the soft border and the picture rows into an A8R8G8B8 buffer of
// (width + 2b) x (height + 2b) pixels. source rows are width pixels apart.
void ComposeBordered(const irr::u32* source, irr::u32 width, irr::u32 height, irr::u32 border, irr::u32 color,
                     irr::u32* target);

}  // namespace era::wall
