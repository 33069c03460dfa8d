// Times a play press from the press to the first sound reaching the output, beside the floor of a
// bare playbin that opens, prerolls and plays the same file in the same process, both heard
// through the same PulseAudio monitor (tools/bench.sh provides a server with a null sink "e2e").
//
// The press is a real click on Image28 ("Долг", row 5) of the main window on Qt's offscreen
// platform, going through hit-testing, the handler, the player control and the GStreamer device.
// "Sound reaching the output" is the first sample above about -54 dBFS that parec reads from the
// sink's monitor; its own delay and the recording's leading silence lie in both figures alike.
//
// The first press comes a second after the window is shown, as a user's first press would at the
// earliest, with GStreamer readied after the first paint as app/main.cpp does (see
// platform/media/gst/warm_up.h); --no-warm-up leaves that out, to show what it saves.
//
// Usage: bench_playback [presses] [monitor source] [--no-warm-up]   (defaults: 10, e2e.monitor)

#include "bench/common/stats.h"
#include "platform/application/application.h"
#include "platform/application/message_box.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/form.h"
#include "platform/forms/page_control.h"
#include "platform/media/gst/gst_media_backend.h"
#include "platform/media/gst/warm_up.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "store/recording_store.h"
#include "ui/form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::Milliseconds;
using bench::Stats;
using bench::Summary;
using namespace std::chrono_literals;

constexpr int kRate = 44100;
constexpr int kThreshold = 64; // of 32768: about -54 dBFS
const QPoint kImage28(340 + 5, 10 + 30 * 4 + 5);
const QPoint kStopRow5(370 + 10, 10 + 30 * 4 + 10);

// Reads the monitor through parec on a thread of its own and notes when loud samples arrive.
class Monitor {
public:
    explicit Monitor(const std::string& source)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            const std::string rate = "--rate=" + std::to_string(kRate);
            execlp("parec", "parec", "-d", source.c_str(), "--raw", "--format=s16le", rate.c_str(), "--channels=1",
                   "--latency-msec=5", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        m_fd = fds[0];
        m_reader = std::thread([this] { Read(); });
    }

    ~Monitor()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
    }

    bool Flowing() const { return m_samples.load() > 0; }
    Clock::time_point LastLoud() const { return Clock::time_point(Clock::duration(m_lastLoud.load())); }
    // The first loud sample heard at or after `since`, if any yet.
    std::optional<Clock::time_point> FirstLoudSince(Clock::time_point since) const
    {
        const Clock::time_point first(Clock::duration(m_firstLoudAfterArm.load()));
        return m_armedAt.load() == since.time_since_epoch().count() && first.time_since_epoch().count()
            ? std::optional(first)
            : std::nullopt;
    }
    void Arm(Clock::time_point since)
    {
        m_firstLoudAfterArm = 0;
        m_armedAt = since.time_since_epoch().count();
    }

private:
    void Read()
    {
        std::int16_t buffer[512];
        for (;;) {
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            const Clock::time_point now = Clock::now();
            const int count = int(got / 2);
            m_samples += count;
            for (int i = 0; i < count; ++i) {
                if (std::abs(int(buffer[i])) <= kThreshold)
                    continue;
                // The sample was heard before the chunk's end by the samples that follow it.
                const Clock::time_point at = now
                    - std::chrono::microseconds(std::int64_t(count - 1 - i) * 1000000 / kRate);
                m_lastLoud = at.time_since_epoch().count();
                const Clock::time_point armed(Clock::duration(m_armedAt.load()));
                if (m_armedAt.load() && at >= armed && m_firstLoudAfterArm.load() == 0)
                    m_firstLoudAfterArm = at.time_since_epoch().count();
            }
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::atomic<std::int64_t> m_samples{0};
    std::atomic<Clock::rep> m_lastLoud{0};
    std::atomic<Clock::rep> m_armedAt{0};
    std::atomic<Clock::rep> m_firstLoudAfterArm{0};
};

// Runs the event loop until `done` or the deadline; false on the deadline.
template <class F> bool SpinUntil(F&& done, Clock::duration timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(200us);
    }
    return true;
}

bool WaitForSilence(const Monitor& monitor)
{
    return SpinUntil([&] { return Clock::now() - monitor.LastLoud() > 300ms; }, 10s);
}

