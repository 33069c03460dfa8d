// Conformance tests of the GStreamer media system against real GStreamer pipelines and real MP3
// files. They are slower than unit tests for three reasons: the files are encoded with sox and
// lame when the suite starts, every open prerolls a real decoder, and the fake sink plays in real
// time (sync=true), so a test that plays a recording to its end waits as long as it lasts.
// Recordings are kept to one second where a test plays to the end, and every wait has a limit,
// so a broken back end fails a test instead of hanging the suite.

#include "platform/media/gst_media_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace platform::mci;
using namespace std::chrono_literals;

constexpr auto kNoticeTimeout = 10s;
// Long enough for a stray second notice or a moving position to show.
constexpr auto kQuietPeriod = 400ms;
constexpr double kPositionJitterMs = 5;

const QString kClockedSink = QStringLiteral("fakesink sync=true");

struct Notice {
    std::uint32_t result;
    MCIDEVICEID device;
    bool operator==(const Notice&) const = default;
};

void PrintTo(const Notice& notice, std::ostream* out)
{
    *out << "{result " << notice.result << ", device " << notice.device << "}";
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
        if (event->type() != MciNotifyEvent::MM_MCINOTIFY)
            return QObject::event(event);
        const auto* notice = static_cast<MciNotifyEvent*>(event);
        notices.push_back({notice->wParam, notice->lParam});
        if (m_loop && notices.size() >= m_wanted)
            m_loop->quit();
        return true;
    }

private:
    QEventLoop* m_loop = nullptr;
    std::size_t m_wanted = 0;
};

// Lets the event loop run, so bus notifiers and posted notices are handled meanwhile.
void RunEventLoop(std::chrono::milliseconds period)
{
    QEventLoop loop;
    QTimer::singleShot(period, &loop, &QEventLoop::quit);
    loop.exec();
}

MCIERROR OpenFile(MediaSystem& media, const QString& path, MCIDEVICEID& device, QObject* callback = nullptr,
                  std::uint32_t extraFlags = 0)
{
    MCI_OPEN_PARMS parms;
    parms.dwCallback = callback;
    parms.lpstrElementName = path;
    const MCIERROR result = media.SendCommand(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT | extraFlags, &parms);
    device = parms.wDeviceID;
    return result;
}

std::uintptr_t StatusOf(MediaSystem& media, MCIDEVICEID device, std::uint32_t item)
{
    MCI_STATUS_PARMS parms;
    parms.dwItem = item;
    EXPECT_EQ(media.SendCommand(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &parms), MCIERR_NO_ERROR);
    return parms.dwReturn;
}

MCIERROR PlayWithNotice(MediaSystem& media, MCIDEVICEID device, QObject* callback)
{
    MCI_PLAY_PARMS parms;
    parms.dwCallback = callback;
    return media.SendCommand(device, MCI_PLAY, MCI_NOTIFY, &parms);
}

MCIERROR Command(MediaSystem& media, MCIDEVICEID device, std::uint32_t command, std::uint32_t flags,
                 QObject* callback = nullptr)
{
    MCI_SEEK_PARMS parms; // the largest block any of these commands reads
    parms.dwCallback = callback;
    return media.SendCommand(device, command, flags, &parms);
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

QString ErrorText(const MediaSystem& media, MCIERROR error)
{
    QString text;
    EXPECT_TRUE(media.GetErrorString(error, text)) << "no text for error " << error;
    return text;
}

class MediaConformance : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        s_short = MakeTone(QStringLiteral("short"), 1);
        s_long = MakeTone(QStringLiteral("long"), 6);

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
    static QString MakeTone(const QString& name, int seconds)
    {
        const QString wav = Path(name + QStringLiteral(".wav"));
        const QString mp3 = Path(name + QStringLiteral(".mp3"));
        Run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                    QStringLiteral("-c"), QStringLiteral("1"), wav, QStringLiteral("synth"),
                                    QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")});
        Run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("64"),
                                     QStringLiteral("--id3v2-only"), QStringLiteral("--tt"), name, wav, mp3});
        return mp3;
    }

    static void Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForFinished(30000)) << program.toStdString() << " did not finish";
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                         << process.readAllStandardError().toStdString();
    }

    static QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return file.fileName();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_short;   // 1 s
    static inline QString s_long;    // 6 s
    static inline QString s_corrupt;
    static inline QString s_undecodable;
};

