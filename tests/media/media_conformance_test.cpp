// Conformance tests of the GStreamer media back end against real GStreamer pipelines and real MP3
// files. They are slower than unit tests for three reasons: the files are encoded with sox and
// lame when the suite starts, every open prerolls a real decoder, and the fake sink plays in real
// time (sync=true), so a test that plays a recording to its end waits as long as it lasts.
// Recordings are kept to one second where a test plays to the end, and every wait has a limit,
// so a broken back end fails a test instead of hanging the suite.

#include "platform/core/sanitizer_build.h"
#include "platform/core/scoped_override.h"
#include "platform/media/gst/gst_media_backend.h"
#include "support/child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace platform::media;
using namespace std::chrono_literals;

// Longer than any of the back end's own limits, which a ThreadSanitizer build stretches.
constexpr auto kNoticeTimeout = 10s * platform::kTimeLimitStretch;
// Long enough for a stray second notice or a moving position to show.
constexpr auto kQuietPeriod = 400ms;
constexpr double kPositionJitterMs = 5;

const QString kClockedSink = QStringLiteral("fakesink sync=true");

struct Notice {
    PlayResult result;
    DeviceId device;
    ErrorCode error = kNoError;
    bool operator==(const Notice&) const = default;
};

void PrintTo(const Notice& notice, std::ostream* out)
{
    *out << "{result " << static_cast<std::uint32_t>(notice.result) << ", device " << notice.device << ", error "
         << notice.error << "}";
}

// Stands in for the player control's window: it keeps every completion notice it is sent.
class NoticeRecorder : public QObject {
public:
    std::vector<Notice> notices;

    // Runs the event loop until `count` notices have come or `timeout` has passed.
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = kNoticeTimeout)
    {
        if (notices.size() >= count)
            return true;
        QEventLoop loop;
        m_loop = &loop;
        m_wanted = count;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
        return notices.size() >= count;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != PlayNotice::kType)
            return QObject::event(event);
        const auto* notice = static_cast<PlayNotice*>(event);
        notices.push_back({notice->Result(), notice->Device(), notice->Error()});
        if (m_loop && notices.size() >= m_wanted)
            m_loop->quit();
        return true;
    }

private:
    QEventLoop* m_loop = nullptr;
    std::size_t m_wanted = 0;
};

// The blocking calls of one turn of the event loop (one press) share one time limit; a test whose
// rows stand for presses of their own lets the event loop have a turn between them.
void EndPress()
{
    QCoreApplication::processEvents();
}

// Lets the event loop run, so bus notifiers and posted notices are handled meanwhile.
void RunEventLoop(std::chrono::milliseconds period)
{
    QEventLoop loop;
    QTimer::singleShot(period, &loop, &QEventLoop::quit);
    loop.exec();
}

std::uint32_t LengthOf(MediaBackend& media, DeviceId device)
{
    std::uint32_t ms = 0;
    EXPECT_EQ(media.Length(device, ms), kNoError);
    return ms;
}

std::uint32_t PositionOf(MediaBackend& media, DeviceId device)
{
    std::uint32_t ms = 0;
    EXPECT_EQ(media.Position(device, ms), kNoError);
    return ms;
}

DeviceMode ModeOf(MediaBackend& media, DeviceId device)
{
    DeviceMode mode = DeviceMode::Playing;
    EXPECT_EQ(media.Mode(device, mode), kNoError);
    return mode;
}

// Whether this process has `path` open. A stopped device is meant to let go of its output
// stream, which a fake sink cannot show; its pipeline gives up the file in the same step, which
// can be seen here.
bool ProcessHoldsFile(const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        if (QFileInfo(entry.symLinkTarget()).canonicalFilePath() == wanted)
            return true;
    }
    return false;
}

QString ErrorText(const MediaBackend& media, ErrorCode error)
{
    const std::optional<QString> text = media.ErrorText(error);
    EXPECT_TRUE(text.has_value()) << "no text for error " << error;
    return text.value_or(QString());
}

