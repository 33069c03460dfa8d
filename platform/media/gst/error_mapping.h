#pragma once

// What a GStreamer failure means to the player: its error code, and the text shown for a code.

#include "platform/media/media_backend.h"

#include <gst/gst.h>

#include <QString>

#include <map>
#include <optional>

namespace platform::media::gst {

// Decides what a GStreamer error means for the caller: first by who posted it (anything inside
// the device's audio sink is the output's fault, whatever its domain), then by its domain and code.
ErrorCode CodeForError(const GError& error, GstObject* source, GstElement* audioSink);

// A fixed text for each of the back end's codes, for a code that no failure has described yet.
std::optional<QString> FixedErrorText(ErrorCode error);

// The text for a code is GStreamer's own message from the most recent failure with that code, so
// the error box says what went wrong with this file rather than a generic sentence.
class ErrorTexts {
public:
    void Record(ErrorCode error, const QString& text) { m_recorded[error] = text; }
    std::optional<QString> Find(ErrorCode error) const;

private:
    std::map<ErrorCode, QString> m_recorded;
};

} // namespace platform::media::gst
