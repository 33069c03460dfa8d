// Counting PipeWire's sinks: against a real PipeWire daemon of the test's own, and against a
// socket that never answers or no socket at all, where the count must give up in time.

#include "platform/media/gst/pipewire_sinks.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/silent_socket.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using platform::media::gst::CountPipeWireSinks;
using testsupport::RunChild;
using testsupport::ScopedEnvironment;
using testsupport::SilentSocket;

class PipeWireSinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        environment.Set("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
        environment.Set("PIPEWIRE_RUNTIME_DIR", QFile::encodeName(folder.path()));
        environment.Set("PIPEWIRE_REMOTE", "pipewire-0");
    }

    // Makes a node through pw-cli, as a device or another program would.
    void CreateNode(const char* name, const char* mediaClass)
    {
        const QString properties = QStringLiteral("{ factory.name=support.null-audio-sink node.name=%1 media.class=%2 "
                                                  "audio.position=[FL FR] object.linger=true }")
                                       .arg(QLatin1String(name), QLatin1String(mediaClass));
        const auto outcome = RunChild(QStringLiteral("pw-cli"),
                                      {QStringLiteral("create-node"), QStringLiteral("adapter"), properties}, 10s);
        ASSERT_TRUE(outcome.finished && outcome.exitCode == 0) << outcome.errorOutput.toStdString();
    }

    // What the daemon said, for a failure's message.
    std::string DaemonLog() const
    {
        QFile log(folder.filePath(QStringLiteral("pipewire.log")));
        return log.open(QIODevice::ReadOnly) ? "pipewire's log:\n" + log.readAll().toStdString() : "no pipewire log";
    }

    QTemporaryDir folder;
    ScopedEnvironment environment;
};

std::optional<int> CountOnceUp(std::chrono::milliseconds limit)
{
    // The daemon takes a moment to listen; a count that found no one is asked again, for up to
    // 10 s on a loaded machine.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (const auto sinks = CountPipeWireSinks(limit))
            return sinks;
        QThread::msleep(50);
    }
    return std::nullopt;
}

TEST_F(PipeWireSinks, countsTheSinksThatPipeWireShowsAndNothingElse)
{
    // On a socket in the test's folder, ended with the test.
    const testsupport::BackgroundChild daemon(QStringLiteral("pipewire"), {},
                                              folder.filePath(QStringLiteral("pipewire.log")));
    ASSERT_TRUE(daemon.Started()) << "pipewire is not installed (tools/install-deps.sh installs it)";

    ASSERT_EQ(CountOnceUp(5s), 0) << DaemonLog();

    // A playing program's stream and a source are no place to play.
    ASSERT_NO_FATAL_FAILURE(CreateNode("a-stream", "Stream/Output/Audio"));
    ASSERT_NO_FATAL_FAILURE(CreateNode("a-source", "Audio/Source"));
    EXPECT_EQ(CountPipeWireSinks(5s), 0) << DaemonLog();

    ASSERT_NO_FATAL_FAILURE(CreateNode("a-sink", "Audio/Sink"));
    ASSERT_NO_FATAL_FAILURE(CreateNode("a-duplex", "Audio/Duplex"));
    EXPECT_EQ(CountPipeWireSinks(5s), 2) << DaemonLog();
}

TEST_F(PipeWireSinks, givesUpOnAPipeWireThatIsSilent_andFindsNoneWhereNoneListens)
{
    const QString silentPath = folder.filePath(QStringLiteral("silent"));
    SilentSocket silent(silentPath);
    ASSERT_TRUE(silent.Listening());
    // What a killed PipeWire leaves behind: its socket file, which nobody listens on any more.
    const QString deadPath = folder.filePath(QStringLiteral("dead"));
    {
        SilentSocket closedAgain(deadPath);
    }
    ASSERT_TRUE(QFile::exists(deadPath));

    const struct {
        QString remote;
        std::optional<int> sinks;
    } cases[] = {
        {silentPath, std::nullopt},
        {deadPath, 0},
        {folder.filePath(QStringLiteral("none")), 0},
    };
    for (const auto& [remote, sinks] : cases) {
        SCOPED_TRACE(remote.toStdString());
        environment.Set("PIPEWIRE_REMOTE", QFile::encodeName(remote));
        EXPECT_EQ(CountPipeWireSinks(300ms), sinks);
    }
}

} // namespace