TEST_F(MediaConformance, open_reportsLengthStartPositionAndStoppedMode_forFreshDevice)
{
    GstMediaSystem media(kClockedSink);
    struct Row {
        const char* name;
        QString path;
        std::uintptr_t minLengthMs;
        std::uintptr_t maxLengthMs;
    };
    // lame pads the last frame, so the length may run a frame or two over the tone.
    const Row rows[] = {
        {"one second", s_short, 990, 1080},
        {"six seconds", s_long, 5990, 6080},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MCIDEVICEID device = 0;
        ASSERT_EQ(OpenFile(media, row.path, device), MCIERR_NO_ERROR);
        EXPECT_NE(device, 0);
        const std::uintptr_t length = StatusOf(media, device, MCI_STATUS_LENGTH);
        EXPECT_GE(length, row.minLengthMs);
        EXPECT_LE(length, row.maxLengthMs);
        EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), 0u);
        EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    }
}

TEST_F(MediaConformance, play_postsOneSuccessfulNotice_whenPlayedToEnd)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_short, device), MCIERR_NO_ERROR);
    const std::uintptr_t length = StatusOf(media, device, MCI_STATUS_LENGTH);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_PLAY);
    ASSERT_TRUE(recorder.WaitFor(1));
    // The sink is clocked, so an end reported long before the recording could have played is false.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(length * 8 / 10));

    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_SUCCESSFUL, device}}));
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), length);
    // The device stays open after its end: a stop is still accepted.
    EXPECT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), length);
}

TEST_F(MediaConformance, play_atEnd_endsAtOnce_andAfterSeekToStartPlaysWholeRecordingAgain)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_short, device), MCIERR_NO_ERROR);
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    ASSERT_TRUE(recorder.WaitFor(1));

    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    ASSERT_TRUE(recorder.WaitFor(2, 1s));
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);

    const std::uintptr_t length = StatusOf(media, device, MCI_STATUS_LENGTH);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), length);

    ASSERT_EQ(Command(media, device, MCI_SEEK, MCI_WAIT | MCI_SEEK_TO_START), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), 0u);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    EXPECT_LT(StatusOf(media, device, MCI_STATUS_POSITION), 100u);
    RunEventLoop(300ms);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_PLAY);
    EXPECT_GT(StatusOf(media, device, MCI_STATUS_POSITION), 0u);
    ASSERT_TRUE(recorder.WaitFor(3));
    // The whole recording played again, not a remainder.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(length * 8 / 10));
    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_SUCCESSFUL, device},
                                                     {MCI_NOTIFY_SUCCESSFUL, device},
                                                     {MCI_NOTIFY_SUCCESSFUL, device}}));
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), length);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
}

TEST_F(MediaConformance, stop_keepsPositionAndAbortsNotice_whilePlaying)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_long, device), MCIERR_NO_ERROR);
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    RunEventLoop(500ms);

    ASSERT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    const std::uintptr_t stoppedAt = StatusOf(media, device, MCI_STATUS_POSITION);
    EXPECT_GE(stoppedAt, 200u);
    EXPECT_LT(stoppedAt, 3000u);

    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), stoppedAt);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_ABORTED, device}}));

    // A second stop changes nothing; a seek to the start rewinds the stopped device.
    EXPECT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), stoppedAt);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    ASSERT_EQ(Command(media, device, MCI_SEEK, MCI_WAIT | MCI_SEEK_TO_START), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), 0u);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices.size(), 1u);
}

TEST_F(MediaConformance, play_afterStop_resumesWhereItStopped_andPlaysOnToEnd)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_short, device), MCIERR_NO_ERROR);
    const std::uintptr_t length = StatusOf(media, device, MCI_STATUS_LENGTH);
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    RunEventLoop(400ms);
    ASSERT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);
    const std::uintptr_t stoppedAt = StatusOf(media, device, MCI_STATUS_POSITION);
    ASSERT_GE(stoppedAt, 200u);
    ASSERT_LE(stoppedAt, length - 200);
    RunEventLoop(kQuietPeriod);

    const auto resumed = std::chrono::steady_clock::now();
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_PLAY);
    const std::uintptr_t resumedAt = StatusOf(media, device, MCI_STATUS_POSITION);
    EXPECT_GE(resumedAt + std::uintptr_t(kPositionJitterMs), stoppedAt);
    EXPECT_LT(resumedAt, stoppedAt + 150);
    ASSERT_TRUE(recorder.WaitFor(2));
    // The remainder played in real time; a device that jumped to its end would report at once.
    EXPECT_GE(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds((length - stoppedAt) * 8 / 10));

    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_ABORTED, device}, {MCI_NOTIFY_SUCCESSFUL, device}}));
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), length);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
}