std::optional<double> Onset(const Monitor& monitor, Clock::time_point pressed)
{
    std::optional<Clock::time_point> heard;
    if (!SpinUntil([&] { return (heard = monitor.FirstLoudSince(pressed)).has_value(); }, 10s))
        return std::nullopt;
    return Milliseconds(*heard - pressed);
}

struct Press {
    double handler = 0; // until the click handler returned
    double sound = 0; // until the first sound at the monitor
};

std::optional<Press> PlayPress(Monitor& monitor, platform::TTabSheet* page)
{
    if (!WaitForSilence(monitor))
        return std::nullopt;
    const Clock::time_point pressed = Clock::now();
    monitor.Arm(pressed);
    QTest::mouseClick(page->Handle(), Qt::LeftButton, Qt::NoModifier, kImage28);
    Press press;
    press.handler = Milliseconds(Clock::now() - pressed);
    const std::optional<double> sound = Onset(monitor, pressed);
    QTest::mouseClick(page->Handle(), Qt::LeftButton, Qt::NoModifier, kStopRow5);
    if (!sound)
        return std::nullopt;
    press.sound = *sound;
    return press;
}

struct GstUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};

// The floor: a new playbin for the same file to the same output, prerolled in PAUSED and played.
std::optional<Press> BarePlaybin(Monitor& monitor, const QString& file)
{
    if (!WaitForSilence(monitor))
        return std::nullopt;
    const Clock::time_point pressed = Clock::now();
    monitor.Arm(pressed);

    std::unique_ptr<GstElement, GstUnref> playbin(gst_element_factory_make("playbin", nullptr));
    GstElement* sink = GST_ELEMENT(gst_parse_bin_from_description("autoaudiosink", TRUE, nullptr));
    gchar* uri = gst_filename_to_uri(QFile::encodeName(file).constData(), nullptr);
    g_object_set(playbin.get(), "uri", uri, "audio-sink", sink, nullptr);
    g_free(uri);
    gst_util_set_object_arg(G_OBJECT(playbin.get()), "flags", "audio");
    gst_element_set_state(playbin.get(), GST_STATE_PAUSED);
    if (gst_element_get_state(playbin.get(), nullptr, nullptr, 10 * GST_SECOND) != GST_STATE_CHANGE_SUCCESS) {
        gst_element_set_state(playbin.get(), GST_STATE_NULL);
        return std::nullopt;
    }
    gst_element_set_state(playbin.get(), GST_STATE_PLAYING);
    Press press;
    press.handler = Milliseconds(Clock::now() - pressed);
    const std::optional<double> sound = Onset(monitor, pressed);
    gst_element_set_state(playbin.get(), GST_STATE_NULL);
    if (!sound)
        return std::nullopt;
    press.sound = *sound;
    return press;
}

// How long the recording itself is silent at its start, by the same threshold.
std::optional<double> LeadIn(const QString& file)
{
    const std::string description = "filesrc location=\"" + file.toStdString()
        + "\" ! decodebin ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate="
        + std::to_string(kRate) + " ! appsink name=out sync=false";
    std::unique_ptr<GstElement, GstUnref> pipeline(gst_parse_launch(description.c_str(), nullptr));
    if (!pipeline)
        return std::nullopt;
    std::unique_ptr<GstElement, GstUnref> out(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    std::int64_t index = 0;
    std::optional<double> found;
    while (!found) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(out.get()), 5 * GST_SECOND);
        if (!sample)
            break;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
            for (std::size_t i = 0; i < map.size / 2 && !found; ++i, ++index) {
                if (std::abs(int(samples[i])) > kThreshold)
                    found = double(index) * 1000.0 / kRate;
            }
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return found;
}

void PrintRow(const char* name, const std::vector<Press>& presses)
{
    std::vector<double> handler, sound;
    for (const Press& p : presses) {
        handler.push_back(p.handler);
        sound.push_back(p.sound);
    }
    const Stats h = Summary(handler), s = Summary(sound);
    std::printf("%-22s %7.1f (%6.1f-%6.1f) %7.1f (%6.1f-%6.1f)\n", name, h.median, h.min, h.max, s.median, s.min,
                s.max);
}

} // namespace

