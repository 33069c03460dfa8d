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

// The same marks for data that the program shares with a callback on GStreamer's streaming
// threads (a pad probe's user data): GStreamer passes it over behind its own locks, which the
// sanitizer cannot see. HandedOver by the thread that is done with the data for now (the one that
// installs the callback, the callback when it returns), TakenOver by the one that takes it up
// (the callback when it starts, the destroy notify).
void HandedOver(const void* data);
void TakenOver(const void* data);

} // namespace platform::media::gst