TEST_F(MediaConformance, stoppedDevice_letsGoOfItsFile_andTakesItAgainToPlay)
{
    enum class StandsAt { Start, Midway, End };
    struct Row {
        const char* name;
        std::chrono::milliseconds playFor; // before the command; 0: not played
        std::uint32_t command;             // 0: none, the recording plays to its end
        StandsAt standsAt;
    };
    const Row rows[] = {
        {"stop while playing", 300ms, MCI_STOP, StandsAt::Midway},
        {"stop when fresh", 0ms, MCI_STOP, StandsAt::Start},
        {"seek while playing", 300ms, MCI_SEEK, StandsAt::Start},
        {"seek when fresh", 0ms, MCI_SEEK, StandsAt::Start},
        {"played to its end", 0ms, 0, StandsAt::End},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GstMediaSystem media(kClockedSink);
        NoticeRecorder recorder;
        MCIDEVICEID device = 0;
        ASSERT_EQ(OpenFile(media, s_short, device), MCIERR_NO_ERROR);
        // A freshly opened device stays prerolled, so that the play that follows starts at once.
        ASSERT_TRUE(ProcessHoldsFile(s_short));
        const std::uintptr_t length = StatusOf(media, device, MCI_STATUS_LENGTH);

        if (row.command == 0) {
            ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
            ASSERT_TRUE(recorder.WaitFor(1));
        } else {
            if (row.playFor > 0ms) {
                ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
                RunEventLoop(row.playFor);
            }
            const std::uint32_t flags = row.command == MCI_SEEK ? MCI_WAIT | MCI_SEEK_TO_START : MCI_WAIT;
            ASSERT_EQ(Command(media, device, row.command, flags), MCIERR_NO_ERROR);
        }
        EXPECT_FALSE(ProcessHoldsFile(s_short));
        EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
        const std::uintptr_t position = StatusOf(media, device, MCI_STATUS_POSITION);
        switch (row.standsAt) {
        case StandsAt::Start:
            EXPECT_EQ(position, 0u);
            break;
        case StandsAt::Midway:
            EXPECT_GT(position, 0u);
            EXPECT_LT(position, length);
            break;
        case StandsAt::End:
            EXPECT_EQ(position, length);
            break;
        }

        // Another stop leaves it as it was; a play takes the file again.
        ASSERT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);
        EXPECT_FALSE(ProcessHoldsFile(s_short));
        EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), position);
        if (row.standsAt == StandsAt::End) {
            ASSERT_EQ(Command(media, device, MCI_SEEK, MCI_WAIT | MCI_SEEK_TO_START), MCIERR_NO_ERROR);
        }
        ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
        EXPECT_TRUE(ProcessHoldsFile(s_short));
        EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_PLAY);
        ASSERT_EQ(Command(media, device, MCI_CLOSE, MCI_WAIT), MCIERR_NO_ERROR);
        EXPECT_FALSE(ProcessHoldsFile(s_short));
    }
}

TEST_F(MediaConformance, play_afterStop_failsAndRewinds_whenFileIsGone_andPlaysOnceItIsBack)
{
    const QString path = Path(QStringLiteral("vanishing.mp3"));
    ASSERT_TRUE(QFile::copy(s_short, path));
    GstMediaSystem media(kClockedSink);
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, path, device), MCIERR_NO_ERROR);
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    RunEventLoop(300ms);
    ASSERT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);
    ASSERT_GT(StatusOf(media, device, MCI_STATUS_POSITION), 0u);

    // A stopped device holds the file no longer, so it has to find it again to play on.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), 0u);
    EXPECT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);

    ASSERT_TRUE(QFile::copy(s_short, path));
    const MCIERROR again = PlayWithNotice(media, device, &recorder);
    ASSERT_EQ(again, MCIERR_NO_ERROR) << ErrorText(media, again).toStdString();
    ASSERT_TRUE(recorder.WaitFor(2));
    RunEventLoop(kQuietPeriod);
    // The failed play posted nothing: a notice belongs to a play that started.
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_ABORTED, device}, {MCI_NOTIFY_SUCCESSFUL, device}}));
    EXPECT_EQ(Command(media, device, MCI_CLOSE, MCI_WAIT), MCIERR_NO_ERROR);
    QFile::remove(path);
}

