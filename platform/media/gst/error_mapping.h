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

// The element that a "missing-plugin" message of GStreamer asks for, when it is one that the
// recordings need (an element by name, or the parser, decoder or tag reader of MP3); nothing for
// a decoder of anything else, which only says that the file is not an MP3 file.
std::optional<QString> MissingMp3Element(const GstStructure& missingPlugin);

// One sentence naming the missing element and, where known, the Debian package that holds it.
QString MissingPluginText(const QString& element);
// The text for a recording that is not there, naming it as it was asked for.
QString MissingFileText(const QString& path);

// One plain sentence for each of the back end's codes, in the user's words.
std::optional<QString> FixedErrorText(ErrorCode error);

// The texts are the fixed ones, except for a missing plugin, whose text names the plugin of the
// most recent failure.
class ErrorTexts {
public:
    void Record(ErrorCode error, const QString& text) { m_recorded[error] = text; }
    std::optional<QString> Find(ErrorCode error) const;

private:
    std::map<ErrorCode, QString> m_recorded;
};

} // namespace platform::media::gst