class MediaConformance : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        s_short = MakeTone(QStringLiteral("short"), 1);
        s_long = MakeTone(QStringLiteral("long"), 6);
        s_bare = MakeTone(QStringLiteral("bare"), 6, {QStringLiteral("-t")});

        // Random bytes that no type finder recognises; seeded so every run sees the same file.
        std::mt19937 random(20240611);
        QByteArray junk(16 * 1024, Qt::Uninitialized);
        for (char& byte : junk)
            byte = static_cast<char>(random() & 0xFF);
        s_corrupt = WriteFile(QStringLiteral("corrupt.mp3"), junk);

        // An AMR stream, which GStreamer recognises but which no installed decoder plays.
        QByteArray amr("#!AMR\n");
        for (int frame = 0; frame < 100; ++frame)
            amr.append('\x3C').append(QByteArray(31, '\0'));
        s_undecodable = WriteFile(QStringLiteral("undecodable.mp3"), amr);
    }

    static void TearDownTestSuite() { s_dir.reset(); }

    static QString Path(const QString& name) { return s_dir->filePath(name); }

    // A sine tone encoded by lame behind an ID3v2.3 tag, the shape of the program's recordings.
    static QString MakeTone(const QString& name, int seconds, const QStringList& lameOptions = {})
    {
        const QString wav = Path(name + QStringLiteral(".wav"));
        const QString mp3 = Path(name + QStringLiteral(".mp3"));
        Run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
             QStringLiteral("1"), wav, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"),
             QStringLiteral("440")});
        Run(QStringLiteral("lame"),
            QStringList{QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
                        QStringLiteral("--id3v2-only"), QStringLiteral("--tt"), name}
                + lameOptions + QStringList{wav, mp3});
        return mp3;
    }

    static void Run(const QString& program, const QStringList& arguments)
    {
        const testsupport::ChildOutcome outcome = testsupport::RunChild(program, arguments, std::chrono::seconds(30));
        ASSERT_TRUE(outcome.started) << program.toStdString() << " did not start";
        ASSERT_TRUE(outcome.finished) << program.toStdString() << " did not finish";
        ASSERT_EQ(outcome.exitCode, 0) << program.toStdString() << ": " << outcome.errorOutput.toStdString();
    }

    static QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return file.fileName();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_short; // 1 s
    static inline QString s_long; // 6 s
    // 6 s without the Xing/Info frame that tells a decoder the length, as the recordings are.
    static inline QString s_bare;
    static inline QString s_corrupt;
    static inline QString s_undecodable;
};

// Kept first in the file: it needs a process in which nothing has started GStreamer yet, which
// holds under ctest (one process per test) and for a whole run of the suite in file order.
TEST_F(MediaConformance, construction_leavesGStreamerAlone_untilTheFirstOpen)
{
    ASSERT_FALSE(gst_is_initialized()) << "an earlier test in this process started GStreamer";
    GstMediaBackend media(kClockedSink);
    EXPECT_FALSE(gst_is_initialized());
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_short, {}, device), kNoError);
    EXPECT_TRUE(gst_is_initialized());
    EXPECT_EQ(media.Close(device), kNoError);
}

TEST_F(MediaConformance, open_reportsLengthStartPositionAndStoppedMode_forFreshDevice)
{
    GstMediaBackend media(kClockedSink);
    struct Row {
        const char* name;
        QString path;
        std::uint32_t minLengthMs;
        std::uint32_t maxLengthMs;
    };
    // lame pads the last frame, so the length may run a frame or two over the tone.
    const Row rows[] = {
        {"one second", s_short, 990, 1080},
        {"six seconds", s_long, 5990, 6080},
        {"six seconds, no Xing/Info frame", s_bare, 5990, 6080},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceId device = 0;
        ASSERT_EQ(media.Open(row.path, {}, device), kNoError);
        EXPECT_NE(device, 0);
        const std::uint32_t length = LengthOf(media, device);
        EXPECT_GE(length, row.minLengthMs);
        EXPECT_LE(length, row.maxLengthMs);
        EXPECT_EQ(PositionOf(media, device), 0u);
        EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
        EndPress();
    }
}

TEST_F(MediaConformance, play_postsOneSuccessfulNotice_whenPlayedToEnd)
{
    GstMediaBackend media(kClockedSink);
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_short, {}, device), kNoError);
    const std::uint32_t length = LengthOf(media, device);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Playing);
    ASSERT_TRUE(recorder.WaitFor(1));
    // The sink is clocked, so an end reported long before the recording could have played is false.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(length * 8 / 10));

    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Successful, device}}));
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    EXPECT_EQ(PositionOf(media, device), length);
    // The device stays open after its end: a stop is still accepted.
    EXPECT_EQ(media.Stop(device), kNoError);
    EXPECT_EQ(PositionOf(media, device), length);
}

TEST_F(MediaConformance, play_atEnd_endsAtOnce_andAfterSeekToStartPlaysWholeRecordingAgain)
{
    GstMediaBackend media(kClockedSink);
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_short, {}, device), kNoError);
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    ASSERT_TRUE(recorder.WaitFor(1));

    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    ASSERT_TRUE(recorder.WaitFor(2, 1s));
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);

    const std::uint32_t length = LengthOf(media, device);
    EXPECT_EQ(PositionOf(media, device), length);

    ASSERT_EQ(media.SeekToStart(device), kNoError);
    EXPECT_EQ(PositionOf(media, device), 0u);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    EXPECT_LT(PositionOf(media, device), 100u);
    RunEventLoop(300ms);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Playing);
    EXPECT_GT(PositionOf(media, device), 0u);
    ASSERT_TRUE(recorder.WaitFor(3));
    // The whole recording played again, not a remainder.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(length * 8 / 10));
    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices,
              (std::vector<Notice>{{PlayResult::Successful, device},
                                   {PlayResult::Successful, device},
                                   {PlayResult::Successful, device}}));
    EXPECT_EQ(PositionOf(media, device), length);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
}

