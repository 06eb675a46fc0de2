#include "Scaler.h"

#include "GstPtr.h"

#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KINEMO_SCALER_SSSE3 1
#endif

namespace kinemo {

namespace {

// Weights are 64ths: each fits a signed byte, so one multiply-add blends a
// channel of two pixels, and 255 * 64 fits its 16-bit sum. A 64th of a
// pixel's step is below what a person sees.
constexpr int kWeightBits = 6;
constexpr int kWeightOne = 1 << kWeightBits;

// What the enlargement needs for one pair of sizes; built on the first
// frame of each size and kept. Only the streaming thread touches it.
struct EnlargeState {
    int nInWidth = 0, nInHeight = 0, nOutWidth = 0, nOutHeight = 0;
    std::vector<int32_t> arrXOffset;  // per output column: the left one of its two source pixels
    std::vector<uint8_t> arrXWeights;  // per output column: (left, right) weights, four times (one per channel)
    std::vector<int32_t> arrYOffset;  // per output line: the upper one of its two source lines
    std::vector<uint8_t> arrYWeight;  // per output line: the lower line's weight
    std::vector<uint32_t> arrRows;  // two source lines enlarged across

    // A YUV 4:2:0 picture is converted line by line, just before the line
    // is enlarged, into a line that stays in the processor's cache: no
    // converted picture of the file's size is written and read back.
    // Coefficients in 4096ths for the picture's colour matrix and range.
    GstVideoColorimetry colorimetry{};  // what the coefficients were made for
    GstVideoFormat outFormat = GST_VIDEO_FORMAT_UNKNOWN;
    int16_t nLumaOffset = 0, nLuma = 0, nRedV = 0, nGreenU = 0, nGreenV = 0, nBlueU = 0;
    int arrOrder[4] = {0, 1, 2, 3};  // which of red, green, blue, padding each byte of a pixel holds
    std::vector<uint32_t> arrLine;  // the source line converted
};

gint g_nStateOffset = 0;  // where EnlargeState lives in each instance
GstFlowReturn (*g_pParentTransform)(GstVideoFilter*, GstVideoFrame*, GstVideoFrame*) = nullptr;
void (*g_pParentFinalize)(GObject*) = nullptr;

EnlargeState& StateOf(gpointer pInstance)
{
    return *static_cast<EnlargeState*>(G_STRUCT_MEMBER_P(pInstance, g_nStateOffset));
}

// Source position of each output sample as a source index and a weight for
// the next sample. Across, the first and last samples of both sides meet
// (videoscale's own stepping, 16-bit fixed point); down, their centres do,
// clamped at both edges.
void MakeTaps(int nIn, int nOut, bool bCorners, std::vector<int32_t>& arrOffset, std::vector<uint8_t>& arrWeight)
{
    arrOffset.resize(static_cast<size_t>(nOut));
    arrWeight.resize(static_cast<size_t>(nOut));
    const int64_t nStep = nOut > 1 ? ((static_cast<int64_t>(nIn) - 1) << 16) / (nOut - 1) - 1 : 0;
    for (int i = 0; i < nOut; ++i) {
        const double dPos =
            bCorners ? static_cast<double>(i * nStep) / 65536.0 : std::max(0.0, (i + 0.5) * nIn / nOut - 0.5);
        const int nLeft = std::min(static_cast<int>(dPos), nIn - 2);
        const double dFrac = std::min(1.0, dPos - nLeft);
        arrOffset[static_cast<size_t>(i)] = nLeft;
        arrWeight[static_cast<size_t>(i)] = static_cast<uint8_t>(dFrac * kWeightOne + 0.5);
    }
}

void Prepare(EnlargeState& state, int nInWidth, int nInHeight, int nOutWidth, int nOutHeight)
{
    if (state.nInWidth == nInWidth && state.nInHeight == nInHeight && state.nOutWidth == nOutWidth
        && state.nOutHeight == nOutHeight)
        return;
    std::vector<uint8_t> arrRight;
    MakeTaps(nInWidth, nOutWidth, true, state.arrXOffset, arrRight);
    state.arrXWeights.assign(static_cast<size_t>(nOutWidth) * 8, 0);
    for (size_t i = 0; i < arrRight.size(); ++i) {
        for (size_t c = 0; c < 4; ++c) {
            state.arrXWeights[i * 8 + 2 * c] = static_cast<uint8_t>(kWeightOne - arrRight[i]);
            state.arrXWeights[i * 8 + 2 * c + 1] = arrRight[i];
        }
    }
    MakeTaps(nInHeight, nOutHeight, false, state.arrYOffset, state.arrYWeight);
    state.arrRows.assign(static_cast<size_t>(nOutWidth) * 2, 0);
    state.nInWidth = nInWidth;
    state.nInHeight = nInHeight;
    state.nOutWidth = nOutWidth;
    state.nOutHeight = nOutHeight;
}

inline uint8_t Blend(uint8_t a, uint8_t b, int nWeightA, int nWeightB)
{
    return static_cast<uint8_t>((a * nWeightA + b * nWeightB + kWeightOne / 2) >> kWeightBits);
}

#ifdef KINEMO_SCALER_SSSE3

bool HasAvx2()
{
    static const bool bAvx2 = __builtin_cpu_supports("avx2");
    return bAvx2;
}

// One source line across to the output width.
__attribute__((target("ssse3"))) void EnlargeRow(const uint8_t* pSrc, uint32_t* pDst, const EnlargeState& state)
{
    const int nWidth = state.nOutWidth;
    const int32_t* pOffset = state.arrXOffset.data();
    const uint8_t* pWeights = state.arrXWeights.data();
    // Two neighbouring pixels side by side, channel by channel.
    const __m128i pairs = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m128i round = _mm_set1_epi16(kWeightOne / 2);
    int i = 0;
    for (; i + 4 <= nWidth; i += 4) {
        const auto* pA = reinterpret_cast<const __m128i*>(pSrc + 4 * static_cast<size_t>(pOffset[i]));
        const auto* pB = reinterpret_cast<const __m128i*>(pSrc + 4 * static_cast<size_t>(pOffset[i + 1]));
        const auto* pC = reinterpret_cast<const __m128i*>(pSrc + 4 * static_cast<size_t>(pOffset[i + 2]));
        const auto* pD = reinterpret_cast<const __m128i*>(pSrc + 4 * static_cast<size_t>(pOffset[i + 3]));
        __m128i ab = _mm_unpacklo_epi64(_mm_loadl_epi64(pA), _mm_loadl_epi64(pB));
        __m128i cd = _mm_unpacklo_epi64(_mm_loadl_epi64(pC), _mm_loadl_epi64(pD));
        ab = _mm_maddubs_epi16(_mm_shuffle_epi8(ab, pairs),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(pWeights + 8 * i)));
        cd = _mm_maddubs_epi16(_mm_shuffle_epi8(cd, pairs),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(pWeights + 8 * i + 16)));
        ab = _mm_srli_epi16(_mm_add_epi16(ab, round), kWeightBits);
        cd = _mm_srli_epi16(_mm_add_epi16(cd, round), kWeightBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), _mm_packus_epi16(ab, cd));
    }
    for (; i < nWidth; ++i) {
        const uint8_t* pLeft = pSrc + 4 * static_cast<size_t>(pOffset[i]);
        auto* pOut = reinterpret_cast<uint8_t*>(pDst + i);
        for (int c = 0; c < 4; ++c)
            pOut[c] = Blend(pLeft[c], pLeft[c + 4], pWeights[8 * i], pWeights[8 * i + 1]);
    }
}

