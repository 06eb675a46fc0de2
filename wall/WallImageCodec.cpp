/*
 * Packs a fitted picture into a compact byte copy and unpacks it again. EncodeFitted checks the
 * size, then tries JPEG for opaque pixels and falls back to a raw copy. DecodeStored checks the
 * stored size, then hands JPEG bytes to RunJpeg or copies raw ones back. Exceptions end in a false
 * result, and libjpeg errors while encoding return by longjmp.
 */
#include "wall/WallImageCodec.h"

#include "wall/WallJpeg.h"

#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace era::wall {

namespace {
// The encoder's errors end the encoding (the decoder's are WallJpeg's).
struct CodecError {
    // Must stay the first member: libjpeg hands back a pointer to mgr, which CodecErrorExit casts
    // to the whole CodecError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void CodecErrorExit(j_common_ptr info)
{
    // libjpeg requires that error_exit does not return, so control goes back to the setjmp in
    // EncodeJpeg.
    std::longjmp(reinterpret_cast<CodecError*>(info->err)->jump, 1);
}

void CodecQuiet(j_common_ptr, int) {}

bool Opaque(const FittedPicture& fitted)
{
    // One pixel with alpha below 255 is enough to rule out JPEG, which would drop the alpha.
    for (irr::u32 p : fitted.pixels)
        if ((p >> 24) != 0xFFu)
            return false;
    return true;
}

bool FitsTheBox(irr::u32 w, irr::u32 h)
{
    return w > 0 && h > 0 && w <= irr::u32(kWallBoxWidth) && h <= irr::u32(kWallBoxHeight);
}

// Frees what jpeg_mem_dest allocated when the encoder is left early.
struct MemDestination {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~MemDestination() { std::free(data); }
};

bool EncodeJpeg(const FittedPicture& fitted, std::vector<std::uint8_t>& out)
{
    MemDestination dest;
    jpeg_compress_struct info{};
    CodecError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = CodecErrorExit;
    err.mgr.emit_message = CodecQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &dest.data, &dest.size);
    info.image_width = fitted.width;
    info.image_height = fitted.height;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;  // memory order of 0xAARRGGBB on little-endian
    // Needs in_color_space set beforehand, and resets quality and sampling, so those follow it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kStoredJpegQuality, TRUE);
    // Full colour resolution: the wall shows a selected picture almost pixel
    // for pixel, where halved colour would blur coloured edges.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            const_cast<irr::u32*>(fitted.pixels.data() + std::size_t(info.next_scanline) * fitted.width));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The final address and size are set by jpeg_finish_compress. The copy may throw, so the
    // encoder is destroyed first.
    out.assign(dest.data, dest.data + dest.size);
    return true;
}

bool DecodeJpeg(const StoredPicture& stored, FittedPicture& fitted)
{
    JpegRun run;
    run.pass = JpegRun::Pass::Pixels;
    run.fit = irr::core::dimension2d<irr::s32>(irr::s32(stored.width), irr::s32(stored.height));
    // Decodes at full scale and refuses a JPEG whose header disagrees with the stored size or
    // lacks three components.
    run.exact = true;
    run.pixels = &fitted.pixels;
    return RunJpeg(stored.bytes, run);
}
}  // namespace

bool EncodeFitted(const FittedPicture& fitted, StoredPicture& stored)
{
    stored = StoredPicture();
    // The pixel count must match too, since the encoder reads whole rows by width: 960 x 720 needs
    // 691200 pixels.
    if (!FitsTheBox(fitted.width, fitted.height) || fitted.pixels.size() != std::size_t(fitted.width) * fitted.height)
        return false;
    stored.width = fitted.width;
    stored.height = fitted.height;
    stored.aspect = fitted.aspect;
    try {
        if (Opaque(fitted) && EncodeJpeg(fitted, stored.bytes)) {
            stored.format = StoredPicture::Jpeg;
            return true;
        }
        // Reached with transparency or after a failed JPEG encoding; four bytes per pixel, in the
        // machine's own byte order.
        stored.bytes.resize(fitted.pixels.size() * 4);
        std::memcpy(stored.bytes.data(), fitted.pixels.data(), stored.bytes.size());
        stored.format = StoredPicture::Raw;
        return true;
    } catch (...) {
        stored = StoredPicture();
        return false;
    }
}

bool DecodeStored(const StoredPicture& stored, FittedPicture& fitted)
{
    // Cleared first, so a failed decode leaves a size of 0 x 0 even if pixels was already changed.
    fitted.width = fitted.height = 0;
    fitted.sourcePixels = 0;
    fitted.aspect = 0;
    if (!FitsTheBox(stored.width, stored.height))
        return false;
    try {
        bool ok = false;
        if (stored.format == StoredPicture::Jpeg) {
            ok = DecodeJpeg(stored, fitted);
        } else if (stored.format == StoredPicture::Raw
                   && stored.bytes.size() == std::size_t(stored.width) * stored.height * 4) {
            fitted.pixels.resize(std::size_t(stored.width) * stored.height);
            std::memcpy(fitted.pixels.data(), stored.bytes.data(), stored.bytes.size());
            ok = true;
        }
        if (!ok)
            return false;
        fitted.width = stored.width;
        fitted.height = stored.height;
        fitted.aspect = stored.aspect;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace era::wall