TEST_F(MediaConformance, stop_keepsPositionAndAbortsNotice_whilePlaying)
{
    GstMediaBackend media(kClockedSink);
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_long, {}, device), kNoError);
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    RunEventLoop(500ms);

    ASSERT_EQ(media.Stop(device), kNoError);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    const std::uint32_t stoppedAt = PositionOf(media, device);
    EXPECT_GE(stoppedAt, 200u);
    EXPECT_LT(stoppedAt, 3000u);

    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(PositionOf(media, device), stoppedAt);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Aborted, device}}));

    // A second stop changes nothing; a seek to the start rewinds the stopped device.
    EXPECT_EQ(media.Stop(device), kNoError);
    EXPECT_EQ(PositionOf(media, device), stoppedAt);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    ASSERT_EQ(media.SeekToStart(device), kNoError);
    EXPECT_EQ(PositionOf(media, device), 0u);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices.size(), 1u);
}

TEST_F(MediaConformance, play_afterStop_resumesWhereItStopped_andPlaysOnToEnd)
{
    GstMediaBackend media(kClockedSink);
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_short, {}, device), kNoError);
    const std::uint32_t length = LengthOf(media, device);
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    RunEventLoop(400ms);
    ASSERT_EQ(media.Stop(device), kNoError);
    const std::uint32_t stoppedAt = PositionOf(media, device);
    ASSERT_GE(stoppedAt, 200u);
    ASSERT_LE(stoppedAt, length - 200);
    RunEventLoop(kQuietPeriod);

    const auto resumed = std::chrono::steady_clock::now();
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Playing);
    const std::uint32_t resumedAt = PositionOf(media, device);
    EXPECT_GE(resumedAt + std::uint32_t(kPositionJitterMs), stoppedAt);
    EXPECT_LT(resumedAt, stoppedAt + 150);
    ASSERT_TRUE(recorder.WaitFor(2));
    // The remainder played in real time; a device that jumped to its end would report at once.
    EXPECT_GE(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds((length - stoppedAt) * 8 / 10));

    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Aborted, device}, {PlayResult::Successful, device}}));
    EXPECT_EQ(PositionOf(media, device), length);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
}

TEST_F(MediaConformance, stoppedDevice_letsGoOfItsFile_andTakesItAgainToPlay)
{
    enum class StandsAt { Start, Midway, End };
    enum class Then { Stop, SeekToStart, PlayToEnd };
    struct Row {
        const char* name;
        std::chrono::milliseconds playFor; // before the stop or seek; 0: not played
        Then then;
        StandsAt standsAt;
    };
    const Row rows[] = {
        {"stop while playing", 300ms, Then::Stop, StandsAt::Midway},
        {"stop when fresh", 0ms, Then::Stop, StandsAt::Start},
        {"seek while playing", 300ms, Then::SeekToStart, StandsAt::Start},
        {"seek when fresh", 0ms, Then::SeekToStart, StandsAt::Start},
        {"played to its end", 0ms, Then::PlayToEnd, StandsAt::End},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GstMediaBackend media(kClockedSink);
        NoticeRecorder recorder;
        DeviceId device = 0;
        ASSERT_EQ(media.Open(s_short, {}, device), kNoError);
        // A freshly opened device stays prerolled, so that the play that follows starts at once.
        ASSERT_TRUE(ProcessHoldsFile(s_short));
        const std::uint32_t length = LengthOf(media, device);

        if (row.then == Then::PlayToEnd) {
            ASSERT_EQ(media.Play(device, &recorder), kNoError);
            ASSERT_TRUE(recorder.WaitFor(1));
        } else {
            if (row.playFor > 0ms) {
                ASSERT_EQ(media.Play(device, &recorder), kNoError);
                RunEventLoop(row.playFor);
            }
            ASSERT_EQ(row.then == Then::Stop ? media.Stop(device) : media.SeekToStart(device), kNoError);
        }
        EXPECT_FALSE(ProcessHoldsFile(s_short));
        EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
        const std::uint32_t position = PositionOf(media, device);
        switch (row.standsAt) {
        case StandsAt::Start: EXPECT_EQ(position, 0u); break;
        case StandsAt::Midway:
            EXPECT_GT(position, 0u);
            EXPECT_LT(position, length);
            break;
        case StandsAt::End: EXPECT_EQ(position, length); break;
        }

        // Another stop leaves it as it was; a play takes the file again.
        ASSERT_EQ(media.Stop(device), kNoError);
        EXPECT_FALSE(ProcessHoldsFile(s_short));
        EXPECT_EQ(PositionOf(media, device), position);
        if (row.standsAt == StandsAt::End) {
            ASSERT_EQ(media.SeekToStart(device), kNoError);
        }
        ASSERT_EQ(media.Play(device, &recorder), kNoError);
        EXPECT_TRUE(ProcessHoldsFile(s_short));
        EXPECT_EQ(ModeOf(media, device), DeviceMode::Playing);
        ASSERT_EQ(media.Close(device), kNoError);
        EXPECT_FALSE(ProcessHoldsFile(s_short));
    }
}