TEST_F(MediaConformance, seek_abortsNotice_whilePlaying)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_long, device), MCIERR_NO_ERROR);
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    RunEventLoop(300ms);

    ASSERT_EQ(Command(media, device, MCI_SEEK, MCI_WAIT | MCI_SEEK_TO_START), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    RunEventLoop(kQuietPeriod);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_POSITION), 0u);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_ABORTED, device}}));
}

TEST_F(MediaConformance, close_abortsNotice_whilePlaying_andAnotherDevicePlaysAfterwards)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder first;
    NoticeRecorder second;
    MCIDEVICEID firstDevice = 0;
    ASSERT_EQ(OpenFile(media, s_long, firstDevice), MCIERR_NO_ERROR);
    ASSERT_EQ(PlayWithNotice(media, firstDevice, &first), MCIERR_NO_ERROR);
    RunEventLoop(300ms);

    ASSERT_EQ(Command(media, firstDevice, MCI_CLOSE, MCI_WAIT), MCIERR_NO_ERROR);
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_MODE;
    EXPECT_EQ(media.SendCommand(firstDevice, MCI_STATUS, MCI_STATUS_ITEM, &status), MCIERR_INVALID_DEVICE_ID);

    MCIDEVICEID secondDevice = 0;
    ASSERT_EQ(OpenFile(media, s_short, secondDevice), MCIERR_NO_ERROR);
    EXPECT_NE(secondDevice, 0);
    ASSERT_EQ(PlayWithNotice(media, secondDevice, &second), MCIERR_NO_ERROR);
    ASSERT_TRUE(second.WaitFor(1));
    RunEventLoop(kQuietPeriod);

    EXPECT_EQ(first.notices, (std::vector<Notice>{{MCI_NOTIFY_ABORTED, firstDevice}}));
    EXPECT_EQ(second.notices, (std::vector<Notice>{{MCI_NOTIFY_SUCCESSFUL, secondDevice}}));
}

TEST_F(MediaConformance, play_supersedesEarlierNotice_onSameDevice)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder earlier;
    NoticeRecorder later;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_short, device), MCIERR_NO_ERROR);
    ASSERT_EQ(PlayWithNotice(media, device, &earlier), MCIERR_NO_ERROR);
    RunEventLoop(200ms);

    ASSERT_EQ(PlayWithNotice(media, device, &later), MCIERR_NO_ERROR);
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_PLAY);
    ASSERT_TRUE(later.WaitFor(1));
    RunEventLoop(kQuietPeriod);

    EXPECT_EQ(earlier.notices, (std::vector<Notice>{{MCI_NOTIFY_SUPERSEDED, device}}));
    EXPECT_EQ(later.notices, (std::vector<Notice>{{MCI_NOTIFY_SUCCESSFUL, device}}));
}

TEST_F(MediaConformance, playFailure_postsFailureNotice_andLeavesDeviceOpenAndSilent)
{
    // The identity element fails the stream a quarter of a second into playing, as a dying
    // output would; before that it passes the prerolled buffer, so the open succeeds.
    GstMediaSystem media(QStringLiteral("identity error-after=10 ! fakesink sync=true"));
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_long, device), MCIERR_NO_ERROR);
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    ASSERT_TRUE(recorder.WaitFor(1));
    RunEventLoop(kQuietPeriod);

    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_FAILURE, device}}));
    EXPECT_EQ(StatusOf(media, device, MCI_STATUS_MODE), MCI_MODE_STOP);
    EXPECT_EQ(ErrorText(media, MCIERR_HARDWARE), QStringLiteral("Failed after iterations as requested."));
    EXPECT_EQ(Command(media, device, MCI_STOP, MCI_WAIT), MCIERR_NO_ERROR);

    // The device can be played again, and fails the same way.
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    ASSERT_TRUE(recorder.WaitFor(2));
    EXPECT_EQ(recorder.notices.back(), (Notice{MCI_NOTIFY_FAILURE, device}));
    EXPECT_EQ(Command(media, device, MCI_CLOSE, MCI_WAIT), MCIERR_NO_ERROR);
}