// Two enlarged lines blended into one output line of `nBytes`, 32 bytes a
// step where the processor has AVX2 (most of a frame's output is this).
__attribute__((target("avx2"))) int BlendRowsWide(const uint8_t* pUpper, const uint8_t* pLower, uint8_t* pDst,
                                                  int nLowerWeight, int nBytes)
{
    const int nUpperWeight = kWeightOne - nLowerWeight;
    const __m256i weights = _mm256_set1_epi16(static_cast<short>((nLowerWeight << 8) | nUpperWeight));
    const __m256i round = _mm256_set1_epi16(kWeightOne / 2);
    int i = 0;
    for (; i + 32 <= nBytes; i += 32) {
        const __m256i upper = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pUpper + i));
        const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pLower + i));
        __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(upper, lower), weights);
        __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(upper, lower), weights);
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, round), kWeightBits);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, round), kWeightBits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pDst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// Two enlarged lines blended into one output line of `nBytes`.
__attribute__((target("ssse3"))) void BlendRows(const uint8_t* pUpper, const uint8_t* pLower, uint8_t* pDst,
                                                int nLowerWeight, int nBytes)
{
    if (nLowerWeight == 0) {
        std::memcpy(pDst, pUpper, static_cast<size_t>(nBytes));
        return;
    }
    const int nUpperWeight = kWeightOne - nLowerWeight;
    const __m128i weights = _mm_set1_epi16(static_cast<short>((nLowerWeight << 8) | nUpperWeight));
    const __m128i round = _mm_set1_epi16(kWeightOne / 2);
    int i = HasAvx2() ? BlendRowsWide(pUpper, pLower, pDst, nLowerWeight, nBytes) : 0;
    for (; i + 16 <= nBytes; i += 16) {
        const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pUpper + i));
        const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pLower + i));
        __m128i lo = _mm_maddubs_epi16(_mm_unpacklo_epi8(upper, lower), weights);
        __m128i hi = _mm_maddubs_epi16(_mm_unpackhi_epi8(upper, lower), weights);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, round), kWeightBits);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, round), kWeightBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < nBytes; ++i)
        pDst[i] = Blend(pUpper[i], pLower[i], nUpperWeight, nLowerWeight);
}