TEST_F(MediaConformance, play_afterStop_failsAndRewinds_whenFileIsGone_andPlaysOnceItIsBack)
{
    const QString path = Path(QStringLiteral("vanishing.mp3"));
    ASSERT_TRUE(QFile::copy(s_short, path));
    GstMediaBackend media(kClockedSink);
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(path, {}, device), kNoError);
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    RunEventLoop(300ms);
    ASSERT_EQ(media.Stop(device), kNoError);
    ASSERT_GT(PositionOf(media, device), 0u);

    // A stopped device holds the file no longer, so it has to find it again to play on.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(media.Play(device, &recorder), kFileNotFound);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    EXPECT_EQ(PositionOf(media, device), 0u);
    EXPECT_EQ(media.Stop(device), kNoError);

    ASSERT_TRUE(QFile::copy(s_short, path));
    const ErrorCode again = media.Play(device, &recorder);
    ASSERT_EQ(again, kNoError) << ErrorText(media, again).toStdString();
    ASSERT_TRUE(recorder.WaitFor(2));
    RunEventLoop(kQuietPeriod);
    // The failed play posted nothing: a notice belongs to a play that started.
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Aborted, device}, {PlayResult::Successful, device}}));
    EXPECT_EQ(media.Close(device), kNoError);
    QFile::remove(path);
}

TEST_F(MediaConformance, seek_abortsNotice_whilePlaying)
{
    GstMediaBackend media(kClockedSink);
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_long, {}, device), kNoError);
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    RunEventLoop(300ms);

    ASSERT_EQ(media.SeekToStart(device), kNoError);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(PositionOf(media, device), 0u);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Aborted, device}}));
}

TEST_F(MediaConformance, close_abortsNotice_whilePlaying_andAnotherDevicePlaysAfterwards)
{
    GstMediaBackend media(kClockedSink);
    NoticeRecorder first;
    NoticeRecorder second;
    DeviceId firstDevice = 0;
    ASSERT_EQ(media.Open(s_long, {}, firstDevice), kNoError);
    ASSERT_EQ(media.Play(firstDevice, &first), kNoError);
    RunEventLoop(300ms);

    ASSERT_EQ(media.Close(firstDevice), kNoError);
    DeviceMode mode = DeviceMode::Stopped;
    EXPECT_EQ(media.Mode(firstDevice, mode), kInvalidDevice);

    DeviceId secondDevice = 0;
    ASSERT_EQ(media.Open(s_short, {}, secondDevice), kNoError);
    EXPECT_NE(secondDevice, 0);
    ASSERT_EQ(media.Play(secondDevice, &second), kNoError);
    ASSERT_TRUE(second.WaitFor(1));
    RunEventLoop(kQuietPeriod);

    EXPECT_EQ(first.notices, (std::vector<Notice>{{PlayResult::Aborted, firstDevice}}));
    EXPECT_EQ(second.notices, (std::vector<Notice>{{PlayResult::Successful, secondDevice}}));
}

TEST_F(MediaConformance, play_supersedesEarlierNotice_onSameDevice)
{
    GstMediaBackend media(kClockedSink);
    NoticeRecorder earlier;
    NoticeRecorder later;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_short, {}, device), kNoError);
    ASSERT_EQ(media.Play(device, &earlier), kNoError);
    RunEventLoop(200ms);

    ASSERT_EQ(media.Play(device, &later), kNoError);
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Playing);
    ASSERT_TRUE(later.WaitFor(1));
    RunEventLoop(kQuietPeriod);

    EXPECT_EQ(earlier.notices, (std::vector<Notice>{{PlayResult::Superseded, device}}));
    EXPECT_EQ(later.notices, (std::vector<Notice>{{PlayResult::Successful, device}}));
}

TEST_F(MediaConformance, playFailure_postsFailureNotice_andLeavesDeviceOpenAndSilent)
{
    // The identity element fails the stream a quarter of a second into playing, as a dying
    // output would; before that it passes the prerolled buffer, so the open succeeds.
    GstMediaBackend media(QStringLiteral("identity error-after=10 ! fakesink sync=true"));
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_long, {}, device), kNoError);
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    ASSERT_TRUE(recorder.WaitFor(1));
    RunEventLoop(kQuietPeriod);

    // The notice says why: the output failed.
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Failure, device, kNoAudioOutput}}));
    EXPECT_EQ(ModeOf(media, device), DeviceMode::Stopped);
    EXPECT_EQ(ErrorText(media, kNoAudioOutput), QStringLiteral("No audio output is available."));
    EXPECT_EQ(media.Stop(device), kNoError);

    // The device can be played again, and fails the same way.
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_EQ(recorder.notices.back(), (Notice{PlayResult::Failure, device, kNoAudioOutput}));
    EXPECT_EQ(media.Close(device), kNoError);
}

