#pragma once

#include <gst/gst.h>

#include <QString>

namespace platform::media::gst {

// Whether autoaudiosink stood in a fake sink for the real one: it does so when no output can be
// opened, and says so only in a warning, while the sound would go nowhere.
bool FellBackToFakeSink(GstElement* audioSink);

// Whether the audio sink accepts no format at all: so does a sound server that runs with no
// device to play on, and the file then looks as if nothing could decode it. May wait for the
// sound server; call it off the user-interface thread.
bool AcceptsNoFormat(GstElement* audioSink);

// Whether the sound server has no real sink for the audio sink's stream, so that the sound would
// be heard by no one: a PulseAudio server, or PipeWire's PulseAudio layer, that put the stream on
// the null sink it loads when no other is left ("Dummy Output"), or PipeWire, played through its
// own sink, with no sink at all. Asks the sound server, so it may wait for it; call it off the
// user-interface thread, on a sink that has prerolled.
bool PlaysToNoSink(GstElement* audioSink);

// Puts the first rendered buffer of a pipewiresink a little after the stream starts. pipewiresink
// 0.3 readies its buffer pool at that render, with the pool's lock held, and then takes its
// PipeWire thread's lock; that thread, handling what PipeWire sends as the stream starts (the
// format, the buffers), takes the two in the other order. When the render comes a few
// milliseconds late, the two meet and deadlock, and every later pipewiresink of the process, which
// shares that thread, hangs with them. Rendered a little later still, the render finds that thread
// idle. The sound starts that much later. Does nothing for other sinks.
void SettleBeforeFirstRender(GstElement* audioSink);

// Gives the output stream of a playbin not yet prerolled the title that the desktop's sound
// settings show; an empty title leaves the sink's own name.
void NameTheStream(GstElement* playbin, const QString& title);
// The same for a sink that is given to a playbin after its preroll has begun: pipewiresink creates
// its stream as soon as it is readied, before the playbin would name it.
void NameTheSinkStream(GstElement* sink, const QString& title);

} // namespace platform::media::gst
