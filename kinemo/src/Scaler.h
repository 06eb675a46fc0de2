#pragma once

#include <gst/gst.h>

namespace kinemo {

// The software path's scaler: GStreamer's videoscale (its negotiation,
// borders and every format it takes), except that enlarging a four-byte RGB
// picture without alpha (the X server's formats) runs a vectorised bilinear
// pass of its own. Enlarging the converted picture is most of what showing
// a small video full screen costs beyond decoding it; videoscale's
// resampler for that case reads pixel by pixel. Returns a new floating
// element, or nullptr when videoscale is missing.
GstElement* MakeScaler();

}  // namespace kinemo
