#include "platform/media/gst/bus_handover.h"

#include "platform/core/sanitizer_build.h"

#ifdef TULV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::media::gst {

#ifdef TULV_THREAD_SANITIZER

namespace {

GstBusSyncReply MarkPosted(GstBus*, GstMessage* message, gpointer)
{
    __tsan_release(message);
    return GST_BUS_PASS;
}

} // namespace

void MarkHandOvers(GstBus* bus)
{
    gst_bus_set_sync_handler(bus, MarkPosted, nullptr, nullptr);
}

GstMessage* Received(GstMessage* message)
{
    if (message)
        __tsan_acquire(message);
    return message;
}

#else

void MarkHandOvers(GstBus*) { }

GstMessage* Received(GstMessage* message)
{
    return message;
}

#endif

} // namespace platform::media::gst
