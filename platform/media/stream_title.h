#pragma once

#include <QString>

namespace platform::media {

// The title that the desktop's sound settings show for the stream of the next device a back end
// opens (media.title and media.name of a PulseAudio or PipeWire stream). A back end reads it while
// it opens a device, since the stream takes its properties when it is created. The program sets
// it around each play press through ScopedOverride; empty leaves the back end's own stream name.
inline QString& StreamTitle()
{
    static QString title;
    return title;
}

} // namespace platform::media
