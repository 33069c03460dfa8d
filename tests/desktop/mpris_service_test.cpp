#include "platform/desktop/mpris_service.h"
#include "private_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::desktop;
using testsupport::MetadataOf;
using testsupport::MprisClient;
using testsupport::ProcessEventsUntil;

namespace {

const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

class MprisServiceOnABus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testsupport::PrivateBusAddress().isEmpty()) << "cannot start dbus-daemon (tools/install-deps.sh)";
        service = MprisService::Register(testsupport::ConnectToPrivateBus(), identity, [this] { ++stops; });
        ASSERT_NE(service, nullptr);
    }

    const PlayerIdentity identity{QStringLiteral("Анекдоты Tulv"), QStringLiteral("io.github.tulv.AnekdotyTulv"),
                                  QStringLiteral("anekdoty_tulv.test%1").arg(QCoreApplication::applicationPid())};
    const QString busName = QStringLiteral("org.mpris.MediaPlayer2.") + identity.busName;
    const NowPlaying track{PlayState::Playing, QStringLiteral("/io/github/tulv/AnekdotyTulv/joke/djoke_5"),
                           QStringLiteral("Сталкер и контролёр."), QStringLiteral("Долг")};
    std::unique_ptr<MprisService> service;
    int stops = 0;
};

TEST_F(MprisServiceOnABus, describesAPlayerThatCanOnlyStop)
{
    MprisClient client(busName);
    ASSERT_TRUE(client.NameHasOwner());

    const QVariantMap root = client.GetAll(kRoot);
    EXPECT_EQ(root.value(QStringLiteral("Identity")).toString(), QStringLiteral("Анекдоты Tulv"));
    EXPECT_EQ(root.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("io.github.tulv.AnekdotyTulv"));
    for (const char* no : {"CanQuit", "CanRaise", "HasTrackList"}) {
        ASSERT_TRUE(root.contains(QString::fromLatin1(no))) << no;
        EXPECT_FALSE(root.value(QString::fromLatin1(no)).toBool()) << no;
    }

    const QVariantMap player = client.GetAll(kPlayer);
    EXPECT_EQ(player.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_TRUE(player.value(QStringLiteral("CanControl")).toBool());
    for (const char* no : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek"}) {
        ASSERT_TRUE(player.contains(QString::fromLatin1(no))) << no;
        EXPECT_FALSE(player.value(QString::fromLatin1(no)).toBool()) << no;
    }
    EXPECT_EQ(player.value(QStringLiteral("Rate")).toDouble(), 1.0);
    EXPECT_EQ(player.value(QStringLiteral("Position")).toLongLong(), 0);
    EXPECT_TRUE(MetadataOf(player.value(QStringLiteral("Metadata"))).isEmpty());
}

TEST_F(MprisServiceOnABus, tellsTheTrackAndSignalsOnlyWhatChanged)
{
    MprisClient client(busName);
    service->Publish(track);
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.changes.size() == 1; }));
    const QVariantMap started = client.changes[0];
    EXPECT_EQ(started.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    const QVariantMap metadata = MetadataOf(started.value(QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), track.trackId);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), track.title);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), track.album);
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata"))), metadata);

    // The same track again while it plays has started over: no property changed.
    service->Publish(track);
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.seeks.size() == 1; }));
    EXPECT_EQ(client.seeks[0], 0);

    NowPlaying stopped = track;
    stopped.state = PlayState::Stopped;
    service->Publish(stopped);
    service->Publish(stopped);
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.changes.size() >= 2; }));
    // A signal that should not come would arrive before this answer, which goes the same way.
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    ASSERT_EQ(client.changes.size(), 2u);
    EXPECT_EQ(client.changes[1], (QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")}}));
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("Position")).toLongLong(), 0);
    // The track stays for the desktop to show after it stopped.
    EXPECT_EQ(MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata"))), metadata);
}

TEST_F(MprisServiceOnABus, stopsOnStopAndOnPauseOrPlayPauseOnlyWhilePlaying)
{
    struct Case {
        const char* method;
        PlayState state;
        int stops;
    };
    const Case cases[] = {
        {"Stop", PlayState::Playing, 1},     {"Stop", PlayState::Stopped, 1},      {"Pause", PlayState::Playing, 1},
        {"Pause", PlayState::Stopped, 0},    {"PlayPause", PlayState::Playing, 1}, {"PlayPause", PlayState::Stopped, 0},
        {"Play", PlayState::Playing, 0},     {"Play", PlayState::Stopped, 0},      {"Next", PlayState::Playing, 0},
        {"Previous", PlayState::Playing, 0},
    };
    MprisClient client(busName);
    for (const Case& c : cases) {
        NowPlaying now = track;
        now.state = c.state;
        service->Publish(now);
        stops = 0;
        const QDBusMessage reply = client.Call(QString::fromLatin1(c.method));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method << " " << qPrintable(reply.errorMessage());
        EXPECT_EQ(stops, c.stops) << c.method << (c.state == PlayState::Playing ? " while playing" : " while stopped");
    }
}

TEST_F(MprisServiceOnABus, givesItsNameUpWhenDestroyed)
{
    MprisClient client(busName);
    ASSERT_TRUE(client.NameHasOwner());
    service.reset();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !client.NameHasOwner(); }));
}

TEST(SessionBus, isNoneWithoutAnAddressOrASocketInTheRuntimeFolder)
{
    QTemporaryDir runtimeDir;
    ASSERT_TRUE(runtimeDir.isValid());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    EXPECT_FALSE(SessionBus().has_value());

    const QDBusConnection nowhere = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=%1/no-bus").arg(runtimeDir.path()), QStringLiteral("nowhere"));
    EXPECT_EQ(MprisService::Register(nowhere, PlayerIdentity{}, [] {}), nullptr);
}

TEST(SessionBus, isTheSocketInTheRuntimeFolderWithoutAnAddress)
{
    QTemporaryDir runtimeDir;
    ASSERT_TRUE(runtimeDir.isValid());
    const testsupport::BusDaemon daemon(QStringLiteral("unix:path=") + runtimeDir.filePath(QStringLiteral("bus")));
    ASSERT_FALSE(daemon.Address().isEmpty()) << "cannot start dbus-daemon (tools/install-deps.sh)";
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());

    const std::optional<QDBusConnection> bus = SessionBus();
    ASSERT_TRUE(bus.has_value());
    const auto service = MprisService::Register(
        *bus, {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("runtime_dir_test")}, [] {});
    ASSERT_NE(service, nullptr);
    const QDBusConnection client = QDBusConnection::connectToBus(daemon.Address(),
                                                                 QStringLiteral("runtime-dir-client"));
    EXPECT_TRUE(
        client.interface()->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.runtime_dir_test")).value());
}

} // namespace