inline int16_t MulHigh(int nA, int nB)
{
    return static_cast<int16_t>((nA * nB) >> 16);
}

// One pixel's channels from its samples, in the same fixed point as the
// vectorised loop below, so both give the same bytes.
inline void ConvertPixel(const EnlargeState& state, int nY, int nU, int nV, uint8_t* pOut)
{
    const int y = (nY - state.nLumaOffset) << 6, u = (nU - 128) << 6, v = (nV - 128) << 6;
    const int nLuma = MulHigh(y, state.nLuma);
    const int arrChannel[4] = {
        (nLuma + MulHigh(v, state.nRedV) + 2) >> 2,
        (nLuma + MulHigh(u, state.nGreenU) + MulHigh(v, state.nGreenV) + 2) >> 2,
        (nLuma + MulHigh(u, state.nBlueU) + 2) >> 2,
        255,
    };
    for (int c = 0; c < 4; ++c)
        pOut[c] = static_cast<uint8_t>(std::clamp(arrChannel[state.arrOrder[c]], 0, 255));
}

// Source line `nLine` of a 4:2:0 frame in the output's format, into
// state.arrLine. Each chroma sample serves the two pixels beside it and the
// two lines it spans.
__attribute__((target("ssse3"))) const uint8_t* ConvertLine(EnlargeState& state, const GstVideoFrame* pIn, int nLine)
{
    const int nWidth = GST_VIDEO_FRAME_WIDTH(pIn);
    const auto* pY = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(pIn, 0))
                     + static_cast<size_t>(nLine) * static_cast<size_t>(GST_VIDEO_FRAME_COMP_STRIDE(pIn, 0));
    const auto* pU = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(pIn, 1))
                     + static_cast<size_t>(nLine / 2) * static_cast<size_t>(GST_VIDEO_FRAME_COMP_STRIDE(pIn, 1));
    const auto* pV = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(pIn, 2))
                     + static_cast<size_t>(nLine / 2) * static_cast<size_t>(GST_VIDEO_FRAME_COMP_STRIDE(pIn, 2));
    auto* pOut = reinterpret_cast<uint8_t*>(state.arrLine.data());
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(2);
    const __m128i lumaOffset = _mm_set1_epi16(state.nLumaOffset), chromaOffset = _mm_set1_epi16(128);
    const __m128i luma = _mm_set1_epi16(state.nLuma), redV = _mm_set1_epi16(state.nRedV);
    const __m128i greenU = _mm_set1_epi16(state.nGreenU), greenV = _mm_set1_epi16(state.nGreenV);
    const __m128i blueU = _mm_set1_epi16(state.nBlueU);
    int i = 0;
    for (; i + 16 <= nWidth; i += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pY + i));
        __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pU + i / 2));
        __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pV + i / 2));
        u8 = _mm_unpacklo_epi8(u8, u8);
        v8 = _mm_unpacklo_epi8(v8, v8);
        __m128i arrHalves[3][2];  // red, green, blue; pixels 0-7 and 8-15
        for (int h = 0; h < 2; ++h) {
            const __m128i y16 = h ? _mm_unpackhi_epi8(y8, zero) : _mm_unpacklo_epi8(y8, zero);
            const __m128i u16 = h ? _mm_unpackhi_epi8(u8, zero) : _mm_unpacklo_epi8(u8, zero);
            const __m128i v16 = h ? _mm_unpackhi_epi8(v8, zero) : _mm_unpacklo_epi8(v8, zero);
            const __m128i y = _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(y16, lumaOffset), 6), luma);
            const __m128i u = _mm_slli_epi16(_mm_sub_epi16(u16, chromaOffset), 6);
            const __m128i v = _mm_slli_epi16(_mm_sub_epi16(v16, chromaOffset), 6);
            const __m128i r = _mm_add_epi16(y, _mm_mulhi_epi16(v, redV));
            const __m128i g = _mm_add_epi16(_mm_add_epi16(y, _mm_mulhi_epi16(u, greenU)), _mm_mulhi_epi16(v, greenV));
            const __m128i b = _mm_add_epi16(y, _mm_mulhi_epi16(u, blueU));
            arrHalves[0][h] = _mm_srai_epi16(_mm_add_epi16(r, round), 2);
            arrHalves[1][h] = _mm_srai_epi16(_mm_add_epi16(g, round), 2);
            arrHalves[2][h] = _mm_srai_epi16(_mm_add_epi16(b, round), 2);
        }
        const __m128i arrChannels[4] = {
            _mm_packus_epi16(arrHalves[0][0], arrHalves[0][1]),
            _mm_packus_epi16(arrHalves[1][0], arrHalves[1][1]),
            _mm_packus_epi16(arrHalves[2][0], arrHalves[2][1]),
            _mm_set1_epi8(static_cast<char>(0xff)),
        };
        const __m128i c0 = arrChannels[state.arrOrder[0]], c1 = arrChannels[state.arrOrder[1]];
        const __m128i c2 = arrChannels[state.arrOrder[2]], c3 = arrChannels[state.arrOrder[3]];
        const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
        const __m128i lo23 = _mm_unpacklo_epi8(c2, c3), hi23 = _mm_unpackhi_epi8(c2, c3);
        auto* pPixels = reinterpret_cast<__m128i*>(pOut + 4 * static_cast<size_t>(i));
        _mm_storeu_si128(pPixels, _mm_unpacklo_epi16(lo01, lo23));
        _mm_storeu_si128(pPixels + 1, _mm_unpackhi_epi16(lo01, lo23));
        _mm_storeu_si128(pPixels + 2, _mm_unpacklo_epi16(hi01, hi23));
        _mm_storeu_si128(pPixels + 3, _mm_unpackhi_epi16(hi01, hi23));
    }
    for (; i < nWidth; ++i)
        ConvertPixel(state, pY[i], pU[i / 2], pV[i / 2], pOut + 4 * static_cast<size_t>(i));
    return pOut;
}

