#pragma once

#include <string>

namespace kinemo {

// How video goes from the file to the screen on this machine, decided once
// when the library starts (ProbeVideoPath) and used by every player.
struct VideoPath {
    // Where the pictures go to be shown.
    enum class Output {
        SharedMemory,  // converted and scaled here, handed to the X server without a copy (MIT-SHM)
        WireImage,  // the same, sent over the X connection (a server without MIT-SHM)
        XVideo,  // YUV frames to the server's video adaptor, which converts and scales
        OpenGL,  // frames uploaded to the graphics chip, which converts and scales
    };

    // The plug-in that decodes in hardware ("va", "vaapi"); empty when
    // decoding is done in software.
    std::string strHardwareDecoder;
    Output output = Output::SharedMemory;
    // The probe did not finish in time: the software path, untested.
    bool bProbeTimedOut = false;

    bool HardwareDecoding() const { return !strHardwareDecoder.empty(); }
    // "<decoding>+<output>": "software+xshm", "va+xvideo", "vaapi+opengl".
    std::string Describe() const;
};

// Looks at what this machine offers on the X display `displayName`:
// hardware decoders that open (those that do not are taken out of
// GStreamer's choice for this process, VA-API's that do are put first), an
// XVideo adaptor, OpenGL where decoding is in hardware; `bSharedMemory` says
// whether the server has MIT-SHM. With KINEMO_VIDEO_PATH=software in the
// environment no hardware is used.
// Returns within `timeoutMs`; a probe that takes longer (a driver that does
// not answer) gives the software path and finishes on its own in the
// background. Call after gst_init.
VideoPath ProbeVideoPath(const std::string& displayName, bool bSharedMemory, int timeoutMs);

}  // namespace kinemo
