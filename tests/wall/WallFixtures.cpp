/*
 * Makes the picture files and the engine device that the wall's tests run on. A pattern gives each
 * pixel's colour, and the writers encode it as JPEG through libjpeg, as PNG through the engine, or
 * as BMP laid out byte by byte. The claiming writers instead produce headers whose dimensions do
 * not match the data behind them. A file that cannot be opened for writing ends in an exception,
 * so a test does not go on without its picture.
 */
#include "WallFixtures.h"

#include "wall/CWallDevice.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace wallfixtures {

std::uint32_t Gradient(int x, int y)
{
    // Red and green wrap at 256: (40, 3) gives 280 & 0xFF = 0x18 and 15 = 0x0F, so 0x180F40.
    return (std::uint32_t(x * 7 & 0xFF) << 16) | (std::uint32_t(y * 5 & 0xFF) << 8) | 0x40;
}

void WriteJpeg(const std::filesystem::path& path, int width, int height, const Pattern& pattern, int quality)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, or the
    // defaults would replace it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pattern(x, y);
            row[x * 3] = c >> 16;
            row[x * 3 + 1] = c >> 8;
            row[x * 3 + 2] = c;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
}

void WritePng(const std::filesystem::path& path, int width, int height, const Pattern& pattern)
{
    // Written by an engine device of its own, so any test may write PNGs.
    era::wall::CWallDevice engine;
    irr::video::IVideoDriver* driver = engine.CreateNullDevice() ? engine.GetVideoDriver() : nullptr;
    if (!driver)
        throw std::runtime_error("no device");
    const auto image = era::wall::IrrPtr<irr::video::IImage>::Adopt(
        driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(width, height)));
    // The pattern carries no alpha, so it is OR-ed in to make every pixel opaque.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixel(x, y, irr::video::SColor(0xFF000000u | pattern(x, y)));
    const bool ok = driver->writeImageToFile(image.get(), path.c_str());
    if (!ok)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteBmp(const std::filesystem::path& path, int width, int height, const Pattern& pattern)
{
    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16.
    const int line = (width * 3 + 3) / 4 * 4;
    // The two headers take 14 + 40 = 54 bytes. Zero filling also sets the row padding and the
    // header fields not written below, such as no compression.
    std::string data(54 + size_t(line) * height, '\0');
    // Stores the low byte first, whatever the byte order of the host.
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char(v >> (8 * i));
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, std::uint32_t(data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    data[26] = 1;
    data[28] = 24;
    put32(34, std::uint32_t(line * height));
    for (int y = 0; y < height; ++y) {
        const size_t row = 54 + size_t(height - 1 - y) * line;  // bottom-up
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pattern(x, y);
            // BMP keeps each pixel as blue, green, red.
            data[row + x * 3] = char(c);
            data[row + x * 3 + 1] = char(c >> 8);
            data[row + x * 3 + 2] = char(c >> 16);
        }
    }
    WriteBytes(path, data);
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, not an exception.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteJpegClaiming(const std::filesystem::path& path, int width, int height)
{
    // Make a real small JPEG, then rewrite the frame header's dimensions.
    WriteJpeg(path, 16, 16);
    std::string bytes = ReadBytes(path);
    // Starts past the two-byte start marker and stops at the first baseline frame header. Height
    // comes before width there, each as two bytes, high byte first: 30000 is 0x75 0x30. Larger
    // values than 65535 do not fit.
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (std::uint8_t(bytes[i]) == 0xFF && std::uint8_t(bytes[i + 1]) == 0xC0) {
            bytes[i + 5] = char(height >> 8);
            bytes[i + 6] = char(height);
            bytes[i + 7] = char(width >> 8);
            bytes[i + 8] = char(width);
            break;
        }
    }
    WriteBytes(path, bytes);
}

void WritePngClaiming(const std::filesystem::path& path, int width, int height)
{
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The explicit length keeps the leading zero bytes, which would otherwise end the string at
    // once.
    bytes += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (int v : {width, height})
        for (int s = 24; s >= 0; s -= 8)
            bytes += char(v >> s);
    // Eight bits per channel, RGB without alpha, and default compression, filter and no
    // interlacing.
    bytes += std::string("\x08\x02\0\0\0", 5);
    bytes += std::string(4, '\0');  // CRC, never checked before the refusal
    WriteBytes(path, bytes);
}

NullDevice::NullDevice()
{
    m_device = m_wall.CreateNullDevice();
    if (!m_device)
        throw std::runtime_error("no null device");
}

NullDevice::~NullDevice()
{
    // Declare the fixture before whatever uses its device, so that those objects are destroyed
    // first.
    m_wall.CloseDevice();
}

}  // namespace wallfixtures
