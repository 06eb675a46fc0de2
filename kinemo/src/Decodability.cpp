// The decodability test: does the file's first video stream have a decoder
// installed? Uses its own discoverer; needs no player.
#include "GstPtr.h"
#include "WidePath.h"
#include "kinemo/include/kinemo.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <memory>
#include <new>

namespace {

constexpr GstClockTime kDiscoverTimeout = 10 * GST_SECOND;

bool HasDecoderFor(const GstCaps* pCaps)
{
    // Empty caps have no first structure to read, and ANY names no format to look up.
    if (!pCaps || gst_caps_is_empty(pCaps) || gst_caps_is_any(pCaps))
        return false;
    const GstStructure* pStruct = gst_caps_get_structure(pCaps, 0);
    if (gst_structure_has_name(pStruct, "video/x-raw"))
        return true;  // uncompressed: nothing to decode
    GList* pDecoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    // FALSE asks only that a decoder's sink caps overlap the stream's, not that they contain them
    // entirely. The result is a list of its own, so both lists are freed.
    GList* pMatching = gst_element_factory_list_filter(pDecoders, pCaps, GST_PAD_SINK, FALSE);
    const bool bFound = pMatching != nullptr;
    gst_plugin_feature_list_free(pMatching);
    gst_plugin_feature_list_free(pDecoders);
    return bFound;
}

struct StreamListFree {
    void operator()(GList* p) const { gst_discoverer_stream_info_list_free(p); }
};

}  // namespace

extern "C" KMBOOL kmIsFileCanBeDecoded(const wchar_t* path)
{
    // An exception must not pass through the C interface to the host; running out of memory counts
    // as "cannot be decoded".
    try {
        std::string strUri;
        // Initialising GStreamer here lets the test run before kmInitialize(); repeating it is
        // harmless.
        if (!kinemo::WidePathToUri(path, strUri) || !gst_init_check(nullptr, nullptr, nullptr))
            return 0;
        const kinemo::GObjectPtr<GstDiscoverer> pDiscoverer(gst_discoverer_new(kDiscoverTimeout, nullptr));
        if (!pDiscoverer)
            return 0;
        GError* pError = nullptr;
        const kinemo::GObjectPtr<GstDiscovererInfo> pInfo(
            gst_discoverer_discover_uri(pDiscoverer.get(), strUri.c_str(), &pError));
        // The error text is not used: the verdict rests on the info, which can come back even when
        // an error is set.
        g_clear_error(&pError);
        if (!pInfo)
            return 0;
        // Only the first video stream is judged.
        const std::unique_ptr<GList, StreamListFree> pVideo(gst_discoverer_info_get_video_streams(pInfo.get()));
        if (!pVideo)
            return 0;
        // The stream entry belongs to the list in pVideo, while the caps are a reference of our
        // own that pCaps releases.
        const kinemo::GstCapsPtr pCaps(gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(pVideo->data)));
        return HasDecoderFor(pCaps.get()) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
