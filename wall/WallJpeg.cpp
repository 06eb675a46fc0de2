#include "wall/WallJpeg.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace era::wall {

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated = false;
};

void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegEmitMessage(j_common_ptr info, int level)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    // A file that ends early decodes as grey below the cut; treat it as broken.
    if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
}

// Rows of a reduced JPEG decoded between two questions to the stop check: a
// few milliseconds of work for the largest pictures.
constexpr JDIMENSION kRowsBetweenStopChecks = 16;

// The smallest of 1/8, 1/4, 1/2 and 1/1 that still gives at least fit.
void ChooseScale(jpeg_decompress_struct& info, irr::core::dimension2d<irr::s32> fit)
{
    info.scale_num = 8;
    info.scale_denom = 8;
    for (unsigned denom : {8u, 4u, 2u}) {
        const std::uint64_t w = (std::uint64_t(info.image_width) + denom - 1) / denom;
        const std::uint64_t h = (std::uint64_t(info.image_height) + denom - 1) / denom;
        if (w >= std::uint64_t(fit.Width) && h >= std::uint64_t(fit.Height)) {
            info.scale_num = 1;
            info.scale_denom = denom;
            return;
        }
    }
}

// The part of a run after the header. An error jumps from inside libjpeg
// straight back to RunJpeg, so nothing here may need destroying.
bool DecodeAfterHeader(jpeg_decompress_struct& info, JpegRun& run)
{
    if (run.pass == JpegRun::Pass::Header) {
        run.width = info.image_width;
        run.height = info.image_height;
        return true;
    }
    if (run.pass == JpegRun::Pass::Pixels) {
        if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK || info.num_components == 4) {
            run.unsupported = true;
            return false;
        }
        if (run.exact
            && (info.image_width != JDIMENSION(run.fit.Width) || info.image_height != JDIMENSION(run.fit.Height)
                || info.num_components != 3))
            return false;
        // Memory order of 0xAARRGGBB on little-endian; alpha comes out as 255.
        info.out_color_space = JCS_EXT_BGRA;
        if (!run.exact)
            ChooseScale(info, run.fit);
    } else {
        info.scale_num = 1;
        info.scale_denom = 8;
    }
    jpeg_start_decompress(&info);
    if (run.pass == JpegRun::Pass::Pixels) {
        run.width = info.output_width;
        run.height = info.output_height;
        run.pixels->resize(size_t(run.width) * run.height);
        while (info.output_scanline < info.output_height) {
            if (info.output_scanline % kRowsBetweenStopChecks == 0 && run.stop && *run.stop && (*run.stop)()) {
                run.stopped = true;
                return false;  // the decoder is destroyed half-way, which libjpeg allows
            }
            JSAMPROW row = reinterpret_cast<JSAMPROW>(run.pixels->data() + size_t(info.output_scanline) * run.width);
            jpeg_read_scanlines(&info, &row, 1);
        }
    } else {
        // The row lives in the decoder's own pool, freed with the decoder.
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * JDIMENSION(info.output_components), 1);
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

bool RunJpeg(const std::vector<std::uint8_t>& bytes, JpegRun& run)
{
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegEmitMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        run.truncated = err.truncated;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && DecodeAfterHeader(info, run);
    jpeg_destroy_decompress(&info);
    run.truncated = err.truncated;
    return ok;
}

}  // namespace era::wall
