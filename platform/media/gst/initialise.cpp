/*
 * Starts GStreamer under a once-flag, so concurrent first callers wait until its initialisation
 * has finished.
 */
#include "platform/media/gst/initialise.h"

#include <gst/gst.h>

#include <mutex>

namespace platform::media::gst {

void InitialiseGStreamer()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Host code may have initialised GStreamer already, outside this flag.
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

} // namespace platform::media::gst
