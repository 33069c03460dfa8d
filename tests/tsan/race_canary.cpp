// A deliberate data race in this program's own code, built for the ThreadSanitizer pass alone: the
// pass must report it, or its suppressions hide races in our code too. The read happens where
// almost all of the player's window-thread code runs, inside the event loop (Qt's exec over GLib's
// main loop); the write happens on a thread of its own.

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Written on the writer thread and read in the event loop, with nothing ordering the two.
int g_unguarded = 0;
// Tells the loop that the write is done. Relaxed, so it orders nothing: the race stays a race to
// ThreadSanitizer, whichever thread runs first.
std::atomic<bool> g_written{false};

// Named, and kept out of line, so that the report can be recognised by them.
[[gnu::noinline]] void CanaryWritesOnAThread()
{
    g_unguarded = 1;
    g_written.store(true, std::memory_order_relaxed);
}

[[gnu::noinline]] int CanaryReadsInTheEventLoop()
{
    return g_unguarded;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::thread writer(CanaryWritesOnAThread);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &application, [&poll] {
        if (!g_written.load(std::memory_order_relaxed))
            return;
        poll.stop();
        std::printf("read %d without a report\n", CanaryReadsInTheEventLoop());
        QCoreApplication::quit();
    });
    poll.start(10);
    const int result = QApplication::exec();
    writer.join();
    return result;
}
