// Readying the media path after the window's first paint: it waits for that paint, loads what a
// first play needs, and keeps nothing open afterwards.

#include "platform/media/gst/warm_up.h"

#include "resources/embedded.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

namespace {

using platform::media::gst::MediaWarmUp;

// A recording of the program's own, written out as the store writes it.
QString WriteSample(const QTemporaryDir& folder)
{
    const auto bytes = resources::EmbeddedResources().Find(u"OGGFILE", u"BJOKE_1");
    if (!bytes)
        return {};
    const QString path = folder.filePath(QStringLiteral("joke_1.mp3"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(reinterpret_cast<const char*>(bytes->data()), qint64(bytes->size()));
    return path;
}

// Whether this process holds `path` open.
bool HeldOpen(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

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

TEST(MediaWarmUp, waitsForThePaint_thenLoadsThePlaybackPath_andKeepsNothingOpen)
{
    QTemporaryDir folder;
    const QString sample = WriteSample(folder);
    ASSERT_FALSE(sample.isEmpty());
    QObject window;
    QObject page(&window);
    QObject elsewhere;
    MediaWarmUp warmUp(&window, sample, QStringLiteral("fakesink"));
    int finishedCalls = 0;
    warmUp.SetFinishedHandler([&] { ++finishedCalls; });

    // Events and paints elsewhere do not start it.
    Paint(&elsewhere);
    SpinFor(300);
    EXPECT_FALSE(warmUp.Finished());
    EXPECT_EQ(finishedCalls, 0);

    // A paint of any part of the window does.
    Paint(&page);
    ASSERT_TRUE(SpinUntil([&] { return warmUp.Finished(); }, 10000));
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_TRUE(gst_is_initialized());
    EXPECT_TRUE(PluginLoaded("playback"));
    EXPECT_TRUE(PluginLoaded("typefindfunctions"));
    EXPECT_FALSE(HeldOpen(sample));

    // A later paint does not start it again.
    Paint(&page);
    SpinFor(200);
    EXPECT_EQ(finishedCalls, 1);
}

TEST(MediaWarmUp, missingSampleAndUnknownOutput_stillFinish)
{
    QObject window;
    MediaWarmUp warmUp(&window, QStringLiteral("/nonexistent/joke_1.mp3"), QStringLiteral("no-such-audio-sink"));
    Paint(&window);
    EXPECT_TRUE(SpinUntil([&] { return warmUp.Finished(); }, 10000));
}

TEST(MediaWarmUp, destroyedWhileItPrerolls_stopsCleanly)
{
    QTemporaryDir folder;
    const QString sample = WriteSample(folder);
    ASSERT_FALSE(sample.isEmpty());
    QObject window;
    {
        MediaWarmUp warmUp(&window, sample, QStringLiteral("fakesink"));
        Paint(&window);
        // The first turns of the loop: GStreamer starts and the preroll begins.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    SpinFor(100);
    EXPECT_FALSE(HeldOpen(sample));
}

} // namespace
