// The picture header checks on any bytes: a picture they accept has the kind
// its first bytes name, sides within the limits, and (for a bitmap) pixel
// rows and palette inside the file; its fitted size lies inside the wall box.
//
// Input: the bytes of a picture file.

#include "FuzzSupport.h"
#include "wall/WallImage.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace era::wall;
    const std::vector<std::uint8_t> bytes(data, data + size);
    PictureHeader header;
    if (!ReadPictureHeader(bytes, header)) {
        FUZZ_REQUIRE(header.kind == PictureKind::Unknown);
        return 0;
    }
    FUZZ_REQUIRE(header.width > 0 && header.height > 0);
    FUZZ_REQUIRE(header.width <= 65535 && header.height <= 65535);
    FUZZ_REQUIRE(std::uint64_t(header.width) * header.height <= kMaxPicturePixels);
    switch (header.kind) {
    case PictureKind::Jpeg: FUZZ_REQUIRE(size >= 3 && data[0] == 0xFF && data[1] == 0xD8); break;
    case PictureKind::Png: FUZZ_REQUIRE(size >= 33 && std::memcmp(data + 1, "PNG", 3) == 0); break;
    case PictureKind::Bmp: {
        FUZZ_REQUIRE(size >= 54 && data[0] == 'B' && data[1] == 'M');
        const std::uint32_t offset = data[10] | data[11] << 8 | data[12] << 16 | std::uint32_t(data[13]) << 24;
        const unsigned bpp = data[28] | data[29] << 8;
        const std::uint64_t line = ((std::uint64_t(header.width) * bpp + 7) / 8 + 3) / 4 * 4;
        FUZZ_REQUIRE(offset + line * header.height <= size);
        if (bpp <= 8)
            FUZZ_REQUIRE(54 + 4 * (std::uint64_t(1) << bpp) <= offset);
        break;
    }
    case PictureKind::Unknown: FUZZ_REQUIRE(false);
    }
    const auto fit = FitToWallBox(irr::s32(header.width), irr::s32(header.height));
    FUZZ_REQUIRE(fit.Width >= 1 && fit.Width <= kWallBoxWidth);
    FUZZ_REQUIRE(fit.Height >= 1 && fit.Height <= kWallBoxHeight);
    return 0;
}
