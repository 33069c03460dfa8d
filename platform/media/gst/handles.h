#pragma once

// Owning handles for the GLib and GStreamer references that the media layer holds. Each releases
// its reference exactly once, so an early return on a failure path leaks nothing.

#include <gst/gst.h>

#include <memory>

namespace platform::media::gst {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct StringFree {
    void operator()(gchar* text) const { g_free(text); }
};

template <typename T> using ObjectHandle = std::unique_ptr<T, ObjectUnref>;
using ElementHandle = ObjectHandle<GstElement>;
using BusHandle = ObjectHandle<GstBus>;
using MessageHandle = std::unique_ptr<GstMessage, MessageUnref>;
using ErrorHandle = std::unique_ptr<GError, ErrorFree>;
using StringHandle = std::unique_ptr<gchar, StringFree>;

// Takes ownership of a reference that may be floating (a freshly made element or bin) by sinking
// it, so the handle always holds a full reference of its own.
template <typename T> ObjectHandle<T> RefSink(T* object)
{
    if (object)
        gst_object_ref_sink(object);
    return ObjectHandle<T>(object);
}

} // namespace platform::media::gst
