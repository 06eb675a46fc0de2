// The engine's video path on a real X server: what kmInitialize finds, what
// kmAttach tells the host, and that a red clip then shows red in the host
// window. The path is probed once per process, so CTest runs each test of
// this file in a process of its own (--gtest_filter).
//
// This machine has no graphics chip. Where a test needs hardware decoding
// it registers, into GStreamer's registry of this process, a decoder that
// declares itself hardware as the VA-API ones do, with the failure it
// imitates: a device that does not open, a driver that fails on the stream,
// or one that works (it decodes through jpegdec inside).
#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "kinemo/include/kinemo.h"

#include <gst/gst.h>

// After GoogleTest: Xlib's macros (None, Bool) collide with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr guint kTestRank = GST_RANK_PRIMARY + 10;
std::atomic<int> g_nFaultBuffers{0};  // buffers the failing decoder was given

// ---- Decoders that say they are hardware ---------------------------------

GstStaticPadTemplate g_sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("image/jpeg"));
GstStaticPadTemplate g_srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

void SetHardwareMetadata(GstElementClass* pClass, const char* pszName)
{
    gst_element_class_set_static_metadata(pClass, pszName, "Codec/Decoder/Video/Hardware",
                                          "a decoder as a graphics chip offers one", "Folivar tests");
    gst_element_class_add_static_pad_template(pClass, &g_sinkTemplate);
    gst_element_class_add_static_pad_template(pClass, &g_srcTemplate);
}

// Its device does not open.
struct NoDeviceDec {
    GstElement parent;
};
struct NoDeviceDecClass {
    GstElementClass parent;
};
G_DEFINE_TYPE(NoDeviceDec, no_device_dec, GST_TYPE_ELEMENT)

GstStateChangeReturn NoDeviceChangeState(GstElement* pElement, GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_NULL_TO_READY)
        return GST_STATE_CHANGE_FAILURE;
    return GST_ELEMENT_CLASS(no_device_dec_parent_class)->change_state(pElement, transition);
}

void no_device_dec_class_init(NoDeviceDecClass* pClass)
{
    SetHardwareMetadata(GST_ELEMENT_CLASS(pClass), "no device");
    GST_ELEMENT_CLASS(pClass)->change_state = NoDeviceChangeState;
}
void no_device_dec_init(NoDeviceDec*) {}

// It opens, then its driver fails on the stream.
struct FaultDec {
    GstElement parent;
};
struct FaultDecClass {
    GstElementClass parent;
};
G_DEFINE_TYPE(FaultDec, fault_dec, GST_TYPE_ELEMENT)

GstFlowReturn FaultChain(GstPad*, GstObject* pParent, GstBuffer* pBuffer)
{
    ++g_nFaultBuffers;
    gst_buffer_unref(pBuffer);
    GST_ELEMENT_ERROR(pParent, STREAM, DECODE, ("the driver failed"), ("decoding on the chip failed"));
    return GST_FLOW_ERROR;
}

void fault_dec_class_init(FaultDecClass* pClass)
{
    SetHardwareMetadata(GST_ELEMENT_CLASS(pClass), "fault");
}
void fault_dec_init(FaultDec* pSelf)
{
    GstPad* pSink = gst_pad_new_from_static_template(&g_sinkTemplate, "sink");
    gst_pad_set_chain_function(pSink, FaultChain);
    gst_element_add_pad(GST_ELEMENT(pSelf), pSink);
    gst_element_add_pad(GST_ELEMENT(pSelf), gst_pad_new_from_static_template(&g_srcTemplate, "src"));
}

// It works.
struct GoodDec {
    GstBin parent;
};
struct GoodDecClass {
    GstBinClass parent;
};
G_DEFINE_TYPE(GoodDec, good_dec, GST_TYPE_BIN)

void good_dec_class_init(GoodDecClass* pClass)
{
    SetHardwareMetadata(GST_ELEMENT_CLASS(pClass), "good");
}
void good_dec_init(GoodDec* pSelf)
{
    GstElement* pDecoder = gst_element_factory_make("jpegdec", nullptr);
    gst_bin_add(GST_BIN(pSelf), pDecoder);
    for (const char* pszPad : {"sink", "src"}) {
        GstPad* pTarget = gst_element_get_static_pad(pDecoder, pszPad);
        GstPadTemplate* pTemplate =
            gst_static_pad_template_get(std::string(pszPad) == "sink" ? &g_sinkTemplate : &g_srcTemplate);
        gst_element_add_pad(GST_ELEMENT(pSelf), gst_ghost_pad_new_from_template(pszPad, pTarget, pTemplate));
        gst_object_unref(pTemplate);
        gst_object_unref(pTarget);
    }
}

GType g_typeToRegister = 0;

gboolean RegisterDecoder(GstPlugin* pPlugin)
{
    return gst_element_register(pPlugin, "kmtesthwdec", kTestRank, g_typeToRegister);
}