TEST_F(MediaConformance, open_failsWithCodeAndPlainText_forEveryReasonARecordingCannotBeHeard)
{
    const QString fifo = Path(QStringLiteral("fifo.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = Path(QStringLiteral("folder.mp3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // With no sound server to reach and no sound card, autoaudiosink would play into a fake sink,
    // and its named fallback, pipewiresink, finds no PipeWire either.
    const QString noServer = QStringLiteral("unix:") + Path(QStringLiteral("no-server"));
    qputenv("PULSE_SERVER", noServer.toUtf8());
    qputenv("PIPEWIRE_REMOTE", Path(QStringLiteral("no-pipewire")).toUtf8());

    struct Row {
        const char* name;
        QString path;
        QString sink;
        const char* decoderThatWouldPlayIt; // the row proves nothing when this is installed
        ErrorCode error;
        QString text;
    };
    const Row rows[] = {
        {"no file named", QString(), kClockedSink, nullptr, kFileNotFound,
         QStringLiteral("The recording file is missing.")},
        {"missing file", Path(QStringLiteral("absent.mp3")), kClockedSink, nullptr, kFileNotFound,
         QStringLiteral("The recording file \"%1\" is missing.").arg(Path(QStringLiteral("absent.mp3")))},
        // What a relative name would find depends on the folder the program was started from.
        {"a relative name, though it leads to a good recording", QDir::current().relativeFilePath(s_short),
         kClockedSink, nullptr, kFileNotFound,
         QStringLiteral("The recording file \"%1\" is missing.").arg(QDir::current().relativeFilePath(s_short))},
        {"a pipe, which would wait for a writer", fifo, kClockedSink, nullptr, kNotAFile,
         QStringLiteral("The recording is not a regular file.")},
        {"a folder", folder, kClockedSink, nullptr, kNotAFile, QStringLiteral("The recording is not a regular file.")},
        {"random bytes", s_corrupt, kClockedSink, nullptr, kFileDamaged,
         QStringLiteral("The recording file is damaged or is not an MP3 file.")},
        {"another format", s_undecodable, kClockedSink, "amrnbdec", kFileDamaged,
         QStringLiteral("The recording file is damaged or is not an MP3 file.")},
        {"sound server refuses", s_short, QStringLiteral("pulsesink server=/nonexistent"), nullptr, kNoAudioOutput,
         QStringLiteral("No audio output is available.")},
        {"automatic output finds only a fake sink", s_short, QStringLiteral("autoaudiosink"), nullptr, kNoAudioOutput,
         QStringLiteral("No audio output is available.")},
        {"an element that does not exist", s_short, QStringLiteral("nosuchaudiosink"), nullptr, kNoDecoder,
         QStringLiteral("A GStreamer plugin is missing: nosuchaudiosink.")},
    };
    // The registry is asked before any open has started GStreamer.
    gst_init(nullptr, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GstMediaBackend media(row.sink);
        if (row.decoderThatWouldPlayIt) {
            GstElementFactory* factory = gst_element_factory_find(row.decoderThatWouldPlayIt);
            if (factory) {
                gst_object_unref(factory);
                ADD_FAILURE() << row.decoderThatWouldPlayIt << " is installed; pick a format that it does not play";
                continue;
            }
        }
        DeviceId device = 0;
        EXPECT_EQ(media.Open(row.path, {}, device), row.error);
        EXPECT_EQ(device, 0);
        EXPECT_EQ(ErrorText(media, row.error), row.text);
        EndPress();
    }
    qunsetenv("PULSE_SERVER");
    qunsetenv("PIPEWIRE_REMOTE");

    // A failed open holds nothing back: the same back end opens and plays a good file afterwards.
    GstMediaBackend media(kClockedSink);
    DeviceId device = 0;
    EXPECT_EQ(media.Open(Path(QStringLiteral("absent.mp3")), {}, device), kFileNotFound);
    ASSERT_EQ(media.Open(s_short, {}, device), kNoError);
    NoticeRecorder recorder;
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Successful, device}}));
}

