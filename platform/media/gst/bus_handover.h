#pragma once

// A GstBus hands each message from the thread that posts it to the thread that pops it through a
// lock-free queue and futex calls inside GStreamer, which ThreadSanitizer cannot see; without
// these marks every read of a popped message would be reported as a race. Outside a
// ThreadSanitizer build they do nothing.

#include <gst/gst.h>

namespace platform::media::gst {

// Marks every message posted on `bus` as handed over by the posting thread. Takes the bus's
// synchronous handler, which nothing else in the program uses.
void MarkHandOvers(GstBus* bus);

// Marks a popped message (or none) as received by the calling thread, and returns it.
GstMessage* Received(GstMessage* message);

} // namespace platform::media::gst
