#pragma once

// Whether this build runs under ThreadSanitizer, which the program's time limits and the media
// back end's hand-over marks take into account. Such a build is for the tests only.

#if defined(__SANITIZE_THREAD__)
#define TULV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TULV_THREAD_SANITIZER 1
#endif
#endif

namespace platform {

// How many times longer the time limits that a press must meet are in this build. Under
// ThreadSanitizer every lock and memory access goes through the tool and a first press takes
// longer than a second, so the limits are stretched there: its tests check the threads, and the
// build for users keeps the limits as they are.
#ifdef TULV_THREAD_SANITIZER
inline constexpr int kTimeLimitStretch = 5;
#else
inline constexpr int kTimeLimitStretch = 1;
#endif

} // namespace platform
