#pragma once

// Media files for the engine's tests, made in-process with GStreamer's own
// encoders into a temporary folder that goes away with the fixture.

#include "common/TempDir.h"

#include <gst/gst.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kmtest {

// The media live in a temporary folder that goes away with the fixture.
using MediaFolder = TempDir;

// Runs `description` (a gst-launch line whose file sink is named "out") to its
// end, writing `file`, within `timeoutSeconds`. Returns false when the
// pipeline failed.
inline bool Encode(const std::string& description, const std::filesystem::path& file, int timeoutSeconds = 120)
{
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    g_clear_error(&error);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(sink, "location", file.c_str(), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(timeoutSeconds) * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok && std::filesystem::file_size(file) > 0;
}

// MJPEG in AVI, `frames` frames at `fps` of videotestsrc pattern `pattern`.
inline bool MakeMjpegAvi(const std::filesystem::path& file, int frames, int fps, const std::string& pattern = "smpte",
                         int width = 160, int height = 120)
{
    return Encode("videotestsrc num-buffers=" + std::to_string(frames) + " pattern=" + pattern
                      + " ! video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height)
                      + ",framerate=" + std::to_string(fps) + "/1 ! jpegenc ! avimux ! filesink name=out",
                  file);
}

// AVI whose first stream is MP3 audio and second MJPEG video.
inline bool MakeAudioFirstAvi(const std::filesystem::path& file)
{
    return Encode(
        "avimux name=mux ! filesink name=out "
        "audiotestsrc num-buffers=40 ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc ! mux.audio_0 "
        "videotestsrc num-buffers=20 ! video/x-raw,width=160,height=120,framerate=10/1 ! jpegenc ! "
        "mux.video_0",
        file);
}

inline bool MakeMp3(const std::filesystem::path& file)
{
    return Encode(
        "audiotestsrc num-buffers=60 ! audio/x-raw,rate=44100,channels=1 ! lamemp3enc ! xingmux ! "
        "filesink name=out",
        file);
}

// MP3 of about `seconds` of a tone. With `xing` a Xing/Info header states
// the length; without it nothing does. `cbr` gives a constant bit rate
// (kbit/s), otherwise the encoder's variable rate.
inline bool MakeMp3Tone(const std::filesystem::path& file, double seconds, bool xing, int cbr = 0)
{
    const int buffers = static_cast<int>(seconds * 44100 / 1024 + 0.5);
    const std::string enc = cbr ? "lamemp3enc target=bitrate cbr=true bitrate=" + std::to_string(cbr) : "lamemp3enc";
    return Encode("audiotestsrc num-buffers=" + std::to_string(buffers) + " samplesperbuffer=1024 ! "
                      "audio/x-raw,rate=44100,channels=1 ! " + enc + (xing ? " ! xingmux" : "") + " ! filesink name=out",
                  file);
}

// H.264 in MP4, `frames` frames at `fps`.
inline bool MakeH264Mp4(const std::filesystem::path& file, int frames, int fps, const std::string& pattern = "ball")
{
    return Encode("videotestsrc num-buffers=" + std::to_string(frames) + " pattern=" + pattern
                      + " ! video/x-raw,format=I420,width=160,height=120,framerate=" + std::to_string(fps)
                      + "/1 ! openh264enc gop-size=" + std::to_string(fps)
                      + " ! h264parse ! mp4mux ! filesink name=out",
                  file);
}

// Theora video with Vorbis sound in OGG, both about frames/fps long.
inline bool MakeTheoraOgg(const std::filesystem::path& file, int frames, int fps)
{
    const int buffers = frames * 44100 / fps / 1024 + 1;
    return Encode("oggmux name=mux ! filesink name=out "
                  "videotestsrc num-buffers=" + std::to_string(frames) + " pattern=snow ! video/x-raw,width=160,height=120,framerate="
                      + std::to_string(fps) + "/1 ! theoraenc ! mux. "
                  "audiotestsrc num-buffers=" + std::to_string(buffers) + " samplesperbuffer=1024 ! "
                  "audio/x-raw,rate=44100,channels=1 ! audioconvert ! vorbisenc ! mux.",
                  file);
}

// Video-only WMV of `frames` frames at `fps`.
inline bool MakeWmvClip(const std::filesystem::path& file, int frames, int fps)
{
    return Encode("videotestsrc num-buffers=" + std::to_string(frames)
                      + " ! video/x-raw,width=160,height=120,framerate=" + std::to_string(fps)
                      + "/1 ! avenc_wmv2 ! asfmux ! filesink name=out",
                  file);
}

// Video-only WMV (WMV2 in ASF).
inline bool MakeWmv(const std::filesystem::path& file)
{
    return Encode(
        "videotestsrc num-buffers=20 ! video/x-raw,width=160,height=120,framerate=10/1 ! avenc_wmv2 ! "
        "asfmux ! filesink name=out",
        file);
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that no demuxer recognises.
inline std::string Garbage(size_t size)
{
    std::string bytes(size, '\0');
    unsigned state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>((state >> 16) & 0xff);
    }
    return bytes;
}

// A copy of an MJPEG AVI whose video codec tag names a codec nothing decodes.
inline bool MakeUnknownCodecAvi(const std::filesystem::path& source, const std::filesystem::path& file)
{
    std::string bytes = ReadBytes(source);
    bool changed = false;
    for (const std::string tag : {"MJPG", "mjpg"}) {
        for (size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + 4)) {
            bytes.replace(at, 4, "QZQZ");
            changed = true;
        }
    }
    WriteBytes(file, bytes);
    return changed;
}

// The host's form of a path: wide (UTF-32) from the UTF-8 bytes on disk.
inline std::wstring Wide(const std::filesystem::path& file)
{
    glong count = 0;
    gunichar* ucs4 = g_utf8_to_ucs4(file.c_str(), -1, nullptr, &count, nullptr);
    std::wstring wide;
    if (ucs4)
        wide.assign(reinterpret_cast<const wchar_t*>(ucs4), static_cast<size_t>(count));
    g_free(ucs4);
    return wide;
}

}  // namespace kmtest
