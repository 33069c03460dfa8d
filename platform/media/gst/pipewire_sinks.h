#pragma once

// What GStreamer's PipeWire sink cannot tell: whether PipeWire has anywhere to play at all.

#include <chrono>
#include <optional>

namespace platform::media::gst {

// How many sinks PipeWire shows to this process (nodes of class Audio/Sink or Audio/Duplex, which
// WirePlumber may link an output stream to), asked afresh on a connection of its own: none when no
// PipeWire takes the connection (not running, or killed), nothing when one takes it but does not
// answer within `limit`. Lists the sinks without binding them, so a stream that plays meanwhile is
// not disturbed. Blocks; call it off the user-interface thread.
std::optional<int> CountPipeWireSinks(std::chrono::milliseconds limit);

} // namespace platform::media::gst
