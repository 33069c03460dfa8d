// Presses on PipeWire alone, through the GStreamer back end as the player uses it (close the last
// device, open the next joke, play), a few tens to a couple of hundred milliseconds apart, first on
// an idle machine and then with every core kept busy. Prints how long the presses held the caller
// and whether one gave up ("The audio output does not respond."): pipewiresink 0.3 deadlocks when
// its first render meets its own PipeWire thread (see platform/media/gst/output_stream.h), and a
// busy machine makes that meeting likely. A press that gives up ends the pass, since with that
// thread stuck every later press would give up too.
//
// Needs PipeWire with a session manager and a sink (tools/bench.sh starts them, with a null sink).
//
// Usage: bench_pipewire_presses RECORDINGS_FOLDER [presses per pass]   (default: 300)

#include "bench/common/stats.h"
#include "platform/media/gst/gst_media_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace {

using bench::Clock;
using bench::Milliseconds;
using bench::Summary;
using platform::media::DeviceId;
using platform::media::ErrorCode;

struct Pass {
    std::vector<double> pressMs;
    std::optional<int> gaveUpAt; // the press that gave up, counted from 1
    int otherFailures = 0;
};

// Presses until `presses` are done or one gives up, under a running event loop (the back end's
// time limit is renewed by it).
Pass RunPass(const QStringList& files, int presses)
{
    platform::media::GstMediaBackend backend(QStringLiteral("pipewiresink"));
    Pass pass;
    DeviceId device = 0;
    QEventLoop loop;
    QTimer next;
    next.setSingleShot(true);
    QObject::connect(&next, &QTimer::timeout, [&] {
        const QString& file = files[static_cast<qsizetype>(pass.pressMs.size()) % files.size()];
        const auto start = Clock::now();
        if (device != 0)
            backend.Close(device);
        device = 0;
        ErrorCode error = backend.Open(file, {.streamTitle = QStringLiteral("bench")}, device);
        if (error == platform::media::kNoError)
            error = backend.Play(device, nullptr);
        pass.pressMs.push_back(Milliseconds(Clock::now() - start));
        if (error != platform::media::kNoError) {
            device = 0;
            if (error == platform::media::kNotResponding) {
                pass.gaveUpAt = static_cast<int>(pass.pressMs.size());
                loop.quit();
                return;
            }
            ++pass.otherFailures;
        }
        if (static_cast<int>(pass.pressMs.size()) >= presses) {
            loop.quit();
            return;
        }
        next.start(20 + static_cast<int>(QRandomGenerator::global()->bounded(180)));
    });
    next.start(200);
    loop.exec();
    if (device != 0)
        backend.Close(device);
    return pass;
}

void Print(const char* what, const Pass& pass)
{
    const auto stats = Summary(pass.pressMs);
    std::printf("%-34s %4zu presses, each held the caller %.1f ms (median), %.1f ms at most; ", what,
                pass.pressMs.size(), stats.median, stats.max);
    if (pass.gaveUpAt)
        std::printf("press %d gave up (the output does not respond)", *pass.gaveUpAt);
    else
        std::printf("none gave up");
    if (pass.otherFailures > 0)
        std::printf(", %d failed otherwise", pass.otherFailures);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_pipewire_presses RECORDINGS_FOLDER [presses per pass]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name))
        files << folder.filePath(name);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no recordings in %s\n", argv[1]);
        return 2;
    }
    const int presses = argc > 2 ? std::atoi(argv[2]) : 300;

    Print("idle machine:", RunPass(files, presses));

    // Every core spinning, as a build or a browser would keep them, at the same priority.
    std::atomic<bool> busy{true};
    std::vector<std::thread> spinners;
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
        spinners.emplace_back([&busy] {
            volatile unsigned long spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    const Pass loaded = RunPass(files, presses);
    busy = false;
    for (std::thread& spinner : spinners)
        spinner.join();
    Print("every core busy:", loaded);
    return 0;
}
