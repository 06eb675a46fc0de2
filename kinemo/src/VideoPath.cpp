#include "VideoPath.h"

#include "GstPtr.h"

#include <gst/gst.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <thread>

namespace kinemo {

namespace {

// The newer VA-API plug-in comes before the older one where both open;
// both come before every software decoder.
constexpr guint kVaRank = GST_RANK_PRIMARY + 2;

bool SoftwareForced()
{
    const char* pValue = std::getenv("KINEMO_VIDEO_PATH");
    return pValue && std::strcmp(pValue, "software") == 0;
}

// Whether an element of `pFactory` opens its device: READY is where a
// hardware decoder opens its driver and a video sink its X connection and
// adaptor. The change to READY is synchronous.
bool Opens(GstElementFactory* pFactory, const std::string& displayName)
{
    const GstPtr<GstElement> pElement = AdoptFloating(gst_element_factory_create(pFactory, nullptr));
    if (!pElement)
        return false;
    GParamSpec* pDisplay = g_object_class_find_property(G_OBJECT_GET_CLASS(pElement.get()), "display");
    if (pDisplay && pDisplay->value_type == G_TYPE_STRING && !displayName.empty())
        g_object_set(pElement.get(), "display", displayName.c_str(), nullptr);
    const bool bOpens = gst_element_set_state(pElement.get(), GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    gst_element_set_state(pElement.get(), GST_STATE_NULL);
    return bOpens;
}

bool Opens(const char* pszFactory, const std::string& displayName)
{
    const GstPtr<GstElementFactory> pFactory(gst_element_factory_find(pszFactory));
    return pFactory && Opens(pFactory.get(), displayName);
}

// Tries the hardware video decoders, one element per plug-in (they share
// the plug-in's device). A plug-in whose device does not open has its
// decoders taken out of the choice, so no pipeline of this process picks
// one and fails on it; VA-API's are put above the software decoders. Returns
// the plug-in of the decoder a pipeline would now pick first, or "".
std::string ChooseHardwareDecoders()
{
    // The element kinds of a list request match any of them: the hardware
    // mark is checked below.
    GList* pList = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_VIDEO, GST_RANK_NONE);
    std::map<std::string, bool> opens;
    std::string strChosen;
    guint nChosenRank = 0;
    for (GList* p = pList; p; p = p->next) {
        auto* pFactory = GST_ELEMENT_FACTORY(p->data);
        const gchar* pszKlass = gst_element_factory_get_metadata(pFactory, GST_ELEMENT_METADATA_KLASS);
        if (!pszKlass || !std::strstr(pszKlass, "Hardware"))
            continue;
        auto* pFeature = GST_PLUGIN_FEATURE(pFactory);
        const gchar* pszPlugin = gst_plugin_feature_get_plugin_name(pFeature);
        const std::string plugin = pszPlugin ? pszPlugin : GST_OBJECT_NAME(pFactory);
        auto it = opens.find(plugin);
        if (it == opens.end())
            it = opens.emplace(plugin, Opens(pFactory, {})).first;
        if (!it->second) {
            gst_plugin_feature_set_rank(pFeature, GST_RANK_NONE);
            continue;
        }
        if (plugin == "va" && gst_plugin_feature_get_rank(pFeature) < kVaRank)
            gst_plugin_feature_set_rank(pFeature, kVaRank);
        const guint nRank = gst_plugin_feature_get_rank(pFeature);
        if (nRank >= GST_RANK_MARGINAL && nRank > nChosenRank) {
            strChosen = plugin;
            nChosenRank = nRank;
        }
    }
    gst_plugin_feature_list_free(pList);
    return strChosen;
}

VideoPath SoftwarePath(bool bSharedMemory)
{
    VideoPath path;
    path.output = bSharedMemory ? VideoPath::Output::SharedMemory : VideoPath::Output::WireImage;
    return path;
}

VideoPath Probe(const std::string& displayName, bool bSharedMemory)
{
    VideoPath path = SoftwarePath(bSharedMemory);
    if (SoftwareForced())
        return path;
    path.strHardwareDecoder = ChooseHardwareDecoders();
    // An adaptor converts and scales on the graphics chip whichever way the
    // frames were decoded; OpenGL does too, but only where a chip that
    // decodes shows it is not drawn in software.
    if (Opens("xvimagesink", displayName))
        path.output = VideoPath::Output::XVideo;
    else if (path.HardwareDecoding() && Opens("glimagesink", displayName))
        path.output = VideoPath::Output::OpenGL;
    return path;
}

}  // namespace

std::string VideoPath::Describe() const
{
    const char* pszOutput = "xshm";
    switch (output) {
    case Output::SharedMemory: pszOutput = "xshm"; break;
    case Output::WireImage: pszOutput = "ximage"; break;
    case Output::XVideo: pszOutput = "xvideo"; break;
    case Output::OpenGL: pszOutput = "opengl"; break;
    }
    return (HardwareDecoding() ? strHardwareDecoder : std::string("software")) + "+" + pszOutput;
}

VideoPath ProbeVideoPath(const std::string& displayName, bool bSharedMemory, int timeoutMs)
{
    // The probe opens drivers, which may hang: it runs on a thread of its
    // own, and a late answer is dropped (the thread ends by itself).
    auto pResult = std::make_shared<std::promise<VideoPath>>();
    std::future<VideoPath> answer = pResult->get_future();
    std::thread([pResult, displayName, bSharedMemory] {
        pResult->set_value(Probe(displayName, bSharedMemory));
    }).detach();
    if (answer.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready)
        return answer.get();
    VideoPath path = SoftwarePath(bSharedMemory);
    path.bProbeTimedOut = true;
    return path;
}

}  // namespace kinemo