// Source line `nLine` in the output's four-byte format.
const uint8_t* SourceLine(EnlargeState& state, const GstVideoFrame* pIn, bool bConvert, int nLine)
{
    if (bConvert)
        return ConvertLine(state, pIn, nLine);
    return static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(pIn, 0))
           + static_cast<size_t>(nLine) * static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(pIn, 0));
}

// The picture of `pIn` enlarged bilinearly into the rectangle (nX, nY,
// nWidth, nHeight) of `pOut`, black around it; converted on the way when
// `bConvert`.
void Enlarge(EnlargeState& state, const GstVideoFrame* pIn, GstVideoFrame* pOut, bool bConvert, int nX, int nY,
             int nWidth, int nHeight)
{
    const int nInWidth = GST_VIDEO_FRAME_WIDTH(pIn), nInHeight = GST_VIDEO_FRAME_HEIGHT(pIn);
    Prepare(state, nInWidth, nInHeight, nWidth, nHeight);
    auto* pDst = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(pOut, 0));
    const size_t nDstStride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(pOut, 0));
    const size_t nOutRowBytes = static_cast<size_t>(GST_VIDEO_FRAME_WIDTH(pOut)) * 4;
    const int nOutHeight = GST_VIDEO_FRAME_HEIGHT(pOut);

    for (int y = 0; y < nY; ++y)
        std::memset(pDst + static_cast<size_t>(y) * nDstStride, 0, nOutRowBytes);
    for (int y = nY + nHeight; y < nOutHeight; ++y)
        std::memset(pDst + static_cast<size_t>(y) * nDstStride, 0, nOutRowBytes);

    // The two source lines enlarged last, in the two rows; each source line
    // is enlarged across once, however many output lines blend it.
    uint32_t* arrRow[2] = {state.arrRows.data(), state.arrRows.data() + nWidth};
    int arrLine[2] = {-1, -1};
    const auto row = [&](int nLine, int nKeep) -> const uint32_t* {
        for (int s = 0; s < 2; ++s) {
            if (arrLine[s] == nLine)
                return arrRow[s];
        }
        const int s = arrLine[0] == nKeep ? 1 : 0;
        EnlargeRow(SourceLine(state, pIn, bConvert, nLine), arrRow[s], state);
        arrLine[s] = nLine;
        return arrRow[s];
    };
    for (int y = 0; y < nHeight; ++y) {
        const int nUpper = state.arrYOffset[static_cast<size_t>(y)];
        const uint32_t* pUpper = row(nUpper, nUpper + 1);
        const uint32_t* pLower = row(nUpper + 1, nUpper);
        uint8_t* pLine = pDst + static_cast<size_t>(nY + y) * nDstStride;
        std::memset(pLine, 0, static_cast<size_t>(nX) * 4);
        BlendRows(reinterpret_cast<const uint8_t*>(pUpper), reinterpret_cast<const uint8_t*>(pLower),
                  pLine + static_cast<size_t>(nX) * 4, state.arrYWeight[static_cast<size_t>(y)], nWidth * 4);
        const size_t nRight = static_cast<size_t>(nX + nWidth) * 4;
        std::memset(pLine + nRight, 0, nOutRowBytes - nRight);
    }
}

