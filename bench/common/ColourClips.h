#pragma once

// Clips for the video benchmarks: one solid colour with a last frame of
// another, so that one sampled pixel tells which clip shows and whether
// its end was reached.

#include "kinemo/MediaFixtures.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchclips {

struct ColourClip {
    const char* name;
    unsigned body;  // 0xRRGGBB
    unsigned last;
    const char* encoder = "jpegenc ! avimux";  // gst-launch tail after the raw video
};

// Writes `clip` to `file`: `frames` frames of width x height at `fps`.
inline bool Make(const std::filesystem::path& file, const ColourClip& clip, int frames, int fps, int width, int height)
{
    const auto src = [&](unsigned rgb, int count) {
        char buf[240];
        std::snprintf(buf, sizeof buf,
                      "videotestsrc pattern=solid-color foreground-color=0xff%06x num-buffers=%d ! "
                      "video/x-raw,format=I420,width=%d,height=%d,framerate=%d/1 ! ",
                      rgb, count, width, height, fps);
        return std::string(buf);
    };
    return kmtest::Encode("concat name=c ! " + std::string(clip.encoder) + " ! filesink name=out "
                              + src(clip.body, frames - 1) + "c. " + src(clip.last, 1) + "c.",
                          file);
}

// Which colour of which clip a sample shows: index*2 (body) or index*2+1
// (last frame); -1 for anything else. Each channel may be off by less
// than `tolerance` (encoders shift colours a little).
template <std::size_t N>
int Classify(const ColourClip (&clips)[N], unsigned r, unsigned g, unsigned b, int tolerance)
{
    const auto near = [&](unsigned rgb) {
        return std::abs(int(r) - int((rgb >> 16) & 0xff)) < tolerance
               && std::abs(int(g) - int((rgb >> 8) & 0xff)) < tolerance
               && std::abs(int(b) - int(rgb & 0xff)) < tolerance;
    };
    for (std::size_t i = 0; i < N; ++i) {
        if (near(clips[i].body))
            return int(i) * 2;
        if (near(clips[i].last))
            return int(i) * 2 + 1;
    }
    return -1;
}

}  // namespace benchclips
