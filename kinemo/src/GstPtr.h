#pragma once

#include <gst/gst.h>

#include <memory>

// Owning holders for GStreamer and GLib references: each lets go with the
// call its kind needs, so an early return or an exception never leaks one.
namespace kinemo {

struct GstObjectUnref {
    void operator()(gpointer p) const { gst_object_unref(p); }
};
struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct GstMessageUnref {
    void operator()(GstMessage* p) const { gst_message_unref(p); }
};
struct GstCapsUnref {
    void operator()(GstCaps* p) const { gst_caps_unref(p); }
};
struct GstTagListUnref {
    void operator()(GstTagList* p) const { gst_tag_list_unref(p); }
};
struct GErrorFree {
    void operator()(GError* p) const { g_error_free(p); }
};
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

// Elements, bins, buses and pads (GstObject).
template <typename T>
using GstPtr = std::unique_ptr<T, GstObjectUnref>;
// Other GObjects (the discoverer and what it finds).
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstMessageUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstCapsUnref>;
using GstTagListPtr = std::unique_ptr<GstTagList, GstTagListUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Takes a floating reference (a new element) as an owned one.
template <typename T>
GstPtr<T> AdoptFloating(T* p)
{
    return GstPtr<T>(p ? static_cast<T*>(gst_object_ref_sink(p)) : nullptr);
}

}  // namespace kinemo
