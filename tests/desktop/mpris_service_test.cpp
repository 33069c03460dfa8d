/*
 * Tests MprisService by itself, with no player behind it: NowPlaying values are published by hand
 * and the commands that come in are gathered in a list. An MprisClient with its own connection
 * reads the properties and records PropertiesChanged and Seeked. Both share the test thread, so
 * the client's calls and the waits must keep events running. The fixture registers a new service
 * for each test; the last test does without it and uses a connection that failed.
 */
#include "platform/desktop/mpris_service.h"
#include "private_bus.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QThread>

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
        service = std::make_unique<MprisService>(testsupport::ConnectToPrivateBus(), identity,
                                                 [this](MprisCommand command) { commands.push_back(command); });
        // Registration is finished through the event loop. If it does not come about, the failed
        // ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(ProcessEventsUntil([&] { return service->Registered(); }));
    }

    // The name holds the process id, as in anekdoty_tulv.test4242, so two test programs do not ask
    // for the same one.
    const PlayerIdentity identity{QStringLiteral("Анекдоты Tulv"), QStringLiteral("io.github.tulv.AnekdotyTulv"),
                                  QStringLiteral("anekdoty_tulv.test%1").arg(QCoreApplication::applicationPid())};
    // Built from identity, so it must be declared after it: members are initialised in the order
    // they are declared.
    const QString busName = QStringLiteral("org.mpris.MediaPlayer2.") + identity.busName;
    // The length is in microseconds, so this track lasts 21.5 s. goesOn is left at its default;
    // the pause test sets it to tell playing on from a new start.
    const NowPlaying track{
        PlayState::Playing,
        QStringLiteral("/io/github/tulv/AnekdotyTulv/joke/djoke_5"),
        QStringLiteral("Сталкер и контролёр."),
        QStringLiteral("Долг"),
        QStringLiteral("Анекдоты Tulv"),
        21'500'000,
        QStringLiteral("file:///usr/share/icons/hicolor/256x256/apps/io.github.tulv.AnekdotyTulv.png")};
    std::unique_ptr<MprisService> service;
    std::vector<MprisCommand> commands;
};

TEST_F(MprisServiceOnABus, describesAPlayerThatDesktopsShowAndCanControl)
{
    MprisClient client(busName);
    ASSERT_TRUE(client.NameHasOwner());

    const QVariantMap root = client.GetAll(kRoot);
    EXPECT_EQ(root.value(QStringLiteral("Identity")).toString(), QStringLiteral("Анекдоты Tulv"));
    EXPECT_EQ(root.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("io.github.tulv.AnekdotyTulv"));
    const QVariantMap player = client.GetAll(kPlayer);
    struct Capability {
        // Refers to root or player and copies neither, so both maps must outlive the table.
        const QVariantMap& properties;
        const char* name;
        bool value;
    };
    // GNOME Shell shows a player only when CanPlay holds; playerctl skips one that cannot play.
    const Capability capabilities[] = {
        {root, "CanQuit", true},         {root, "CanRaise", true},     {root, "HasTrackList", false},
        {player, "CanPlay", true},       {player, "CanPause", true},   {player, "CanGoNext", true},
        {player, "CanGoPrevious", true}, {player, "CanControl", true}, {player, "CanSeek", false},
    };
    for (const Capability& c : capabilities) {
        // A missing property would read as false, and CanSeek and HasTrackList would pass without
        // being there. Hence its presence is checked first.
        ASSERT_TRUE(c.properties.contains(QString::fromLatin1(c.name))) << c.name;
        EXPECT_EQ(c.properties.value(QString::fromLatin1(c.name)).toBool(), c.value) << c.name;
    }
    EXPECT_EQ(player.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(player.value(QStringLiteral("Rate")).toDouble(), 1.0);
    EXPECT_EQ(player.value(QStringLiteral("Position")).toLongLong(), 0);
    // Before the first Publish() there is no track, so the map is empty but can still be read.
    EXPECT_TRUE(MetadataOf(player.value(QStringLiteral("Metadata"))).isEmpty());
}

TEST_F(MprisServiceOnABus, tellsTheTrackAndSignalsOnlyWhatChanged)
{
    MprisClient client(busName);
    service->Publish(track);
    // Status and metadata change together and come in one signal, not in two.
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.changes.size() == 1; }));
    // A copy, because changes grows further down and a reference into it could be left dangling.
    const QVariantMap started = client.changes[0];
    EXPECT_EQ(started.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    const QVariantMap metadata = MetadataOf(started.value(QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), track.trackId);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), track.title);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), track.album);
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{track.artist});
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), track.lengthUs);
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:artUrl")).toString(), track.artUrl);
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata"))), metadata);
    // Nothing was published since the start, so the position must move with the clock while the
    // track plays.
    EXPECT_GT(client.Get(kPlayer, QStringLiteral("Position")).toLongLong(), 0);

    // The same track again while it plays has started over: no property changed.
    service->Publish(track);
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.seeks.size() == 1; }));
    // Seeked tells desktops of a jump that the passing of time does not explain; here it is back
    // to the start.
    EXPECT_EQ(client.seeks[0], 0);

    NowPlaying stopped = track;
    stopped.state = PlayState::Stopped;
    service->Publish(stopped);
    // The same stopped state a second time must not be signalled.
    service->Publish(stopped);
    // Waits for two or more, not for exactly two: a signal too many then fails the count below
    // instead of running out the wait.
    ASSERT_TRUE(ProcessEventsUntil([&] { return client.changes.size() >= 2; }));
    // A signal that should not come would arrive before this answer, which goes the same way.
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    ASSERT_EQ(client.changes.size(), 2u);
    // The whole map is compared, so unchanged metadata sent along with the status would fail here.
    EXPECT_EQ(client.changes[1], (QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Stopped")}}));
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("Position")).toLongLong(), 0);
    // The track stays for the desktop to show after it stopped.
    EXPECT_EQ(MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata"))), metadata);
}

