/*
 * Pairs ThreadSanitizer's release and acquire on one address, that of the message or the shared
 * data, so that writes before the release count as ordered before reads after the acquire.
 */
#include "platform/media/gst/bus_handover.h"

#include "platform/core/sanitizer_build.h"

#ifdef TULV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::media::gst {

#ifdef TULV_THREAD_SANITIZER

namespace {

// Runs in the posting thread before the message is queued; GST_BUS_PASS then lets it reach the
// queue.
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

void HandedOver(const void* data)
{
    __tsan_release(const_cast<void*>(data));
}

void TakenOver(const void* data)
{
    __tsan_acquire(const_cast<void*>(data));
}

#else

void MarkHandOvers(GstBus*) { }

GstMessage* Received(GstMessage* message)
{
    return message;
}

void HandedOver(const void*) { }

void TakenOver(const void*) { }

#endif

} // namespace platform::media::gst
