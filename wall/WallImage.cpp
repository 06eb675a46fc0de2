#include "wall/WallImage.h"

#include "platform/files/FileIo.h"
#include "platform/files/RegularFile.h"
#include "wall/IrrPtr.h"
#include "wall/WallJpeg.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <irrlicht/IReadFile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace era::wall {

using irr::s32;
using irr::u32;

irr::core::dimension2d<s32> FitToWallBox(s32 width, s32 height)
{
    if (width <= 0 || height <= 0)
        return {0, 0};
    s32 w, h;
    if (width / 1000.0 < height / 750.0) {
        h = kWallBoxHeight;
        w = s32(width * double(kWallBoxHeight) / height);
    } else {
        w = kWallBoxWidth;
        h = s32(height * double(kWallBoxWidth) / width);
    }
    return {std::max(w, 1), std::max(h, 1)};
}

u32 BandAlpha(u32 j, u32 border)
{
    return border ? j * kWallBorderAlphaScale / border : 0;
}

u32 CornerAlpha(u32 m, u32 n, u32 border)
{
    const float r = float(border) * kWallCornerReach;
    const float dm = r - float(m), dn = r - float(n);
    const float s = dm * dm + dn * dn;
    const int d = int(std::sqrt(s));
    if (r < float(d))
        return 0;
    return u32(((r - float(d)) / r) * float(kWallBorderAlphaScale));
}

void ComposeBordered(const u32* source, u32 width, u32 height, u32 border, u32 color, u32* target)
{
    const u32 b = border;
    const u32 stride = width + 2 * b;
    const u32 rows = height + 2 * b;
    const u32 rgb = color & 0x00FFFFFFu;
    const float reach = float(b) * kWallCornerReach;
    const u32 n = u32(reach);
    // Pixels that neither a band nor a corner covers (only when the corner
    // square is smaller than the border) stay fully transparent.
    if (n < b)
        std::fill(target, target + size_t(stride) * rows, rgb);

    std::vector<u32> band(b);
    for (u32 j = 0; j < b; ++j)
        band[j] = (BandAlpha(j, b) << 24) | rgb;

    // Top and bottom bands: row j from the outer edge.
    for (u32 j = 0; j < b; ++j) {
        std::fill(target + size_t(j) * stride + b, target + size_t(j) * stride + b + width, band[j]);
        u32* bottom = target + size_t(rows - 1 - j) * stride;
        std::fill(bottom + b, bottom + b + width, band[j]);
    }
    // Picture rows with the left and right bands.
    for (u32 y = 0; y < height; ++y) {
        u32* row = target + size_t(y + b) * stride;
        for (u32 j = 0; j < b; ++j) {
            row[j] = band[j];
            row[stride - 1 - j] = band[j];
        }
        std::memcpy(row + b, source + size_t(y) * width, size_t(width) * 4);
    }
    // Corners, mirrored into all four.
    for (u32 m = 0; m < n; ++m) {
        for (u32 k = 0; k < n; ++k) {
            const u32 c = (CornerAlpha(m, k, b) << 24) | rgb;
            if (m >= stride || k >= rows)
                continue;
            target[size_t(k) * stride + m] = c;
            target[size_t(k) * stride + (stride - 1 - m)] = c;
            target[size_t(rows - 1 - k) * stride + m] = c;
            target[size_t(rows - 1 - k) * stride + (stride - 1 - m)] = c;
        }
    }
    // The picture goes over bands and corners: with corners larger than the
    // border they would reach into it, so restore the picture rows they touch.
    if (n > b) {
        for (u32 y = 0; y < height && y + b < n; ++y)
            std::memcpy(target + size_t(y + b) * stride + b, source + size_t(y) * width, size_t(width) * 4);
        for (u32 y = height > n ? height - (n - b) : 0; y < height; ++y)
            std::memcpy(target + size_t(y + b) * stride + b, source + size_t(y) * width, size_t(width) * 4);
    }
}

