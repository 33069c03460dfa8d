#pragma once

#include "platform/media/media_backend.h"

#include <QString>

namespace platform::media::gst {

// kNoError when `path` names a regular file that can be opened for reading; else the code that
// says what it is instead (missing, not a file, unreadable).
ErrorCode CheckRecordingFile(const QString& path);

} // namespace platform::media::gst