TEST_F(MediaConformance, open_failsWithCodeAndGStreamerText_forUnplayableFiles)
{
    struct Row {
        const char* name;
        QString path;
        QString sink;
        const char* decoderThatWouldPlayIt; // the row proves nothing when this is installed
        MCIERROR error;
        QString text;
    };
    const Row rows[] = {
        {"missing file", Path(QStringLiteral("absent.mp3")), kClockedSink, nullptr, MCIERR_FILE_NOT_FOUND,
         QStringLiteral("Resource not found.")},
        {"random bytes", s_corrupt, kClockedSink, nullptr, MCIERR_FILE_READ,
         QStringLiteral("Could not determine type of stream.")},
        {"no decoder", s_undecodable, kClockedSink, "amrnbdec", MCIERR_CANNOT_LOAD_DRIVER,
         QStringLiteral("Your GStreamer installation is missing a plug-in.")},
        {"no audio output", s_short, QStringLiteral("pulsesink server=/nonexistent"), nullptr,
         MCIERR_HARDWARE,
         QStringLiteral("Failed to connect: Connection refused")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GstMediaSystem media(row.sink);
        if (row.decoderThatWouldPlayIt) {
            GstElementFactory* factory = gst_element_factory_find(row.decoderThatWouldPlayIt);
            if (factory) {
                gst_object_unref(factory);
                ADD_FAILURE() << row.decoderThatWouldPlayIt
                              << " is installed; pick a format that it does not play";
                continue;
            }
        }
        NoticeRecorder recorder;
        MCIDEVICEID device = 0;
        EXPECT_EQ(OpenFile(media, row.path, device, &recorder, MCI_NOTIFY), row.error);
        EXPECT_EQ(device, 0);
        EXPECT_EQ(ErrorText(media, row.error), row.text);
        RunEventLoop(100ms);
        EXPECT_TRUE(recorder.notices.empty());
    }

    // A failed open holds nothing back: the same service opens and plays a good file afterwards.
    GstMediaSystem media(kClockedSink);
    MCIDEVICEID device = 0;
    EXPECT_EQ(OpenFile(media, Path(QStringLiteral("absent.mp3")), device), MCIERR_FILE_NOT_FOUND);
    ASSERT_EQ(OpenFile(media, s_short, device), MCIERR_NO_ERROR);
    NoticeRecorder recorder;
    ASSERT_EQ(PlayWithNotice(media, device, &recorder), MCIERR_NO_ERROR);
    ASSERT_TRUE(recorder.WaitFor(1));
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{MCI_NOTIFY_SUCCESSFUL, device}}));
}

