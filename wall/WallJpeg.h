#pragma once

// The wall's one way of running libjpeg's decoder over JPEG data in memory,
// for the header checks, the pictures' reduced decode and the stored copies.

#include "wall/WallImage.h"

#include <cstdint>
#include <vector>

namespace era::wall {

// What one run is asked for, and what it found.
struct JpegRun {
    enum class Pass {
        Header,  // the image size only
        Check,  // decode at 1/8 scale (every coded bit is still read) and drop the rows
        Pixels,  // decode into 0xAARRGGBB pixels (fit and exact say at which scale)
    };
    Pass pass = Pass::Header;
    // Pixels: the smallest of 1/8, 1/4, 1/2 and 1/1 that still covers fit;
    // with exact, the image must be fit in size with three colour components,
    // and is decoded at full size.
    irr::core::dimension2d<irr::s32> fit;
    bool exact = false;
    std::vector<irr::u32>* pixels = nullptr;  // Pixels: receives the rows
    const StopCheck* stop = nullptr;  // Pixels: asked every few rows
    irr::u32 width = 0;  // Header: of the image; Pixels: of the decoded rows
    irr::u32 height = 0;
    bool unsupported = false;  // Pixels: CMYK or YCCK, which the reduced decode leaves to the engine
    bool truncated = false;  // the data ended before the image did
    bool stopped = false;  // Pixels: stop said so before the end
};

// Runs the decoder once over data as run asks. Errors end the run with
// false; a cut-off file is only noted in run.truncated.
bool RunJpeg(const std::vector<std::uint8_t>& bytes, JpegRun& run);

}  // namespace era::wall