TEST_F(MediaConformance, everyCall_isRefused_forDevicesThatAreNotOpen)
{
    GstMediaBackend media(kClockedSink);
    DeviceId open = 0;
    ASSERT_EQ(media.Open(s_short, {}, open), kNoError);
    DeviceId closed = 0;
    ASSERT_EQ(media.Open(s_short, {}, closed), kNoError);
    ASSERT_EQ(media.Close(closed), kNoError);
    const DeviceId neverOpened = static_cast<DeviceId>(std::max(open, closed) + 1);

    struct Row {
        const char* name;
        std::function<ErrorCode(DeviceId)> call;
    };
    NoticeRecorder recorder;
    std::uint32_t ms = 0;
    DeviceMode mode = DeviceMode::Stopped;
    const Row rows[] = {
        {"length", [&](DeviceId device) { return media.Length(device, ms); }},
        {"position", [&](DeviceId device) { return media.Position(device, ms); }},
        {"mode", [&](DeviceId device) { return media.Mode(device, mode); }},
        {"seek to start", [&](DeviceId device) { return media.SeekToStart(device); }},
        {"play", [&](DeviceId device) { return media.Play(device, &recorder); }},
        {"stop", [&](DeviceId device) { return media.Stop(device); }},
        {"close", [&](DeviceId device) { return media.Close(device); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const DeviceId device : {DeviceId(0), closed, neverOpened})
            EXPECT_EQ(row.call(device), kInvalidDevice) << "device " << device;
    }
    EXPECT_FALSE(ErrorText(media, kInvalidDevice).isEmpty());

    // None of that disturbed the open device, and no refused play owes a notice.
    EXPECT_EQ(ModeOf(media, open), DeviceMode::Stopped);
    EXPECT_EQ(PositionOf(media, open), 0u);
    RunEventLoop(100ms);
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_FALSE(media.ErrorText(12345).has_value());
}

// Random bytes are recognised as nothing most of the time, but now and then the type finder takes
// a stretch of them for MPEG audio, and then the parser finds no frame and the stream ends in the
// preroll. Either way the open fails and says that the file is no MP3 file, for every one of
// these seeds, at the size of a real recording.
TEST_F(MediaConformance, open_failsAsDamaged_forRandomBytesWhateverTheTypeFinderMakesOfThem)
{
    GstMediaBackend media(kClockedSink);
    for (std::uint32_t round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        std::mt19937 random(round);
        QByteArray junk(100 * 1024, Qt::Uninitialized);
        for (char& byte : junk)
            byte = static_cast<char>(random() & 0xFF);
        const QString path = WriteFile(QStringLiteral("junk.mp3"), junk);
        DeviceId device = 0;
        EXPECT_EQ(media.Open(path, {}, device), kFileDamaged);
        EXPECT_EQ(device, 0);
        EndPress();
    }
}

TEST_F(MediaConformance, open_namesThePluginAndItsPackage_whenAnElementIsMissing)
{
    gst_init(nullptr, nullptr);
    GstRegistry* registry = gst_registry_get();
    GstPluginFeature* feature = gst_registry_lookup_feature(registry, "autoaudiosink");
    ASSERT_NE(feature, nullptr);
    gst_registry_remove_feature(registry, feature);
    GstMediaBackend media(QStringLiteral("autoaudiosink"));
    DeviceId device = 0;
    EXPECT_EQ(media.Open(s_short, {}, device), kNoDecoder);
    EXPECT_EQ(ErrorText(media, kNoDecoder),
              QStringLiteral("A GStreamer plugin is missing: autoaudiosink (package gstreamer1.0-plugins-good)."));
    gst_registry_add_feature(registry, feature);
}

// With no MP3 decoder in the registry, GStreamer says which plugin is missing, and that is what the
// open reports, never a damaged file, whenever the notice comes.
TEST_F(MediaConformance, open_namesTheMissingDecoder_whenNoMp3DecoderIsInTheRegistry)
{
    gst_init(nullptr, nullptr);
    GstRegistry* registry = gst_registry_get();
    GstCaps* mp3 = gst_caps_from_string("audio/mpeg, mpegversion=(int)1, layer=(int)3, parsed=(boolean)true");
    GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_NONE);
    std::vector<GstPluginFeature*> removed;
    for (GList* item = decoders; item; item = item->next) {
        auto* factory = GST_ELEMENT_FACTORY(item->data);
        if (gst_element_factory_can_sink_any_caps(factory, mp3)) {
            removed.push_back(GST_PLUGIN_FEATURE(gst_object_ref(factory)));
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(factory));
        }
    }
    gst_plugin_feature_list_free(decoders);
    gst_caps_unref(mp3);
    ASSERT_FALSE(removed.empty()) << "no MP3 decoder is installed to take away";

    {
        GstMediaBackend media(kClockedSink);
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            DeviceId device = 0;
            EXPECT_EQ(media.Open(s_short, {}, device), kNoDecoder);
            EXPECT_EQ(
                ErrorText(media, kNoDecoder),
                QStringLiteral("A GStreamer plugin is missing: mpg123audiodec (package gstreamer1.0-plugins-good)."));
            EndPress();
        }
    }
    for (GstPluginFeature* feature : removed) {
        gst_registry_add_feature(registry, feature);
        gst_object_unref(feature);
    }
}

TEST_F(MediaConformance, everyCode_hasOnePlainSentence_andOtherCodesNone)
{
    GstMediaBackend media(kClockedSink);
    for (const ErrorCode code : {kInvalidDevice, kNoAudioOutput, kNoDecoder, kFileNotFound, kNotResponding, kInternal,
                                 kNotAFile, kFileUnreadable, kFileDamaged}) {
        SCOPED_TRACE(code);
        const QString text = ErrorText(media, code);
        EXPECT_TRUE(text.endsWith(u'.')) << text.toStdString();
        EXPECT_EQ(text.count(u'.'), 1) << text.toStdString();
        EXPECT_TRUE(text.front().isUpper()) << text.toStdString();
    }
    EXPECT_FALSE(media.ErrorText(1).has_value());
}

// A sound server that has stopped: its socket accepts the connection and then nothing answers,
// as with a SIGSTOPped PulseAudio. The open gives up instead of waiting with the output, the
// device is not kept, and the back end goes on serving other devices.
TEST_F(MediaConformance, open_givesUp_whenTheSoundServerDoesNotAnswer)
{
    const QByteArray socketPath = QFile::encodeName(Path(QStringLiteral("frozen-server")));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(std::size_t(socketPath.size()), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);

    {
        GstMediaBackend frozen(QStringLiteral("pulsesink server=unix:") + QString::fromUtf8(socketPath));
        DeviceId device = 0;
        EXPECT_EQ(frozen.Open(s_short, {}, device), kNotResponding);
        EXPECT_EQ(device, 0);
        EXPECT_EQ(ErrorText(frozen, kNotResponding), QStringLiteral("The audio output does not respond."));

        GstMediaBackend working(kClockedSink);
        ASSERT_EQ(working.Open(s_short, {}, device), kNoError);
        NoticeRecorder recorder;
        ASSERT_EQ(working.Play(device, &recorder), kNoError);
        ASSERT_TRUE(recorder.WaitFor(1));
        EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Successful, device}}));
    }
    // Closing the socket lets the abandoned teardown finish on its own thread.
    ::close(server);
}

