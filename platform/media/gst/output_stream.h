#pragma once

#include <gst/gst.h>

#include <QString>

namespace platform::media::gst {

// Whether autoaudiosink stood in a fake sink for the real one: it does so when no output can be
// opened, and says so only in a warning, while the sound would go nowhere.
bool FellBackToFakeSink(GstElement* audioSink);

// Gives the output stream of a playbin not yet prerolled the title that the desktop's sound
// settings show; an empty title leaves the sink's own name.
void NameTheStream(GstElement* playbin, const QString& title);

} // namespace platform::media::gst