#endif  // KINEMO_SCALER_SSSE3

// The rectangle of the output the picture fills, its aspect kept, centred
// between black borders: the same rectangle videoscale chooses.
bool PictureRect(const GstVideoInfo* pIn, const GstVideoInfo* pOut, int& nX, int& nY, int& nWidth, int& nHeight)
{
    nX = nY = 0;
    nWidth = GST_VIDEO_INFO_WIDTH(pOut);
    nHeight = GST_VIDEO_INFO_HEIGHT(pOut);
    gint nFromN = 0, nFromD = 0, nToN = 0, nToD = 0, n = 0, d = 0;
    if (!gst_util_fraction_multiply(GST_VIDEO_INFO_WIDTH(pIn), GST_VIDEO_INFO_HEIGHT(pIn), GST_VIDEO_INFO_PAR_N(pIn),
                                    GST_VIDEO_INFO_PAR_D(pIn), &nFromN, &nFromD)
        || !gst_util_fraction_multiply(nWidth, nHeight, GST_VIDEO_INFO_PAR_N(pOut), GST_VIDEO_INFO_PAR_D(pOut), &nToN,
                                       &nToD))
        return false;
    if (nFromN == nToN && nFromD == nToD)
        return true;
    if (!gst_util_fraction_multiply(nFromN, nFromD, GST_VIDEO_INFO_PAR_D(pOut), GST_VIDEO_INFO_PAR_N(pOut), &n, &d))
        return false;
    const int nToHeight = gst_util_uint64_scale_int(static_cast<guint64>(nWidth), d, n);
    if (nToHeight <= nHeight) {
        nY = (nHeight - nToHeight) / 2;
        nHeight = nToHeight;
    } else {
        const int nToWidth = gst_util_uint64_scale_int(static_cast<guint64>(nHeight), n, d);
        nX = (nWidth - nToWidth) / 2;
        nWidth = nToWidth;
    }
    return true;
}

