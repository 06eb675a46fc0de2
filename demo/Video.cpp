/*
 * Renders short test clips through GStreamer, with a generated picture, a generated tone or both,
 * and names the extension for each media kind. WriteVideo checks the options, picks encoders and a
 * muxer for the kind, and joins them into one launch line whose elements carry fixed names. It
 * then looks those names up to set the path, picture, caption and tone before starting the
 * pipeline. The call blocks until the stream ends, fails or runs out of time, and only a stream
 * that ended normally is renamed to the requested path.
 */
#include "demo/Fixtures.h"

#include <QFile>
#include <cmath>
#include <filesystem>
#include <gst/gst.h>
#include <memory>
#include <mutex>

namespace demo::fixtures {

namespace {

struct GstObjectUnref {
    void operator()(gpointer p) const { gst_object_unref(p); }
};
using ElementPtr = std::unique_ptr<GstElement, GstObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, GstObjectUnref>;

struct MessageUnref {
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

bool initGStreamer()
{
    // The first outcome is kept for the life of the process, so a failed initialisation is not
    // tried again.
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] { ok = gst_init_check(nullptr, nullptr, nullptr); });
    return ok;
}

bool hasElement(const char* name)
{
    // A factory that is found comes back with a reference of its own, which has to be dropped even
    // though only its existence matters here.
    GstElementFactory* f = gst_element_factory_find(name);
    if (!f)
        return false;
    gst_object_unref(f);
    return true;
}

}  // namespace

QString Extension(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Avi: return QStringLiteral("avi");
    case MediaKind::Wmv: return QStringLiteral("wmv");
    case MediaKind::Asf: return QStringLiteral("asf");
    case MediaKind::Wma: return QStringLiteral("wma");
    case MediaKind::Mp3: return QStringLiteral("mp3");
    case MediaKind::Mov: return QStringLiteral("mov");
    }
    return {};
}

