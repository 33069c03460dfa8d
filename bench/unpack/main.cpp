// Times the start-up unpacking of the embedded recordings into a fresh data folder and into one
// that already holds them, beside a plain open/write/close of the same bytes into as many files.
//
// Usage: bench_unpack [repetitions] [scratch folder]   (defaults: 15, a temporary folder)

#include "bench/common/stats.h"
#include "catalogue/catalogue.h"
#include "platform/core/exceptions.h"
#include "platform/core/scoped_override.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "store/recording_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::Milliseconds;
using bench::Stats;
using bench::Summary;

struct Recording {
    const catalogue::JokeEntry* joke;
    platform::ResourceBytes bytes;
};

QString Ascii(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::vector<Recording> EmbeddedRecordings(const platform::ResourceTable& module)
{
    std::vector<Recording> found;
    for (const catalogue::JokeCategory* category : catalogue::CategoriesInUnpackOrder())
        for (const catalogue::JokeEntry& joke : catalogue::JokesOf(*category))
            if (auto bytes = module.Find(Ascii(catalogue::kRecordingResourceType), Ascii(joke.ResourceName())))
                found.push_back({&joke, *bytes});
    return found;
}

// The store's own unpacking; with recordings missing from the build it writes those that are
// there, through the same per-file routine, since the full unpacking would stop at the first gap.
void StoreUnpack(const std::vector<Recording>& recordings)
{
    if (recordings.size() == std::size_t(catalogue::kJokeCount)) {
        store::UnpackRecordings();
        return;
    }
    const QString f = store::GetSpecialFolder(platform::UserFolder::LocalAppData);
    QDir().mkpath(f + "/Temp/Virariza_Tulv");
    for (const Recording& r : recordings) {
        const QString folder = store::GetSpecialFolder(platform::UserFolder::LocalAppData) + "/Temp/Virariza_Tulv/"
            + Ascii(r.joke->category->folder);
        ::mkdir(QFile::encodeName(folder).constData(), 0777);
        store::SaveResourceToFile(Ascii(catalogue::kRecordingResourceType), Ascii(r.joke->ResourceName()),
                                  folder + "/" + Ascii(r.joke->FileName()));
    }
}

// The baseline: the same folders and bytes, each file truncated in place and written once.
void PlainCopy(const std::vector<Recording>& recordings, const QString& f)
{
    const QByteArray root = QFile::encodeName(f + "/Temp/Virariza_Tulv");
    ::mkdir(QFile::encodeName(f + "/Temp").constData(), 0777);
    ::mkdir(root.constData(), 0777);
    for (const Recording& r : recordings) {
        const std::string folder = root.toStdString() + "/" + std::string(r.joke->category->folder);
        ::mkdir(folder.c_str(), 0777);
        const std::string path = folder + "/" + r.joke->FileName();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || (r.bytes.size() > 0 && ::write(fd, r.bytes.data(), r.bytes.size()) != ssize_t(r.bytes.size()))) {
            std::fprintf(stderr, "plain copy failed: %s\n", path.c_str());
            std::exit(1);
        }
        ::close(fd);
    }
}

// Runs action once per repetition in the folder that prepare() returns, timing only the action.
std::vector<double> Time(int repetitions, const std::function<QString(int)>& prepare,
                         const std::function<void(const QString&)>& action)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const QString f = prepare(i);
        // Dirty pages of earlier repetitions would otherwise be flushed inside this one's time.
        ::sync();
        const Clock::time_point start = Clock::now();
        action(f);
        times.push_back(Milliseconds(Clock::now() - start));
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir scratch(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench_unpack-XXXXXX" : QString());
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }

    const platform::ResourceTable& module = resources::EmbeddedResources();
    const platform::ScopedOverride instance(platform::ProgramResources(), &module);
    const std::vector<Recording> recordings = EmbeddedRecordings(module);
    std::size_t total = 0;
    for (const Recording& r : recordings)
        total += r.bytes.size();
    std::printf("recordings: %zu of %d embedded, %zu bytes\n", recordings.size(), catalogue::kJokeCount, total);
    if (recordings.size() < std::size_t(catalogue::kJokeCount))
        std::printf("NOTE: only %zu of %d recordings are embedded; figures cover those only\n", recordings.size(),
                    catalogue::kJokeCount);
    if (recordings.empty())
        return 0;
    std::printf("scratch folder: %s, repetitions: %d, times in ms\n\n", qPrintable(scratch.path()), repetitions);

    auto unpackInto = [&](const QString& f) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(f));
        try {
            StoreUnpack(recordings);
        } catch (const platform::Exception& e) {
            std::fprintf(stderr, "unpacking failed: %s\n", qPrintable(e.Message()));
            std::exit(1);
        }
    };
    auto freshFolder = [&](const QString& kind) {
        // One folder, emptied before every repetition, so earlier runs cost no disk space.
        return [&scratch, kind](int) {
            const QString f = scratch.path() + "/" + kind;
            QDir(f).removeRecursively();
            QDir().mkpath(f);
            return f;
        };
    };
    auto sameFolder = [&](const QString& f) { return [f](int) { return f; }; };

    // Pages the embedded bytes in and warms the folder caches before anything is timed.
    unpackInto(scratch.path() + "/warm");
    QDir().mkpath(scratch.path() + "/warm-plain");
    PlainCopy(recordings, scratch.path() + "/warm-plain");

    const Stats storeFresh = Summary(Time(repetitions, freshFolder("store-fresh"), unpackInto));
    const Stats plainFresh = Summary(
        Time(repetitions, freshFolder("plain-fresh"), [&](const QString& f) { PlainCopy(recordings, f); }));
    const Stats storeExisting = Summary(Time(repetitions, sameFolder(scratch.path() + "/warm"), unpackInto));
    const Stats plainExisting = Summary(Time(repetitions, sameFolder(scratch.path() + "/warm-plain"),
                                             [&](const QString& f) { PlainCopy(recordings, f); }));

    std::printf("%-16s %24s %24s %8s\n", "", "unpack median (min-max)", "plain median (min-max)", "ratio");
    auto row = [](const char* name, const Stats& store, const Stats& plain) {
        std::printf("%-16s %8.2f (%6.2f-%7.2f) %8.2f (%6.2f-%7.2f) %8.2f\n", name, store.median, store.min, store.max,
                    plain.median, plain.min, plain.max, store.median / plain.median);
    };
    row("fresh folder", storeFresh, plainFresh);
    row("existing folder", storeExisting, plainExisting);
    std::printf("\nunpacking throughput (median): %.0f MB/s fresh, %.0f MB/s existing\n",
                double(total) / 1e3 / storeFresh.median, double(total) / 1e3 / storeExisting.median);
    return 0;
}