bool HasSsse3()
{
#ifdef KINEMO_SCALER_SSSE3
    static const bool bSsse3 = __builtin_cpu_supports("ssse3");
    return bSsse3;
#else
    return false;
#endif
}

bool ServerFormat(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_BGRx:
    case GST_VIDEO_FORMAT_RGBx:
    case GST_VIDEO_FORMAT_xRGB:
    case GST_VIDEO_FORMAT_xBGR: return true;
    default: return false;
    }
}

bool PlanarYuv420(GstVideoFormat format)
{
    return format == GST_VIDEO_FORMAT_I420 || format == GST_VIDEO_FORMAT_YV12;
}

// The coefficients for converting `pIn`'s pictures to `outFormat`; false
// for a colour matrix this conversion does not know.
bool PrepareConversion(EnlargeState& state, const GstVideoInfo* pIn, GstVideoFormat outFormat)
{
    state.arrLine.resize(static_cast<size_t>(GST_VIDEO_INFO_WIDTH(pIn)));
    if (state.outFormat == outFormat && gst_video_colorimetry_is_equal(&state.colorimetry, &pIn->colorimetry))
        return true;
    gdouble dKr = 0, dKb = 0;
    if (!gst_video_color_matrix_get_Kr_Kb(pIn->colorimetry.matrix, &dKr, &dKb))
        return false;
    gint arrOffset[GST_VIDEO_MAX_COMPONENTS] = {}, arrScale[GST_VIDEO_MAX_COMPONENTS] = {};
    gst_video_color_range_offsets(pIn->colorimetry.range, pIn->finfo, arrOffset, arrScale);
    if (arrScale[0] <= 0 || arrScale[1] <= 0 || arrScale[2] <= 0)
        return false;
    const double dKg = 1.0 - dKr - dKb;
    const auto fixed = [](double d) { return static_cast<int16_t>(std::lround(d * 4096.0)); };
    state.nLumaOffset = static_cast<int16_t>(arrOffset[0]);
    state.nLuma = fixed(255.0 / arrScale[0]);
    state.nRedV = fixed(255.0 * 2 * (1 - dKr) / arrScale[2]);
    state.nGreenU = fixed(-255.0 * 2 * dKb * (1 - dKb) / dKg / arrScale[1]);
    state.nGreenV = fixed(-255.0 * 2 * dKr * (1 - dKr) / dKg / arrScale[2]);
    state.nBlueU = fixed(255.0 * 2 * (1 - dKb) / arrScale[1]);
    constexpr int kRed = 0, kGreen = 1, kBlue = 2, kPad = 3;
    const int arrOrders[4][4] = {
        {kBlue, kGreen, kRed, kPad},  // BGRx
        {kRed, kGreen, kBlue, kPad},  // RGBx
        {kPad, kRed, kGreen, kBlue},  // xRGB
        {kPad, kBlue, kGreen, kRed},  // xBGR
    };
    const int nOrder = outFormat == GST_VIDEO_FORMAT_BGRx   ? 0
                       : outFormat == GST_VIDEO_FORMAT_RGBx ? 1
                       : outFormat == GST_VIDEO_FORMAT_xRGB ? 2
                                                            : 3;
    std::copy(std::begin(arrOrders[nOrder]), std::end(arrOrders[nOrder]), state.arrOrder);
    state.colorimetry = pIn->colorimetry;
    state.outFormat = outFormat;
    return true;
}

