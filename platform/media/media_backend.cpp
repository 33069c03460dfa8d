/*
 * Holds the process-wide back end pointer, returned by reference so callers can replace it.
 */
#include "platform/media/media_backend.h"

namespace platform::media {

MediaBackend*& DefaultMediaBackend()
{
    static MediaBackend* backend = nullptr;
    return backend;
}

} // namespace platform::media
