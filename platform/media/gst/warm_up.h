#pragma once

// Readies GStreamer before the first play, so that the first press does not pay for starting it.

#include <QObject>

#include <functional>
#include <memory>

namespace platform::media::gst {

// Once `window` has been painted for the first time, and not before, so that start-up never waits
// for it, this initialises GStreamer a turn of the event loop later, which loads its plugin
// registry (or builds it, after plugins were installed or removed): the largest single cost of a
// first play. Then, on a thread of its own, it makes and drops one of each element that a press
// makes, which loads their plugins: without that, the first press paid some 40 ms more than any
// later one for loading them. They stay loaded for the session, about 1 MB of the program's own
// memory and 6 MB of shared library pages; nothing is opened, no sound server is reached and no
// timer is left, so an idle program stays as quiet as before.
//
// Threading: make, use and destroy on the user-interface thread, under a running Qt event loop.
// Destruction waits for the loading thread, which takes a few tens of milliseconds at most.
class MediaWarmUp {
public:
    explicit MediaWarmUp(QObject* window);
    ~MediaWarmUp();
    MediaWarmUp(const MediaWarmUp&) = delete;
    MediaWarmUp& operator=(const MediaWarmUp&) = delete;

    // Whether GStreamer has been initialised (the plugins may still be loading).
    bool Finished() const;
    // Called once, on this thread, when it is.
    void SetFinishedHandler(std::function<void()> handler);

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace platform::media::gst