int main(int argc, char** argv)
{
    bool warmUp = true;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-warm-up") == 0)
            warmUp = false;
        else
            positional.push_back(argv[i]);
    }
    const int presses = positional.size() > 0 ? std::max(2, std::atoi(positional[0])) : 10;
    const std::string source = positional.size() > 1 ? positional[1] : "e2e.monitor";

    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApplication(argc, argv);
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const platform::ScopedOverride instance(platform::ProgramResources(), &resources::EmbeddedResources());
    const platform::ScopedOverride boxes(platform::MessageBoxPresenterSeam(),
                                         [](const platform::MessageBoxRequest& request) {
                                             std::fprintf(stderr, "error box: %s\n", qPrintable(request.text));
                                             std::exit(1);
                                         });

    // Made after the Qt application, whose event loop its devices use, and gone after the form,
    // whose player closes its device on the way out.
    const QString audioSink = QStringLiteral("autoaudiosink");
    platform::media::GstMediaBackend backend(audioSink);
    const platform::ScopedOverride installedBackend(platform::media::DefaultMediaBackend(), &backend);

    Monitor monitor(source);
    if (!SpinUntil([&] { return monitor.Flowing(); }, 10s)) {
        std::fprintf(stderr, "parec delivers nothing from %s; is the PulseAudio server of tools/bench.sh running?\n",
                     source.c_str());
        return 1;
    }

    int exitCode = 0;
    {
        platform::TApplication application(QCoreApplication::applicationFilePath());
        application.Initialize();
        application.CreateForm(ui::Form1);
        std::unique_ptr<platform::media::gst::MediaWarmUp> mediaWarmUp;
        std::optional<double> warmUpDone;
        const Clock::time_point shown = Clock::now();
        if (warmUp) {
            mediaWarmUp = std::make_unique<platform::media::gst::MediaWarmUp>(ui::Form1->Handle());
            mediaWarmUp->SetFinishedHandler([&] { warmUpDone = Milliseconds(Clock::now() - shown); });
        }
        ui::Form1->Show();
        platform::TPageControl* pages = ui::Form1->PageControl1();
        platform::TTabSheet* dolg = pages->Pages(1);
        pages->SetActivePage(dolg);
        SpinUntil([&] { return Clock::now() - shown > 1s; }, 2s);
        const QString file = data.path() + "/Temp/Virariza_Tulv/Dolg/joke_5.mp3";

        // The program's first press comes first, a second after the window was shown.
        const std::optional<Press> coldPress = PlayPress(monitor, dolg);
        gst_init(nullptr, nullptr);
        const std::optional<Press> coldFloor = BarePlaybin(monitor, file);
        std::vector<Press> program, floor;
        for (int i = 0; i < presses && coldPress && coldFloor; ++i) {
            const std::optional<Press> p = PlayPress(monitor, dolg);
            const std::optional<Press> f = BarePlaybin(monitor, file);
            if (!p || !f)
                break;
            program.push_back(*p);
            floor.push_back(*f);
        }
        if (!coldPress || !coldFloor || program.size() != std::size_t(presses)) {
            std::fprintf(stderr, "no sound reached %s within 10 s of a press\n", source.c_str());
            exitCode = 1;
        } else {
            const std::optional<double> leadIn = LeadIn(file);
            std::printf("Dolg/joke_5.mp3 by Image28, %d presses after the first, times in ms from the press\n",
                        presses);
            std::printf("the recording's own leading silence: %.1f ms (in every figure below)\n", leadIn.value_or(-1));
            if (warmUp && warmUpDone)
                std::printf("GStreamer readied after the first paint: done %.1f ms after the window was shown\n\n",
                            *warmUpDone);
            else
                std::printf("GStreamer %s\n\n",
                            warmUp ? "NOT readied within the first second" : "not readied (--no-warm-up)");
            std::printf("%-22s %24s %24s\n", "", "call returned", "first sound at output");
            std::printf("%-22s %7.1f %16s %7.1f\n", "first press, at 1 s", coldPress->handler, "", coldPress->sound);
            std::printf("%-22s %7.1f %16s %7.1f\n", "first bare playbin", coldFloor->handler, "", coldFloor->sound);
            std::printf("%-22s %24s %24s\n", "", "median (min-max)", "median (min-max)");
            PrintRow("play press", program);
            PrintRow("bare playbin (floor)", floor);
            std::vector<double> later;
            for (const Press& p : program)
                later.push_back(p.sound);
            std::printf("\nfirst press above a later one (medians): %+.1f ms (aim: at most +50)\n",
                        coldPress->sound - Summary(later).median);
        }
        application.DestroyMainForm();
    }
    ui::Form1 = nullptr;
    store::ReleaseJokesRoot();
    return exitCode;
}
