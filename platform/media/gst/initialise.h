#pragma once

// GStreamer is started in one place, whoever needs it first: the warm-up after the first paint or
// the first open of a device.

namespace platform::media::gst {

// Initialises GStreamer once per process; later calls, from any thread, return at once. Reads the
// plugin registry (or builds it, after plugins were installed or removed).
void InitialiseGStreamer();

} // namespace platform::media::gst
