/*
 * Asks GStreamer about one media file and reduces the answer to a verdict, a length and two stream
 * counts. GStreamer is initialised on first use. A failure at any step leaves the defaults in
 * place, so callers look at ok before trusting the numbers.
 */
#pragma once

#include <QFile>
#include <QUrl>
#include <gst/pbutils/pbutils.h>

// What GStreamer's discoverer, the component the video engine relies on,
// makes of a media file.
struct Discovered {
    bool ok = false;
    double seconds = 0.0;
    int videoStreams = 0;
    int audioStreams = 0;
};

inline Discovered Discover(const QString& file)
{
    Discovered d;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) {
        g_clear_error(&error);
        return d;
    }
    // Encoding turns spaces and Chinese characters in the path into a valid URI.
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    g_clear_error(&error);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        d.ok = true;
        // Durations are in nanoseconds: 2500000000 becomes 2.5.
        d.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GList* video = gst_discoverer_info_get_video_streams(info);
        GList* audio = gst_discoverer_info_get_audio_streams(info);
        d.videoStreams = static_cast<int>(g_list_length(video));
        d.audioStreams = static_cast<int>(g_list_length(audio));
        // The lists belong to the caller, and this call also drops the stream references they
        // hold.
        gst_discoverer_stream_info_list_free(video);
        gst_discoverer_stream_info_list_free(audio);
    }
    if (info)
        g_object_unref(info);
    g_object_unref(discoverer);
    return d;
}
