#pragma once

// Readies GStreamer before the first play, so that the first press does not pay for starting it.

#include <QObject>

#include <functional>
#include <memory>

namespace platform::media::gst {

// Once `window` has been painted for the first time, and not before, so that start-up never waits
// for it, this initialises GStreamer a turn of the event loop later, which loads its plugin
// registry (or builds it, after plugins were installed or removed): the largest single cost of a
// first play. It stops there on purpose. Loading the decoders by prerolling a recording, and the
// audio output by opening it, would take another 10 to 20 ms off the first press but keep about
// 8 MB more resident for the whole session, and a first press without them still sounds within
// a few tens of milliseconds of any later one (tools/bench.sh shows both figures). Nothing is
// opened and no timer is left, so an idle program stays as quiet as before.
//
// Threading: make, use and destroy on the user-interface thread, under a running Qt event loop.
class MediaWarmUp {
public:
    explicit MediaWarmUp(QObject* window);
    ~MediaWarmUp();
    MediaWarmUp(const MediaWarmUp&) = delete;
    MediaWarmUp& operator=(const MediaWarmUp&) = delete;

    // Whether GStreamer has been readied.
    bool Finished() const;
    // Called once, on this thread, when it is.
    void SetFinishedHandler(std::function<void()> handler);

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace platform::media::gst