void RegisterHardwareDecoder(GType type)
{
    gst_init(nullptr, nullptr);
    g_typeToRegister = type;
    ASSERT_TRUE(gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "kmtesthw",
                                           "decoders that say they are hardware", RegisterDecoder, "1.0", "LGPL",
                                           "folivar-tests", "folivar", "file:///"));
}

guint TestDecoderRank()
{
    GstPluginFeature* pFeature = gst_registry_lookup_feature(gst_registry_get(), "kmtesthwdec");
    if (!pFeature)
        return 0;
    const guint nRank = gst_plugin_feature_get_rank(pFeature);
    gst_object_unref(pFeature);
    return nRank;
}

// ---- The host ------------------------------------------------------------

class VideoPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kmtest::MakeMjpegAvi(m_media / "red.avi", 30, 10, "red"));
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr) << "needs an X display";
        m_top = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 480, 360, 0, 0, 0x404040);
        m_host = XCreateSimpleWindow(m_pDisplay, m_top, 20, 20, 320, 240, 0, 0, 0x000000);
        XMapWindow(m_pDisplay, m_top);
        XMapWindow(m_pDisplay, m_host);
        XSync(m_pDisplay, False);
    }
    void TearDown() override
    {
        kmQuit();
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }

    // What kmAttach told the host.
    std::string Attach()
    {
        kmInitialize();
        kmAttach(m_host);
        XSync(m_pDisplay, False);
        Atom type = 0;
        int nFormat = 0;
        unsigned long nItems = 0, nAfter = 0;
        unsigned char* pData = nullptr;
        std::string value;
        if (XGetWindowProperty(m_pDisplay, m_host, XInternAtom(m_pDisplay, KM_VIDEO_PATH_ATOM, False), 0, 64, False,
                               XA_STRING, &type, &nFormat, &nItems, &nAfter, &pData)
                == Success
            && pData && nFormat == 8)
            value.assign(reinterpret_cast<const char*>(pData), nItems);
        if (pData)
            XFree(pData);
        return value;
    }

    bool HostCentreIsRed() const
    {
        XImage* pImage = XGetImage(m_pDisplay, m_host, 160, 120, 1, 1, AllPlanes, ZPixmap);
        if (!pImage)
            return false;
        const unsigned long pixel = XGetPixel(pImage, 0, 0);
        XDestroyImage(pImage);
        const unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
        return r > 180 && g < 80 && b < 80;
    }

    // Loads and plays the red clip: it must load, and red must reach the
    // middle of the host window (the picture is scaled to fill it).
    void ExpectRedClipPlays()
    {
        kmLoad(kmtest::Wide(m_media / "red.avi").c_str());
        ASSERT_EQ(kmGetTotalTime(), 3);
        kmPlay();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!HostCentreIsRed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(HostCentreIsRed()) << "the frame never showed in the host window";
        EXPECT_EQ(kmGetPlayState(), KMPS_PLAYING);
    }

    kmtest::MediaFolder m_media;
    Display* m_pDisplay = nullptr;
    Window m_top = 0, m_host = 0;
};

}  // namespace

// Xvfb has MIT-SHM and no XVideo adaptor; nothing here decodes in hardware.
TEST_F(VideoPath, SoftwareWhereThereIsNoHardware)
{
    EXPECT_EQ(Attach(), "software+xshm");
    ExpectRedClipPlays();
}

TEST_F(VideoPath, HardwareDecoderWhoseDeviceDoesNotOpenIsNeverUsed)
{
    RegisterHardwareDecoder(no_device_dec_get_type());
    EXPECT_EQ(Attach(), "software+xshm");
    EXPECT_EQ(TestDecoderRank(), static_cast<guint>(GST_RANK_NONE)) << "taken out of GStreamer's choice";
    ExpectRedClipPlays();
}

TEST_F(VideoPath, HardwareThatFailsOnAFileGivesWayToSoftware)
{
    RegisterHardwareDecoder(fault_dec_get_type());
    // Decoding in hardware; no XVideo under Xvfb, so OpenGL shows it.
    EXPECT_EQ(Attach(), "kmtesthw+opengl");
    ExpectRedClipPlays();
    EXPECT_GT(g_nFaultBuffers.load(), 0) << "the hardware decoder was tried first";
}

TEST_F(VideoPath, SoftwareWhenTheEnvironmentSaysSo)
{
    RegisterHardwareDecoder(fault_dec_get_type());
    setenv("KINEMO_VIDEO_PATH", "software", 1);
    EXPECT_EQ(Attach(), "software+xshm");
    ExpectRedClipPlays();
    EXPECT_EQ(g_nFaultBuffers.load(), 0) << "no hardware decoder is tried";
}

TEST_F(VideoPath, HardwareDecodingShownThroughOpenGl)
{
    RegisterHardwareDecoder(good_dec_get_type());
    EXPECT_EQ(Attach(), "kmtesthw+opengl");
    ExpectRedClipPlays();
}