// An audio sink that freezes on request, as one whose sound server was stopped: while frozen,
// every change of state downwards (a stop, a close) waits until the test thaws it. Standard locks,
// not GLib's: ThreadSanitizer sees these, and GLib's futex calls it cannot.
struct FrozenSinkControl {
    std::mutex mutex;
    std::condition_variable thawed;
    bool frozen = false;
    bool stalled = false; // takes no more sound, as an output whose server hangs mid-play
    int waiting = 0;
};
FrozenSinkControl g_frozenSink;

using FrozenSinkParentClass = GstBinClass;
GstStateChangeReturn (*g_binChangeState)(GstElement*, GstStateChange) = nullptr;

GstStateChangeReturn FrozenSinkChangeState(GstElement* element, GstStateChange transition)
{
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED || transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        std::unique_lock lock(g_frozenSink.mutex);
        ++g_frozenSink.waiting;
        g_frozenSink.thawed.wait(lock, [] { return !g_frozenSink.frozen; });
        --g_frozenSink.waiting;
    }
    return g_binChangeState(element, transition);
}

void FrozenSinkClassInit(gpointer klass, gpointer)
{
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    g_binChangeState = elementClass->change_state;
    elementClass->change_state = FrozenSinkChangeState;
    gst_element_class_set_static_metadata(elementClass, "Frozen sink", "Sink/Audio", "Waits while frozen", "tests");
}

GstPadProbeReturn WaitWhileStalled(GstPad*, GstPadProbeInfo*, gpointer)
{
    std::unique_lock lock(g_frozenSink.mutex);
    g_frozenSink.thawed.wait(lock, [] { return !g_frozenSink.stalled; });
    return GST_PAD_PROBE_OK;
}

void FrozenSinkInit(GTypeInstance* instance, gpointer)
{
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", TRUE, nullptr);
    gst_bin_add(GST_BIN(instance), sink);
    GstPad* target = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(target, GST_PAD_PROBE_TYPE_BUFFER, WaitWhileStalled, nullptr, nullptr);
    gst_element_add_pad(GST_ELEMENT(instance), gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
}

void RegisterFrozenSink()
{
    static const bool registered = [] {
        GTypeInfo info{};
        info.class_size = sizeof(GstBinClass);
        info.class_init = FrozenSinkClassInit;
        info.instance_size = sizeof(GstBin);
        info.instance_init = FrozenSinkInit;
        const GType type = g_type_register_static(GST_TYPE_BIN, "TulvFrozenSink", &info, GTypeFlags(0));
        return gst_element_register(nullptr, "tulvfrozensink", GST_RANK_NONE, type) == TRUE;
    }();
    ASSERT_TRUE(registered);
}

void SetFrozen(bool frozen, bool stalled = false)
{
    {
        const std::lock_guard lock(g_frozenSink.mutex);
        g_frozenSink.frozen = frozen;
        g_frozenSink.stalled = stalled;
    }
    g_frozenSink.thawed.notify_all();
}

int FrozenWaiters()
{
    const std::lock_guard lock(g_frozenSink.mutex);
    return g_frozenSink.waiting;
}

// A stop or a close that the output holds up comes back with the device given up instead of
// waiting with it; the identifier is closed, the play is aborted once, another device plays,
// and the teardown finishes on its own once the output answers again.
TEST_F(MediaConformance, stopAndClose_giveTheDeviceUp_whenTheOutputDoesNotAnswer)
{
    gst_init(nullptr, nullptr);
    RegisterFrozenSink();
    enum class Call { Stop, Close };
    for (const Call call : {Call::Stop, Call::Close}) {
        SCOPED_TRACE(call == Call::Stop ? "stop" : "close");
        GstMediaBackend media(QStringLiteral("tulvfrozensink"));
        NoticeRecorder recorder;
        DeviceId device = 0;
        ASSERT_EQ(media.Open(s_long, {}, device), kNoError);
        ASSERT_EQ(media.Play(device, &recorder), kNoError);
        RunEventLoop(200ms);

        SetFrozen(true);
        if (call == Call::Stop) {
            EXPECT_EQ(media.Stop(device), kNotResponding);
            EXPECT_EQ(ErrorText(media, kNotResponding), QStringLiteral("The audio output does not respond."));
        } else {
            EXPECT_EQ(media.Close(device), kNoError);
        }
        // Given up: no later press meets this device again.
        EXPECT_EQ(media.Stop(device), kInvalidDevice);
        EXPECT_EQ(media.Close(device), kInvalidDevice);
        EXPECT_EQ(FrozenWaiters(), 1) << "the teardown should still wait on the frozen output";

        // The play was cut short by the call, once.
        ASSERT_TRUE(recorder.WaitFor(1));
        RunEventLoop(kQuietPeriod);
        EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Aborted, device}}));

        GstMediaBackend other(kClockedSink);
        NoticeRecorder otherRecorder;
        DeviceId otherDevice = 0;
        ASSERT_EQ(other.Open(s_short, {}, otherDevice), kNoError);
        ASSERT_EQ(other.Play(otherDevice, &otherRecorder), kNoError);
        ASSERT_TRUE(otherRecorder.WaitFor(1));
        EXPECT_EQ(otherRecorder.notices, (std::vector<Notice>{{PlayResult::Successful, otherDevice}}));

        SetFrozen(false);
        for (int tries = 0; tries < 100 && FrozenWaiters() > 0; ++tries)
            RunEventLoop(50ms);
        EXPECT_EQ(FrozenWaiters(), 0);
    }
}