void ScaleNearest(const u32* source, u32 sourceWidth, u32 sourceHeight, u32* target, u32 width, u32 height)
{
    if (!width || !height)
        return;
    const float stepX = float(sourceWidth) / float(width);
    const float stepY = float(sourceHeight) / float(height);
    std::vector<u32> columns(width);
    float sx = 0.0f;
    for (u32 x = 0; x < width; ++x, sx += stepX)
        columns[x] = std::min(u32(s32(sx)), sourceWidth - 1);
    float sy = 0.0f;
    u32 row = 0;
    for (u32 y = 0; y < height; ++y) {
        const u32* from = source + size_t(std::min(row, sourceHeight - 1)) * sourceWidth;
        u32* to = target + size_t(y) * width;
        for (u32 x = 0; x < width; ++x)
            to[x] = from[columns[x]];
        sy += stepY;
        row = u32(s32(sy));
    }
}

namespace {

// Where a pixel of a level samples the level before: its centre mapped onto
// the larger level, between two pixels and with a weight out of 256 on the
// second, as a graphics card scales with linear filtering.
struct Tap {
    u32 first, second, weight;
};

std::vector<Tap> Taps(u32 from, u32 to)
{
    std::vector<Tap> taps(to);
    for (u32 i = 0; i < to; ++i) {
        const double at = std::max(0.0, (i + 0.5) * double(from) / double(to) - 0.5);
        const u32 first = std::min(u32(at), from - 1);
        taps[i] = {first, std::min(first + 1, from - 1), u32(std::lround((at - first) * 256.0))};
    }
    return taps;
}

// The four channels of a pixel a 16-bit lane each, so that one multiply
// weighs all of them, and back.
std::uint64_t Spread(u32 pixel)
{
    std::uint64_t x = pixel;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

u32 Gather(std::uint64_t lanes)
{
    lanes = (lanes | (lanes >> 8)) & 0x0000FFFF0000FFFFull;
    return u32(lanes | (lanes >> 16));
}

// (256 - weight) parts of a and weight parts of b, rounded; no lane carries
// into the next, as 255 * 256 + 128 < 65536.
std::uint64_t Blend(std::uint64_t a, std::uint64_t b, std::uint64_t weight)
{
    return ((a * (256 - weight) + b * weight + 0x0080008000800080ull) >> 8) & 0x00FF00FF00FF00FFull;
}

// The level of a picture with even sides: each pixel the rounded mean of a
// 2 x 2 square, two channels at a time.
void HalveEven(const u32* from, u32 width, u32* to, u32 w, u32 h)
{
    for (u32 y = 0; y < h; ++y) {
        const u32* top = from + std::size_t(2 * y) * width;
        const u32* bottom = top + width;
        u32* row = to + std::size_t(y) * w;
        for (u32 x = 0; x < w; ++x) {
            const u32 a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            const u32 rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) + (d & 0x00FF00FFu) + 0x00020002u;
            const u32 ag = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) + ((c >> 8) & 0x00FF00FFu)
                           + ((d >> 8) & 0x00FF00FFu) + 0x00020002u;
            row[x] = ((rb >> 2) & 0x00FF00FFu) | (((ag >> 2) & 0x00FF00FFu) << 8);
        }
    }
}

// Any other level: each pixel sampled at its centre with linear weights.
void HalveLinear(const u32* from, u32 width, u32 height, u32* to, u32 w, u32 h)
{
    const std::vector<Tap> columns = Taps(width, w), rows = Taps(height, h);
    for (u32 y = 0; y < h; ++y) {
        const u32* top = from + std::size_t(rows[y].first) * width;
        const u32* bottom = from + std::size_t(rows[y].second) * width;
        const std::uint64_t wy = rows[y].weight;
        for (u32 x = 0; x < w; ++x) {
            const Tap& c = columns[x];
            const std::uint64_t upper = Blend(Spread(top[c.first]), Spread(top[c.second]), c.weight);
            const std::uint64_t lower = Blend(Spread(bottom[c.first]), Spread(bottom[c.second]), c.weight);
            to[std::size_t(y) * w + x] = Gather(Blend(upper, lower, wy));
        }
    }
}

}  // namespace

