#pragma once

// Readies GStreamer's path from a file to the audio output before the first play, so that the
// first press sounds as soon as any later one.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform::media::gst {

// Once `window` has been painted for the first time, and not before, so that start-up never waits
// for it, this does what a first play would otherwise do itself:
//   1. initialises GStreamer, which loads its plugin registry;
//   2. prerolls `samplePath` through the same decoding that a device uses, into a fake sink, which
//      loads the typefinder, demuxer, parser and decoder plugins;
//   3. opens the audio output that `audioSinkDescription` names (see GstMediaBackend) and closes
//      it again, which loads its plugin and the audio server's client library and connects once.
// Each step is its own turn of the event loop, and the decoding runs on GStreamer's streaming
// thread, so input is handled in between. Nothing is kept: no pipeline, no audio stream, no
// connection to the audio server and no timer, so an idle program stays as quiet as before.
// A step that fails (no such file, no audio output) is skipped without a word: the first play
// then meets the same failure and reports it as usual.
//
// Threading: make, use and destroy on the user-interface thread, under a running Qt event loop.
class MediaWarmUp {
public:
    MediaWarmUp(QObject* window, QString samplePath, QString audioSinkDescription);
    // Stops a preroll still under way and joins its thread.
    ~MediaWarmUp();
    MediaWarmUp(const MediaWarmUp&) = delete;
    MediaWarmUp& operator=(const MediaWarmUp&) = delete;

    // Whether all three steps have been taken (each successfully or not).
    bool Finished() const;
    // Called once, on this thread, when the last step is done.
    void SetFinishedHandler(std::function<void()> handler);

private:
    struct Steps;
    std::unique_ptr<Steps> m_steps;
};

} // namespace platform::media::gst