TEST_F(MediaConformance, commands_areRefused_forUnknownDevicesCommandsAndFlags)
{
    GstMediaSystem media(kClockedSink);
    MCIDEVICEID open = 0;
    ASSERT_EQ(OpenFile(media, s_short, open), MCIERR_NO_ERROR);
    const MCIDEVICEID unknown = open + 1;

    struct Row {
        const char* name;
        MCIDEVICEID device;
        std::uint32_t command;
        std::uint32_t flags;
        MCIERROR error;
    };
    const Row rows[] = {
        {"status of device 0", 0, MCI_STATUS, MCI_STATUS_ITEM, MCIERR_INVALID_DEVICE_ID},
        {"status of unknown device", unknown, MCI_STATUS, MCI_STATUS_ITEM, MCIERR_INVALID_DEVICE_ID},
        {"play unknown device", unknown, MCI_PLAY, MCI_NOTIFY, MCIERR_INVALID_DEVICE_ID},
        {"stop unknown device", unknown, MCI_STOP, MCI_WAIT, MCIERR_INVALID_DEVICE_ID},
        {"seek unknown device", unknown, MCI_SEEK, MCI_WAIT | MCI_SEEK_TO_START, MCIERR_INVALID_DEVICE_ID},
        {"close unknown device", unknown, MCI_CLOSE, MCI_WAIT, MCIERR_INVALID_DEVICE_ID},
        {"pause command", open, 0x0809, MCI_WAIT, MCIERR_UNRECOGNIZED_COMMAND},
        {"play from a point", open, MCI_PLAY, MCI_NOTIFY | MCI_FROM, MCIERR_FLAGS_NOT_COMPATIBLE},
        {"play waiting", open, MCI_PLAY, MCI_WAIT, MCIERR_FLAGS_NOT_COMPATIBLE},
        {"seek to a point", open, MCI_SEEK, MCI_WAIT | MCI_TO, MCIERR_FLAGS_NOT_COMPATIBLE},
        {"seek without target", open, MCI_SEEK, MCI_WAIT, MCIERR_MISSING_PARAMETER},
        {"status without item", open, MCI_STATUS, MCI_WAIT, MCIERR_MISSING_PARAMETER},
        {"open by device type", 0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT | MCI_OPEN_TYPE,
         MCIERR_FLAGS_NOT_COMPATIBLE},
        {"open without file", 0, MCI_OPEN, MCI_WAIT, MCIERR_MISSING_PARAMETER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MCI_OPEN_PARMS openParms;
        openParms.lpstrElementName = s_short;
        MCI_STATUS_PARMS statusParms;
        statusParms.dwItem = MCI_STATUS_MODE;
        MCI_PLAY_PARMS otherParms;
        MCI_GENERIC_PARMS* parms = row.command == MCI_OPEN     ? static_cast<MCI_GENERIC_PARMS*>(&openParms)
                                   : row.command == MCI_STATUS ? static_cast<MCI_GENERIC_PARMS*>(&statusParms)
                                                               : static_cast<MCI_GENERIC_PARMS*>(&otherParms);
        EXPECT_EQ(media.SendCommand(row.device, row.command, row.flags, parms), row.error);
        EXPECT_FALSE(ErrorText(media, row.error).isEmpty());
    }

    // None of that disturbed the open device.
    EXPECT_EQ(StatusOf(media, open, MCI_STATUS_MODE), MCI_MODE_STOP);
    QString text;
    EXPECT_FALSE(media.GetErrorString(12345, text));
}

TEST_F(MediaConformance, waitingCommands_postSuccessfulNotice_whenAskedFor)
{
    GstMediaSystem media(kClockedSink);
    NoticeRecorder recorder;
    MCIDEVICEID device = 0;
    ASSERT_EQ(OpenFile(media, s_short, device, &recorder, MCI_NOTIFY), MCIERR_NO_ERROR);
    ASSERT_EQ(Command(media, device, MCI_SEEK, MCI_NOTIFY | MCI_WAIT | MCI_SEEK_TO_START, &recorder),
              MCIERR_NO_ERROR);
    ASSERT_EQ(Command(media, device, MCI_STOP, MCI_NOTIFY | MCI_WAIT, &recorder), MCIERR_NO_ERROR);
    ASSERT_EQ(Command(media, device, MCI_CLOSE, MCI_NOTIFY | MCI_WAIT, &recorder), MCIERR_NO_ERROR);
    ASSERT_TRUE(recorder.WaitFor(4));
    EXPECT_EQ(recorder.notices, (std::vector<Notice>(4, Notice{MCI_NOTIFY_SUCCESSFUL, device})));
}

// Stands in for another service that a test might install.
class NullMediaSystem : public MediaSystem {
public:
    MCIERROR SendCommand(MCIDEVICEID, std::uint32_t, std::uint32_t, MCI_GENERIC_PARMS*) override
    {
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    bool GetErrorString(MCIERROR, QString&) const override { return false; }
};

TEST(DefaultMediaSystem, isGStreamer_unlessAnotherIsInstalled)
{
    EXPECT_NE(dynamic_cast<GstMediaSystem*>(&DefaultMediaSystem()), nullptr);
    NullMediaSystem installed;
    SetDefaultMediaSystem(&installed);
    EXPECT_EQ(&DefaultMediaSystem(), &installed);
    SetDefaultMediaSystem(nullptr);
    MediaSystem& restored = DefaultMediaSystem();
    EXPECT_NE(dynamic_cast<GstMediaSystem*>(&restored), nullptr);
    EXPECT_EQ(&restored, &DefaultMediaSystem());
}

} // namespace