// A pause keeps the track's place for the desktop to show; playing on goes on from it, and a
// play from the start begins at 0 again.
TEST_F(MprisServiceOnABus, aPauseKeepsThePosition_andPlayingOnGoesOnFromIt)
{
    MprisClient client(busName);
    service->Publish(track);
    // 50 ms of playing, so the position at the pause is at least 50'000 microseconds. No events
    // run meanwhile: the position comes from the clock.
    QThread::msleep(50);
    NowPlaying paused = track;
    paused.state = PlayState::Paused;
    service->Publish(paused);
    // Read straight from the service. The bus is asked a little later and must give the very same
    // number, which shows that the position stands still.
    const qint64 pausedAt = service->PositionUs();
    EXPECT_GE(pausedAt, 50'000);
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("Position")).toLongLong(), pausedAt);

    NowPlaying goingOn = track;
    // The only difference from track: with it the position goes on from pausedAt, without it the
    // position begins at 0.
    goingOn.goesOn = true;
    service->Publish(goingOn);
    EXPECT_GE(service->PositionUs(), pausedAt);
    EXPECT_EQ(client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));

    // Paused once more, so that the next Publish() differs from the resume above in goesOn alone.
    service->Publish(paused);
    service->Publish(track);
    EXPECT_LT(service->PositionUs(), pausedAt) << "a play from the start";
}

TEST_F(MprisServiceOnABus, answersEachCommandAndPassesItOn)
{
    struct Case {
        const char* interface;
        const char* method;
        MprisCommand command;
    };
    const Case cases[] = {
        {"org.mpris.MediaPlayer2.Player", "Play", MprisCommand::Play},
        {"org.mpris.MediaPlayer2.Player", "Pause", MprisCommand::Pause},
        {"org.mpris.MediaPlayer2.Player", "PlayPause", MprisCommand::PlayPause},
        {"org.mpris.MediaPlayer2.Player", "Stop", MprisCommand::Stop},
        {"org.mpris.MediaPlayer2.Player", "Next", MprisCommand::Next},
        {"org.mpris.MediaPlayer2.Player", "Previous", MprisCommand::Previous},
        {"org.mpris.MediaPlayer2", "Raise", MprisCommand::Raise},
        {"org.mpris.MediaPlayer2", "Quit", MprisCommand::Quit},
    };
    MprisClient client(busName);
    for (const Case& c : cases) {
        // Emptied for each command, so that the comparison below also catches one passed on twice.
        commands.clear();
        const QDBusMessage reply = client.Call(QString::fromLatin1(c.interface), QString::fromLatin1(c.method));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method << " " << qPrintable(reply.errorMessage());
        // The reply can reach the client before the command reaches the list, so the command is
        // waited for separately.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !commands.empty(); })) << c.method;
        EXPECT_EQ(commands, std::vector<MprisCommand>{c.command}) << c.method;
    }
}

TEST_F(MprisServiceOnABus, givesItsNameUpWhenDestroyed)
{
    MprisClient client(busName);
    ASSERT_TRUE(client.NameHasOwner());
    // The client has a connection of its own and can still ask the bus once the service is gone.
    service.reset();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !client.NameHasOwner(); }));
}

TEST(MprisService, onAConnectionThatFailedIsNeverRegisteredAndPublishesQuietly)
{
    // /dev/null is no socket, so this gives a QDBusConnection that is not connected.
    const QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/dev/null"),
                                                                  QStringLiteral("nowhere"));
    MprisService service(nowhere, PlayerIdentity{}, [](MprisCommand) {});
    service.Publish(NowPlaying{PlayState::Playing, QStringLiteral("/a"), {}, {}, {}, 0, {}});
    QCoreApplication::processEvents();
    EXPECT_FALSE(service.Registered());
    // What was published is kept although there is no bus to tell it to.
    EXPECT_EQ(service.Current().state, PlayState::Playing);
}

} // namespace