// An output that stops taking sound in the middle of a play (its sound server hung) ends the play
// with one failure notice that says why, and the device is given up.
TEST_F(MediaConformance, play_failsOnce_whenTheOutputStopsTakingSound)
{
    gst_init(nullptr, nullptr);
    RegisterFrozenSink();
    auto media = std::make_unique<GstMediaBackend>(QStringLiteral("tulvfrozensink"));
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media->Open(s_long, {}, device), kNoError);
    ASSERT_EQ(media->Play(device, &recorder), kNoError);
    RunEventLoop(200ms);
    SetFrozen(true, true);
    ASSERT_TRUE(recorder.WaitFor(1));
    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{PlayResult::Failure, device, kNotResponding}}));
    EXPECT_EQ(ErrorText(*media, kNotResponding), QStringLiteral("The audio output does not respond."));
    DeviceMode mode = DeviceMode::Playing;
    EXPECT_EQ(media->Mode(device, mode), kNotResponding);
    EXPECT_EQ(media->Stop(device), kInvalidDevice);
    EXPECT_EQ(FrozenWaiters(), 1) << "the teardown should still wait on the stalled output";

    // The output comes back while the back end goes, which waits for the teardown it left.
    std::thread thaw([] {
        std::this_thread::sleep_for(300ms);
        SetFrozen(false);
    });
    EndPress();
    media.reset();
    EXPECT_EQ(FrozenWaiters(), 0) << "the back end went before its teardown had ended";
    thaw.join();
}

// A press closes one device and opens another: when the close has waited out the time that a
// press may take, the open in the same press gives up at once instead of waiting again, and the
// next press opens normally.
TEST_F(MediaConformance, callsOfOnePress_shareOneTimeLimit)
{
    gst_init(nullptr, nullptr);
    RegisterFrozenSink();
    GstMediaBackend media(QStringLiteral("tulvfrozensink"));
    NoticeRecorder recorder;
    DeviceId device = 0;
    ASSERT_EQ(media.Open(s_long, {}, device), kNoError);
    ASSERT_EQ(media.Play(device, &recorder), kNoError);
    RunEventLoop(200ms);

    SetFrozen(true);
    EXPECT_EQ(media.Close(device), kNoError);
    DeviceId next = 0;
    EXPECT_EQ(media.Open(s_short, {}, next), kNotResponding);
    EXPECT_EQ(next, 0);

    EndPress();
    ASSERT_EQ(media.Open(s_short, {}, next), kNoError);
    SetFrozen(false);
    EXPECT_EQ(media.Close(next), kNoError);
    for (int tries = 0; tries < 100 && FrozenWaiters() > 0; ++tries)
        RunEventLoop(50ms);
    EXPECT_EQ(FrozenWaiters(), 0);
}

// Stands in for another back end that a test might install.
class NullMediaBackend : public MediaBackend {
public:
    ErrorCode Open(const QString&, const OpenOptions&, DeviceId&) override { return kNoDecoder; }
    ErrorCode Length(DeviceId, std::uint32_t&) override { return kInvalidDevice; }
    ErrorCode Position(DeviceId, std::uint32_t&) override { return kInvalidDevice; }
    ErrorCode Mode(DeviceId, DeviceMode&) override { return kInvalidDevice; }
    ErrorCode SeekToStart(DeviceId) override { return kInvalidDevice; }
    ErrorCode Play(DeviceId, QObject*) override { return kInvalidDevice; }
    ErrorCode Stop(DeviceId) override { return kInvalidDevice; }
    ErrorCode Close(DeviceId) override { return kInvalidDevice; }
    std::optional<QString> ErrorText(ErrorCode) const override { return std::nullopt; }
};

TEST(DefaultMediaBackend, isNone_untilInstalled_andComesBackWhenTheOverrideEnds)
{
    EXPECT_EQ(DefaultMediaBackend(), nullptr);
    GstMediaBackend gstreamer(kClockedSink);
    {
        const platform::ScopedOverride outer(DefaultMediaBackend(), &gstreamer);
        EXPECT_EQ(DefaultMediaBackend(), &gstreamer);
        NullMediaBackend installed;
        {
            const platform::ScopedOverride inner(DefaultMediaBackend(), &installed);
            EXPECT_EQ(DefaultMediaBackend(), &installed);
        }
        EXPECT_EQ(DefaultMediaBackend(), &gstreamer);
    }
    EXPECT_EQ(DefaultMediaBackend(), nullptr);
}

} // namespace