void AppendMipChain(u32* pixels, u32 width, u32 height)
{
    const u32* from = pixels;
    u32* to = pixels + std::size_t(width) * height;
    while (width > 1 || height > 1) {
        const u32 w = width > 1 ? width / 2 : 1;
        const u32 h = height > 1 ? height / 2 : 1;
        if (width == 2 * w && height == 2 * h)
            HalveEven(from, width, to, w, h);
        else
            HalveLinear(from, width, height, to, w, h);
        from = to;
        to += std::size_t(w) * h;
        width = w;
        height = h;
    }
}

bool ComposeWallImage(const FittedPicture& fitted, u32* target, WallImageInfo& info)
{
    info = {};
    if (!target || fitted.width == 0 || fitted.height == 0 || fitted.width > u32(kWallBoxWidth)
        || fitted.height > u32(kWallBoxHeight) || fitted.pixels.size() != size_t(fitted.width) * fitted.height)
        return false;
    ComposeBordered(fitted.pixels.data(), fitted.width, fitted.height, kWallBorder, kWallBorderColor, target);
    info.width = fitted.width + 2 * kWallBorder;
    info.height = fitted.height + 2 * kWallBorder;
    info.aspect = fitted.aspect;
    return true;
}

namespace {

u32 ReadLE32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (u32(p[3]) << 24);
}
u32 ReadBE32(const std::uint8_t* p)
{
    return (u32(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
unsigned ReadLE16(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8);
}

bool WithinLimit(std::uint64_t w, std::uint64_t h)
{
    return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= kMaxPicturePixels;
}

// The bitmap decoder trusts the header: it sizes its buffers from it and reads
// the palette by pixel value. Only uncompressed bitmaps whose pixel data and
// palette are complete are handed to it.
bool CheckBitmap(const std::vector<std::uint8_t>& bytes, PictureHeader& header)
{
    if (bytes.size() < 54)
        return false;
    const std::uint8_t* p = bytes.data();
    const u32 offset = ReadLE32(p + 10);
    const s32 width = s32(ReadLE32(p + 18));
    const s32 height = s32(ReadLE32(p + 22));
    const unsigned bpp = ReadLE16(p + 28);
    const u32 compression = ReadLE32(p + 30);
    u32 dataSize = ReadLE32(p + 34);
    if (width <= 0 || height <= 0 || !WithinLimit(u32(width), u32(height)))
        return false;
    if (compression != 0)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    if (offset < 54 || offset > bytes.size())
        return false;
    const std::uint64_t rowBytes = (std::uint64_t(width) * bpp + 7) / 8;
    const std::uint64_t line = (rowBytes + 3) / 4 * 4;
    const std::uint64_t required = line * std::uint64_t(height);
    if (std::uint64_t(offset) + required > bytes.size())
        return false;
    if (dataSize != 0) {
        // The decoder allocates the size the header states: it must be no less
        // than the rows need and no more than the file holds.
        dataSize += (4 - dataSize % 4) % 4;
        const std::uint64_t held = bytes.size() - offset;
        if (dataSize < required || dataSize > held + (4 - held % 4) % 4)
            return false;
    }
    if (bpp <= 8 && (offset - 54) / 4 < (1u << bpp))
        return false;
    header = {PictureKind::Bmp, u32(width), u32(height)};
    return true;
}

bool JpegHeader(const std::vector<std::uint8_t>& bytes, PictureHeader& header)
{
    JpegRun run;
    if (!RunJpeg(bytes, run) || !WithinLimit(run.width, run.height))
        return false;
    header = {PictureKind::Jpeg, run.width, run.height};
    return true;
}

// Decodes with libjpeg-turbo, at the smallest scale that still gives at
// least the fitted size, straight into 0xAARRGGBB pixels. Returns false for
// damaged files; sets unsupported for colour spaces the fast path does not
// handle (the engine's decoder takes those). Stops when stop says so.
bool DecodeJpegReduced(const std::vector<std::uint8_t>& bytes, irr::core::dimension2d<s32> fit,
                       std::vector<u32>& pixels, u32& outWidth, u32& outHeight, bool& unsupported,
                       const StopCheck& stop)
{
    JpegRun run;
    run.pass = JpegRun::Pass::Pixels;
    run.fit = fit;
    run.pixels = &pixels;
    run.stop = &stop;
    const bool ok = RunJpeg(bytes, run) && !run.truncated;
    unsupported = run.unsupported;
    outWidth = run.width;
    outHeight = run.height;
    return ok;
}

// The engine's JPEG decoder loses its whole output buffer when the data turns
// out damaged half-way through, so damaged JPEG data must never reach it.
// True when the decoder gets through the whole picture without an error.
bool JpegDecodesWithoutError(const std::vector<std::uint8_t>& bytes)
{
    JpegRun run;
    run.pass = JpegRun::Pass::Check;
    return RunJpeg(bytes, run);
}

bool IsJpegData(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The engine's JPEG source hands the decoder no end-of-data marker: at the
// end of its buffer it reports more data and the decoder reads on past it
// (into whatever memory follows, until something there stops it with an
// error, after the engine has allocated its output, which is then lost). It
// also skips a marker segment by its stated length without looking at how
// much data is left. So the engine gets JPEG data only when every segment
// lies within the data and the end-of-image marker comes before the data
// ends: the decoder then never reads beyond it.
bool JpegEndsWithinData(const std::vector<std::uint8_t>& bytes)
{
    const size_t n = bytes.size();
    size_t i = 2;  // after the start-of-image marker
    while (i + 1 < n) {
        if (bytes[i] != 0xFF) {  // coded data between markers
            ++i;
            continue;
        }
        const std::uint8_t marker = bytes[i + 1];
        if (marker == 0xD9)  // end of image: the decoder reads no further
            return true;
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;  // stuffed zero, TEM, SOI, restart: no length follows
            continue;
        }
        if (i + 3 >= n)
            return false;  // the length itself is cut off
        const size_t length = size_t(bytes[i + 2]) << 8 | bytes[i + 3];
        if (i + 2 + length > n)
            return false;
        i += 2 + length;
    }
    return false;  // no end-of-image marker
}

IrrPtr<irr::video::IImage> EngineDecode(const std::vector<std::uint8_t>& bytes, const irr::io::path& decoderName,
                                        irr::video::IVideoDriver* driver, irr::io::IFileSystem* fileSystem)
{
    if (!driver || !fileSystem || bytes.empty())
        return {};
    if (IsJpegData(bytes) && (!JpegEndsWithinData(bytes) || !JpegDecodesWithoutError(bytes)))
        return {};
    const auto file = IrrPtr<irr::io::IReadFile>::Adopt(fileSystem->createMemoryReadFile(
        const_cast<std::uint8_t*>(bytes.data()), s32(bytes.size()), decoderName, false));
    if (!file)
        return {};
    return IrrPtr<irr::video::IImage>::Adopt(driver->createImageFromFile(file.get()));
}

// Nearest-pixel scaling into 0xAARRGGBB with the engine's own copyToScaling,
// so both decode paths sample the same way.
bool ScaleInto(irr::video::IImage* source, irr::core::dimension2d<s32> fit, FittedPicture& fitted)
{
    fitted.width = u32(fit.Width);
    fitted.height = u32(fit.Height);
    fitted.pixels.resize(size_t(fitted.width) * fitted.height);
    source->copyToScaling(fitted.pixels.data(), fitted.width, fitted.height, irr::video::ECF_A8R8G8B8,
                          fitted.width * 4);
    return true;
}

}  // namespace

bool ReadPictureHeader(const std::vector<std::uint8_t>& bytes, PictureHeader& header)
{
    header = {};
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return JpegHeader(bytes, header);
    static const std::uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 33 && std::memcmp(bytes.data(), pngMagic, 8) == 0
        && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        const u32 w = ReadBE32(bytes.data() + 16), h = ReadBE32(bytes.data() + 20);
        if (!WithinLimit(w, h))
            return false;
        header = {PictureKind::Png, w, h};
        return true;
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return CheckBitmap(bytes, header);
    return false;
}

bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    // Only a regular file, opened without waiting: a pipe named like a
    // picture would hold the loader for good.
    const platform::files::FileDescriptor fd = platform::files::openRegularFile(path);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return false;
    if (st.st_size <= 0 || std::uint64_t(st.st_size) > kMaxPictureFileBytes)
        return false;
    bytes.resize(size_t(st.st_size));
    if (platform::files::readAll(fd.get(), bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

bool FitPictureFile(const std::string& path, const irr::io::path& decoderName, irr::video::IVideoDriver* driver,
                    irr::io::IFileSystem* fileSystem, FittedPicture& fitted, const StopCheck& stop)
{
    const auto stopped = [&stop] { return stop && stop(); };
    // Keeps the pixel buffer's capacity: callers reuse one FittedPicture.
    fitted.width = fitted.height = 0;
    fitted.aspect = 0;
    fitted.sourcePixels = 0;
    fitted.pixels.clear();
    // Buffers reused from picture to picture on the same thread; released when
    // a very large picture has grown them.
    thread_local std::vector<std::uint8_t> bytes;
    thread_local std::vector<u32> decoded;
    struct Shrink {
        ~Shrink()
        {
            if (bytes.capacity() > (64u << 20))
                std::vector<std::uint8_t>().swap(bytes);
            if (decoded.capacity() > (16u << 20))
                std::vector<u32>().swap(decoded);
        }
    } shrink;
    try {
        PictureHeader header;
        if (stopped() || !ReadFileBytes(path, bytes) || !ReadPictureHeader(bytes, header) || stopped())
            return false;
        const auto fit = FitToWallBox(s32(header.width), s32(header.height));
        if (header.kind == PictureKind::Jpeg) {
            u32 w = 0, h = 0;
            bool unsupported = false;
            if (DecodeJpegReduced(bytes, fit, decoded, w, h, unsupported, stop)) {
                fitted.width = u32(fit.Width);
                fitted.height = u32(fit.Height);
                fitted.pixels.resize(size_t(fitted.width) * fitted.height);
                ScaleNearest(decoded.data(), w, h, fitted.pixels.data(), fitted.width, fitted.height);
                fitted.aspect = double(header.height) / double(header.width);
                fitted.sourcePixels = std::uint64_t(header.width) * header.height;
                return true;
            }
            if (!unsupported || stopped())
                return false;
        }
        const IrrPtr<irr::video::IImage> image = EngineDecode(bytes, decoderName, driver, fileSystem);
        if (!image)
            return false;
        const auto dim = image->getDimension();
        bool ok = dim.Width > 0 && dim.Height > 0;
        if (ok) {
            const auto engineFit = FitToWallBox(s32(dim.Width), s32(dim.Height));
            ScaleInto(image.get(), engineFit, fitted);
            fitted.aspect = double(dim.Height) / double(dim.Width);
            fitted.sourcePixels = std::uint64_t(dim.Width) * dim.Height;
        }
        return ok;
    } catch (...) {
        // Out of memory while decoding one picture costs that picture only.
        fitted = FittedPicture();
        return false;
    }
}

}  // namespace era::wall