bool WriteVideo(const QString& path, MediaKind kind, double seconds, const VideoOptions& o)
{
    // Written as a negated comparison so that NaN is refused too. initGStreamer() comes last, so
    // options out of range are turned down without starting the library.
    if (!(seconds > 0.0) || seconds > 600.0 || o.width < 16 || o.height < 16 || o.width > 4096 || o.height > 4096
        || o.fps < 1 || o.fps > 120 || !initGStreamer())
        return false;

    // Element choices per container. The strings are fixed here; every
    // value that comes from the caller is set as a property below, never
    // spliced into the launch line.
    QString video, audio, mux;
    switch (kind) {
    case MediaKind::Avi:
        video = QStringLiteral("jpegenc quality=85");
        audio = QStringLiteral("audio/x-raw,format=S16LE");
        mux = QStringLiteral("avimux");
        break;
    case MediaKind::Wmv:
        video = QStringLiteral("avenc_wmv2 bitrate=1200000");
        mux = QStringLiteral("asfmux");
        break;
    case MediaKind::Asf:
        video = QStringLiteral("avenc_wmv2 bitrate=1200000");
        audio = QStringLiteral("avenc_wmav2");
        mux = QStringLiteral("asfmux");
        break;
    case MediaKind::Wma:
        audio = QStringLiteral("avenc_wmav2");
        mux = QStringLiteral("asfmux");
        break;
    // mux stays empty here: the encoder chain leads straight into the filesink.
    case MediaKind::Mp3: audio = QStringLiteral("lamemp3enc target=bitrate bitrate=128 cbr=true ! xingmux"); break;
    // The encoders are probed at run time, in this order. With neither H.264 encoder installed,
    // the .mov holds JPEG pictures and raw sound instead.
    case MediaKind::Mov:
        // A key frame every second so that seeks land near where asked.
        if (hasElement("x264enc")) {
            video = QStringLiteral(
                        "video/x-raw,format=I420 ! x264enc speed-preset=ultrafast key-int-max=%1 ! "
                        "h264parse")
                        .arg(o.fps);
            audio = QStringLiteral("lamemp3enc ! mpegaudioparse");
        } else if (hasElement("openh264enc")) {
            video = QStringLiteral("video/x-raw,format=I420 ! openh264enc gop-size=%1 ! h264parse").arg(o.fps);
            audio = QStringLiteral("lamemp3enc ! mpegaudioparse");
        } else {
            video = QStringLiteral("jpegenc quality=85");
            audio = QStringLiteral("audio/x-raw,format=S16LE");
        }
        mux = QStringLiteral("qtmux");
        break;
    }

    // Both sources stop by buffer count, which is what ends the stream. For 2 s at 25 fps this
    // gives 50 frames, and 88200 samples / 1024 = 86.1 rounds up to 87 audio buffers, so the sound
    // is never shorter than asked. A very short clip still gets one frame.
    const int frames = std::max(1, static_cast<int>(std::lround(seconds * o.fps)));
    const int samplesPerBuffer = 1024;
    const int audioBuffers = static_cast<int>(std::ceil(seconds * 44100.0 / samplesPerBuffer));

    QString line;
    // The first branch written carries the muxer and the filesink; a second one joins through
    // "mux.". For Avi the line reads "videotestsrc … ! avimux name=mux ! filesink name=sink
    // audiotestsrc … ! mux.", while for Wma the audio branch carries the sink itself.
    const QString sink = mux.isEmpty() ? QStringLiteral("filesink name=sink")
                                       : QStringLiteral("%1 name=mux ! filesink name=sink").arg(mux);
    if (!video.isEmpty()) {
        line += QStringLiteral(
                    "videotestsrc name=v num-buffers=%1 ! video/x-raw,width=%2,height=%3,framerate=%4/1 ! "
                    "textoverlay name=caption valignment=top halignment=center shaded-background=true ! "
                    "timeoverlay valignment=bottom halignment=right ! videoconvert ! %5 ! ")
                    .arg(frames)
                    .arg(o.width)
                    .arg(o.height)
                    .arg(o.fps)
                    .arg(video);
        line += mux.isEmpty() ? sink : sink + QStringLiteral(" ");
    }
    if (!audio.isEmpty()) {
        line += QStringLiteral(
                    " audiotestsrc name=a num-buffers=%1 samplesperbuffer=%2 volume=0.2 ! "
                    "audio/x-raw,rate=44100,channels=2 ! audioconvert ! %3 ! ")
                    .arg(audioBuffers)
                    .arg(samplesPerBuffer)
                    .arg(audio);
        line += video.isEmpty() ? sink : QStringLiteral("mux.");
    }

    GError* error = nullptr;
    // An error can come together with a partly built pipeline, so the result is owned before the
    // error is looked at.
    ElementPtr pipeline(gst_parse_launch(line.toUtf8().constData(), &error));
    if (error) {
        g_error_free(error);
        return false;
    }
    if (!pipeline)
        return false;

    // Written under a temporary name and renamed when complete, so a failed
    // run never leaves a half file under the real name.
    const QByteArray partial = QFile::encodeName(path + QStringLiteral(".part"));
    // gst_bin_get_by_name returns a new reference, hence the owning pointer here and for the
    // lookups below.
    ElementPtr fileSink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    if (!fileSink)
        return false;
    g_object_set(fileSink.get(), "location", partial.constData(), nullptr);
    if (ElementPtr src{gst_bin_get_by_name(GST_BIN(pipeline.get()), "v")}) {
        // Only a pattern name the element knows; anything else falls back to the ball.
        const QByteArray pattern = o.pattern.toUtf8();
        GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(src.get()), "pattern");
        const bool known = spec && G_IS_PARAM_SPEC_ENUM(spec)
                           && g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(spec)->enum_class, pattern.constData());
        gst_util_set_object_arg(G_OBJECT(src.get()), "pattern", known ? pattern.constData() : "ball");
        if (o.pattern != QLatin1String("ball"))
            g_object_set(src.get(), "horizontal-speed", 3, nullptr);
        // Zero leaves the element's own colour in place. The cast matters because g_object_set
        // takes varargs and reads exactly a guint for this property.
        if (o.foreground != 0)
            g_object_set(src.get(), "foreground-color", static_cast<guint>(o.foreground), nullptr);
        if (o.background != 0)
            g_object_set(src.get(), "background-color", static_cast<guint>(o.background), nullptr);
    }
    // The font size follows the picture height: 1080 / 18 gives 60, and anything below 144 lines
    // stays at 8.
    if (ElementPtr text{gst_bin_get_by_name(GST_BIN(pipeline.get()), "caption")}) {
        g_object_set(text.get(), "text", o.caption.toUtf8().constData(), "font-desc",
                     QStringLiteral("Noto Sans CJK SC %1").arg(std::max(8, o.height / 18)).toUtf8().constData(),
                     nullptr);
    }
    if (ElementPtr tone{gst_bin_get_by_name(GST_BIN(pipeline.get()), "a")})
        g_object_set(tone.get(), "freq", o.toneHz, nullptr);

    bool ok = gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (ok) {
        BusPtr bus(gst_element_get_bus(pipeline.get()));
        // The wait is bounded so that a stalled pipeline cannot hang the caller: a 10 s clip gets
        // 130 s. On timeout msg is null, which counts as failure just like an error message.
        const GstClockTime limit = static_cast<GstClockTime>((30.0 + seconds * 10.0) * GST_SECOND);
        MessagePtr msg(gst_bus_timed_pop_filtered(bus.get(), limit,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
        ok = msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS;
    }
    // Stopping comes before the rename because it makes the filesink close its file, and GStreamer
    // requires elements to be in the NULL state before their last reference goes.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);

    std::error_code ec;
    const std::filesystem::path from(partial.constData());
    if (ok) {
        std::filesystem::rename(from, std::filesystem::path(QFile::encodeName(path).constData()), ec);
        ok = !ec;
    }
    // Also reached when the rename failed. The outcome of the removal is ignored, since ok already
    // says the run failed.
    if (!ok)
        std::filesystem::remove(from, ec);
    return ok;
}

}  // namespace demo::fixtures