// Whether this frame takes the vectorised enlargement, which then writes
// it; otherwise videoconvertscale does.
bool EnlargeFrame(GstVideoFilter* pFilter, GstVideoFrame* pIn, GstVideoFrame* pOut)
{
    if (!HasSsse3())
        return false;
    const GstVideoInfo* pInInfo = &pIn->info;
    const GstVideoInfo* pOutInfo = &pOut->info;
    const GstVideoFormat inFormat = GST_VIDEO_INFO_FORMAT(pInInfo), outFormat = GST_VIDEO_INFO_FORMAT(pOutInfo);
    const bool bConvert = PlanarYuv420(inFormat);
    if (!ServerFormat(outFormat) || (inFormat != outFormat && !bConvert)
        || GST_VIDEO_INFO_INTERLACE_MODE(pInInfo) != GST_VIDEO_INTERLACE_MODE_PROGRESSIVE
        || GST_VIDEO_INFO_INTERLACE_MODE(pOutInfo) != GST_VIDEO_INTERLACE_MODE_PROGRESSIVE
        || gst_buffer_get_video_crop_meta(pIn->buffer))
        return false;
    gint nMethod = -1;
    gboolean bBorders = FALSE;
    g_object_get(pFilter, "method", &nMethod, "add-borders", &bBorders, nullptr);
    if (nMethod != 1 || !bBorders)  // bilinear, borders kept: what Kinemo asks for
        return false;
    int nX = 0, nY = 0, nWidth = 0, nHeight = 0;
    const int nInWidth = GST_VIDEO_INFO_WIDTH(pInInfo), nInHeight = GST_VIDEO_INFO_HEIGHT(pInInfo);
    if (!PictureRect(pInInfo, pOutInfo, nX, nY, nWidth, nHeight) || nInWidth < 2 || nInHeight < 2 || nWidth < nInWidth
        || nHeight < nInHeight || (nWidth == nInWidth && nHeight == nInHeight))
        return false;
#ifdef KINEMO_SCALER_SSSE3
    EnlargeState& state = StateOf(pFilter);
    if (bConvert && !PrepareConversion(state, pInInfo, outFormat))
        return false;
    Enlarge(state, pIn, pOut, bConvert, nX, nY, nWidth, nHeight);
    return true;
#else
    return false;
#endif
}

GstFlowReturn TransformFrame(GstVideoFilter* pFilter, GstVideoFrame* pIn, GstVideoFrame* pOut)
{
    if (EnlargeFrame(pFilter, pIn, pOut))
        return GST_FLOW_OK;
    return g_pParentTransform(pFilter, pIn, pOut);
}

void Finalize(GObject* pObject)
{
    StateOf(pObject).~EnlargeState();
    g_pParentFinalize(pObject);
}

void ClassInit(gpointer pClass, gpointer)
{
    g_type_class_adjust_private_offset(pClass, &g_nStateOffset);
    auto* pFilterClass = GST_VIDEO_FILTER_CLASS(pClass);
    g_pParentTransform = pFilterClass->transform_frame;
    pFilterClass->transform_frame = TransformFrame;
    auto* pObjectClass = G_OBJECT_CLASS(pClass);
    g_pParentFinalize = pObjectClass->finalize;
    pObjectClass->finalize = Finalize;
}

void InstanceInit(GTypeInstance* pInstance, gpointer)
{
    new (&StateOf(pInstance)) EnlargeState();
}

// videoscale's own type, from its plug-in: the subclass keeps its class and
// instance layout, which only the plug-in knows.
GType ScalerType()
{
    static const GType type = [] {
        const GstPtr<GstElementFactory> pFactory(gst_element_factory_find("videoconvertscale"));
        if (!pFactory)
            return G_TYPE_INVALID;
        const GstPtr<GstPluginFeature> pLoaded(gst_plugin_feature_load(GST_PLUGIN_FEATURE(pFactory.get())));
        if (!pLoaded)
            return G_TYPE_INVALID;
        const GType parent = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(pLoaded.get()));
        GTypeQuery query{};
        g_type_query(parent, &query);
        if (!query.type || !g_type_is_a(parent, GST_TYPE_VIDEO_FILTER))
            return G_TYPE_INVALID;
        GTypeInfo info{};
        info.class_size = static_cast<guint16>(query.class_size);
        info.class_init = ClassInit;
        info.instance_size = static_cast<guint16>(query.instance_size);
        info.instance_init = InstanceInit;
        const GType scaler = g_type_register_static(parent, "KinemoVideoScale", &info, GTypeFlags(0));
        g_nStateOffset = g_type_add_instance_private(scaler, sizeof(EnlargeState));
        return scaler;
    }();
    return type;
}

}  // namespace

bool ConvertsWhileEnlarging(GstVideoFormat decoded)
{
    return HasSsse3() && PlanarYuv420(decoded);
}

GstElement* MakeScaler()
{
    const GType type = ScalerType();
    if (type == G_TYPE_INVALID)
        return gst_element_factory_make("videoconvertscale", nullptr);
    return GST_ELEMENT(g_object_new(type, nullptr));
}

}  // namespace kinemo
