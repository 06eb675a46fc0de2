// The software path's scaler against GStreamer's videoscale on the same
// frame: enlarging the X server's four-byte formats takes Kinemo's own
// vectorised pass, which must show the picture videoscale shows (same
// place, same black borders, the same colours up to the blur of the
// resampling); everything else is videoscale's own work, byte for byte.
#include <gtest/gtest.h>

#include "Scaler.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
    int nWidth = 0, nHeight = 0;
    std::vector<uint8_t> arrBytes;  // rows of nWidth * 4 bytes, no padding

    const uint8_t* At(int x, int y) const { return &arrBytes[(static_cast<size_t>(y) * nWidth + x) * 4]; }
    // Whether the pixel's colour channels are all 0 (the padding byte is not shown).
    bool Black(int x, int y, const char* pszFormat) const
    {
        const int nPad = pszFormat[0] == 'x' ? 0 : 3;
        for (int c = 0; c < 4; ++c) {
            if (c != nPad && At(x, y)[c] != 0)
                return false;
        }
        return true;
    }
};

void OnHandoff(GstElement*, GstBuffer* pBuffer, GstPad* pPad, gpointer pData)
{
    auto* pPicture = static_cast<Picture*>(pData);
    GstCaps* pCaps = gst_pad_get_current_caps(pPad);
    GstVideoInfo info;
    const bool bInfo = pCaps && gst_video_info_from_caps(&info, pCaps);
    if (pCaps)
        gst_caps_unref(pCaps);
    GstVideoFrame frame;
    if (!bInfo || !gst_video_frame_map(&frame, &info, pBuffer, GST_MAP_READ))
        return;
    pPicture->nWidth = GST_VIDEO_FRAME_WIDTH(&frame);
    pPicture->nHeight = GST_VIDEO_FRAME_HEIGHT(&frame);
    const size_t nRow = static_cast<size_t>(pPicture->nWidth) * 4;
    pPicture->arrBytes.resize(nRow * pPicture->nHeight);
    for (int y = 0; y < pPicture->nHeight; ++y)
        memcpy(&pPicture->arrBytes[nRow * y],
               static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))
                   + static_cast<size_t>(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
               nRow);
    gst_video_frame_unmap(&frame);
}

