#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

namespace kinemo {

// The software path's scaler: GStreamer's videoconvertscale (its
// negotiation, borders and every format it takes), except that enlarging to
// a four-byte RGB picture without alpha (the X server's formats) runs a
// vectorised bilinear pass of its own. Enlarging the converted picture is most of what showing
// a small video full screen costs beyond decoding it; videoscale's
// resampler for that case reads pixel by pixel. Returns a new floating
// element, or nullptr when videoscale is missing.
GstElement* MakeScaler();

// Whether the scaler converts pictures decoded in `decoded` to the server's
// format while enlarging them, a strip of lines at a time (no converted
// picture of the file's size is written): 4:2:0 planar YUV on a processor
// with SSSE3. Otherwise a picture is best converted before it is enlarged.
bool ConvertsWhileEnlarging(GstVideoFormat decoded);

}  // namespace kinemo
