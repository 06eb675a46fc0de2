#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small writers of real media files: PDF documents, pictures, videos and
// Flash movies. The demo content generator builds the Storage tree with
// them, and tests use them to make their own fixtures. Each returns false
// when the file could not be made (a partly written file is removed) and
// never throws. WritePdf and WriteImage draw text, so they need a
// QGuiApplication (the offscreen platform will do).
namespace demo::fixtures {

// A PDF of `pages` A4 pages: the title in large type on the first page,
// then `text` set as body text (paragraphs separated by "\n"), repeated
// as needed, with a page number at the foot of every page. Chinese text is
// set in Noto Sans CJK SC.
bool WritePdf(const QString& path, const QString& title, int pages, const QString& text);

// A generated picture of w x h pixels: a sky gradient, hills, a sun and a
// few shapes whose colours and places follow from `seed`, with `caption`
// written across the foot. `format` is "jpg", "png" or "bmp" (any format
// Qt can write works).
bool WriteImage(const QString& path, int w, int h, const QString& format, int seed, const QString& caption = {});

// Media containers WriteVideo can make.
enum class MediaKind {
    Avi,  // Motion JPEG video with PCM sound
    Wmv,  // Windows Media Video 8 in ASF, no sound
    Asf,  // Windows Media Video 8 and Windows Media Audio 8 in ASF
    Wma,  // Windows Media Audio 8 in ASF, sound only
    Mp3,  // MPEG-1 layer 3 sound only
    Mov,  // H.264 (Motion JPEG when no H.264 encoder is installed) with MP3 sound (PCM with MJPEG) in QuickTime
};

struct VideoOptions {
    int width = 640;
    int height = 360;
    int fps = 25;
    // videotestsrc pattern: "ball", "smpte", "snow", "circular", ...; a
    // moving pattern is drawn over still ones through the time overlay.
    QString pattern = QStringLiteral("ball");
    QString caption;  // drawn over the picture
    // ARGB colours of the ball and of the background; 0 keeps the
    // pattern's own colours.
    quint32 foreground = 0;
    quint32 background = 0;
    double toneHz = 440.0;  // pitch of the sound
};

// A clip of `seconds` seconds in the container `kind`, encoded in-process
// with GStreamer. Video kinds show moving pictures with a running clock;
// kinds with sound carry a quiet tone.
bool WriteVideo(const QString& path, MediaKind kind, double seconds, const VideoOptions& options = {});

// The file name extension (without dot) that suits `kind`.
QString Extension(MediaKind kind);

// Flash movies: see SwfWriter.h for the encoder.
struct SwfOptions {
    int width = 550;  // stage size in pixels
    int height = 400;
    int fps = 24;
    int frames = 72;
    int seed = 1;  // colours of the scene
};

// An uncompressed Flash movie (SWF version 8): a sky, a hill, a sun rising
// and setting on an arc, and a ball bouncing along the hill, one frame per
// ShowFrame tag.
bool WriteSwf(const QString& path, const SwfOptions& options = {});
// The same movie as bytes (empty when the options are out of range), for
// tests that cut or alter it.
QByteArray SwfMovie(const SwfOptions& options = {});

}  // namespace demo::fixtures
