// Readying GStreamer after the window's first paint: it waits for that paint, reads the plugin
// registry, and then loads the plugins that a press needs, without holding the window.

#include "platform/media/gst/warm_up.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace {

using platform::media::gst::MediaWarmUp;

template <class F> bool SpinUntil(F&& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void SpinFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool PluginLoaded(const char* name)
{
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), name);
    if (!plugin)
        return false;
    const bool loaded = gst_plugin_is_loaded(plugin);
    gst_object_unref(plugin);
    return loaded;
}

void Paint(QObject* target)
{
    QEvent paint(QEvent::Paint);
    QCoreApplication::sendEvent(target, &paint);
}

TEST(MediaWarmUp, waitsForThePaint_thenInitialisesGStreamerOnce_andLoadsWhatAPressNeeds)
{
    // Each test runs in its own process under CTest; run together, an earlier one started it.
    const bool startedBefore = gst_is_initialized();
    QObject window;
    QObject page(&window);
    QObject elsewhere;
    MediaWarmUp warmUp(&window);
    int finishedCalls = 0;
    warmUp.SetFinishedHandler([&] { ++finishedCalls; });

    // Events and paints elsewhere do not start it.
    Paint(&elsewhere);
    SpinFor(300);
    EXPECT_FALSE(warmUp.Finished());
    EXPECT_EQ(finishedCalls, 0);
    EXPECT_EQ(gst_is_initialized(), startedBefore);

    // A paint of any part of the window does, a turn of the loop later.
    Paint(&page);
    EXPECT_FALSE(warmUp.Finished());
    ASSERT_TRUE(SpinUntil([&] { return warmUp.Finished(); }, 10000));
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_TRUE(gst_is_initialized());
    // The plugins of a press are loaded, the output's too, so the first press costs no more than
    // a later one; nothing else is.
    const char* const pressPlugins[] = {"playback",     "coreelements", "typefindfunctions", "id3demux",
                                        "audioparsers", "mpg123",       "audioconvert",      "autodetect"};
    for (const char* name : pressPlugins)
        EXPECT_TRUE(SpinUntil([&] { return PluginLoaded(name); }, 10000)) << name;
    EXPECT_TRUE(SpinUntil([] { return PluginLoaded("pulseaudio"); }, 10000));
    EXPECT_FALSE(PluginLoaded("videotestsrc"));

    // A later paint does not start it again.
    Paint(&page);
    SpinFor(200);
    EXPECT_EQ(finishedCalls, 1);
}

TEST(MediaWarmUp, goneBeforeThePaint_leavesGStreamerAlone)
{
    // CTest runs each test in a process of its own; in one that had started GStreamer already,
    // this test could not fail.
    ASSERT_FALSE(gst_is_initialized());
    QObject window;
    {
        MediaWarmUp warmUp(&window);
    }
    Paint(&window);
    SpinFor(200);
    EXPECT_FALSE(gst_is_initialized());
}

} // namespace
