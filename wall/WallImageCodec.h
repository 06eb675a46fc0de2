#pragma once

// A compact copy of a fitted picture, kept to show it again without decoding
// its file: in the disk cache, and in memory for pictures whose texture was
// let go. Opaque pictures are stored as a high-quality JPEG (about a tenth of
// the pixels' size and decoded in a few milliseconds); pictures with
// transparency keep their raw pixels. Thread-safe.

#include "wall/WallImage.h"

#include <cstdint>
#include <vector>

namespace era::wall {

struct StoredPicture {
    enum Format : std::uint32_t { None = 0, Jpeg = 1, Raw = 2 };
    Format format = None;
    irr::u32 width = 0;  // of the fitted picture, without the border
    irr::u32 height = 0;
    double aspect = 0;
    std::vector<std::uint8_t> bytes;
};

inline constexpr int kStoredJpegQuality = 92;

// False when the fitted picture is empty or larger than the wall box.
bool EncodeFitted(const FittedPicture& fitted, StoredPicture& stored);
// False when the stored copy is damaged or of another size than it says.
// fitted.sourcePixels is left 0 (the copy does not know it).
bool DecodeStored(const StoredPicture& stored, FittedPicture& fitted);

}  // namespace era::wall