// One frame of the colour bars at `in`, scaled by `pScaler` to `out`
// (square pixels) in `format`.
Picture Scale(GstElement* pScaler, const std::string& format, int nInW, int nInH, int nOutW, int nOutH,
              const char* pszOutFormat)
{
    Picture picture;
    GstElement* pPipeline = gst_pipeline_new(nullptr);
    GstElement* pSrc = gst_element_factory_make("videotestsrc", nullptr);
    GstElement* pInCaps = gst_element_factory_make("capsfilter", nullptr);
    GstElement* pOutCaps = gst_element_factory_make("capsfilter", nullptr);
    GstElement* pSink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(pSrc, "num-buffers", 1, nullptr);
    gst_util_set_object_arg(G_OBJECT(pSrc), "pattern", "smpte");
    GstCaps* pIn =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.c_str(), "width", G_TYPE_INT, nInW, "height",
                            G_TYPE_INT, nInH, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    GstCaps* pOut = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, nOutW, "height", G_TYPE_INT, nOutH,
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (pszOutFormat)
        gst_caps_set_simple(pOut, "format", G_TYPE_STRING, pszOutFormat, nullptr);
    g_object_set(pInCaps, "caps", pIn, nullptr);
    g_object_set(pOutCaps, "caps", pOut, nullptr);
    gst_caps_unref(pIn);
    gst_caps_unref(pOut);
    g_object_set(pSink, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(pSink, "handoff", G_CALLBACK(OnHandoff), &picture);
    gst_bin_add_many(GST_BIN(pPipeline), pSrc, pInCaps, pScaler, pOutCaps, pSink, nullptr);
    if (gst_element_link_many(pSrc, pInCaps, pScaler, pOutCaps, pSink, nullptr)) {
        gst_element_set_state(pPipeline, GST_STATE_PLAYING);
        GstBus* pBus = gst_element_get_bus(pPipeline);
        GstMessage* pMsg =
            gst_bus_timed_pop_filtered(pBus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (pMsg)
            gst_message_unref(pMsg);
        gst_object_unref(pBus);
    }
    gst_element_set_state(pPipeline, GST_STATE_NULL);
    gst_object_unref(pPipeline);
    return picture;
}

struct Case {
    const char* pszFormat;
    int nInW, nInH, nOutW, nOutH;
    bool bEnlarged;  // Kinemo's own pass; otherwise videoscale's
    const char* pszOutFormat = nullptr;  // converted while enlarged; compared with converting first
};

class Scaler : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
};

TEST_P(Scaler, ShowsWhatVideoscaleShows)
{
    const Case c = GetParam();
    const Picture ours = Scale(kinemo::MakeScaler(), c.pszFormat, c.nInW, c.nInH, c.nOutW, c.nOutH, c.pszOutFormat);
    GstElement* pReference =
        c.pszOutFormat ? gst_parse_bin_from_description(
            (std::string("videoconvert ! video/x-raw,format=") + c.pszOutFormat + " ! videoscale").c_str(), TRUE,
            nullptr)
                       : gst_element_factory_make("videoscale", nullptr);
    const Picture theirs = Scale(pReference, c.pszFormat, c.nInW, c.nInH, c.nOutW, c.nOutH, c.pszOutFormat);
    const char* pszShown = c.pszOutFormat ? c.pszOutFormat : c.pszFormat;
    ASSERT_EQ(theirs.nWidth, c.nOutW);
    ASSERT_EQ(theirs.nHeight, c.nOutH);
    ASSERT_EQ(ours.nWidth, c.nOutW);
    ASSERT_EQ(ours.nHeight, c.nOutH);

    // The same black borders: a pixel is black in both or in neither
    // (the bars have no black where a border could be).
    int nBlackMismatches = 0;
    long nDifference = 0, nSamples = 0;
    int nLargest = 0;
    const int nPad = pszShown[0] == 'x' ? 0 : 3;
    for (int y = 0; y < c.nOutH; ++y) {
        for (int x = 0; x < c.nOutW; ++x) {
            const bool bOursBlack = ours.Black(x, y, pszShown), bTheirsBlack = theirs.Black(x, y, pszShown);
            if (bOursBlack != bTheirsBlack && (y < c.nOutH * 2 / 3))  // the bars' top two thirds: no black
                ++nBlackMismatches;
            for (int ch = 0; ch < 4; ++ch) {
                if (ch == nPad)
                    continue;
                const int d = std::abs(ours.At(x, y)[ch] - theirs.At(x, y)[ch]);
                nDifference += d;
                nLargest = std::max(nLargest, d);
                ++nSamples;
            }
        }
    }
    EXPECT_EQ(nBlackMismatches, 0) << "borders differ";
    if (!c.bEnlarged) {
        EXPECT_EQ(nDifference, 0) << "videoscale's own work";
        return;
    }
    // The two round their weights differently (a level here and there), and
    // the colour conversion videoconvert takes for these formats is a few
    // levels off the exact one; a misplaced line or column, a wrong
    // channel, stride or colour matrix changes far more.
    const double dMean = c.pszOutFormat ? 2.0 : 0.25;
    EXPECT_LT(static_cast<double>(nDifference) / static_cast<double>(nSamples), dMean) << "mean difference";
    EXPECT_LE(nLargest, 8) << "largest difference of a sample";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Scaler,
                         ::testing::Values(Case{"BGRx", 1280, 720, 1920, 1080, true},  // 720p full screen
                                           Case{"BGRx", 1280, 720, 1508, 765, true},  // in the video area: borders
                                           Case{"xRGB", 161, 121, 643, 479, true},  // odd sizes, rows not of 4
                                           Case{"RGBx", 320, 240, 1920, 1080, true},  // 4:3 full screen
                                           Case{"I420", 1280, 720, 1920, 1080, true, "BGRx"},  // decoded 720p
                                           Case{"YV12", 161, 121, 643, 479, true, "xRGB"},  // odd: a short last strip
                                           Case{"BGRx", 1920, 1080, 1508, 765, false},  // shrinking
                                           Case{"BGRA", 320, 240, 640, 480, false}),  // alpha: not the server's format
                         [](const ::testing::TestParamInfo<Case>& param) {
                             const Case& c = param.param;
                             return std::string(c.pszFormat) + "_" + std::to_string(c.nInW) + "x"
                                    + std::to_string(c.nInH) + "_to_" + std::to_string(c.nOutW) + "x"
                                    + std::to_string(c.nOutH);
                         });

}  // namespace
