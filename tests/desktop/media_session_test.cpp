/*
 * Tests the media session from the desktop's side. A real Playback drives a TMediaPlayer on a fake
 * backend, ui::MediaSession offers it on the private bus, and an MprisClient with its own
 * connection reads properties, records signals and sends commands. Session and client share the
 * test thread, so signals and commands get through only while events are processed. A session must
 * be registered before the client can talk to it, hence the waits for Registered().
 */
#include "catalogue/catalogue.h"
#include "platform/core/dispatch.h"
#include "platform/core/exceptions.h"
#include "platform/core/scoped_override.h"
#include "platform/core/text.h"
#include "playback/playback.h"
#include "private_bus.h"
#include "support/fake_media_backend.h"
#include "ui/media_session.h"

#include <QCoreApplication>
#include <QDBusObjectPath>
#include <QWidget>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::media;
using testsupport::FakeMediaBackend;
using testsupport::MetadataOf;
using testsupport::MprisClient;
using testsupport::ProcessEventsUntil;

namespace {

const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");

// Finds a joke by its category's folder and its number n, which is not its index in Jokes(). A
// pair that does not exist throws, so a mistake in the test data fails the test that made it.
const catalogue::JokeEntry& Joke(std::string_view category, int n)
{
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        if (joke.category->folder == category && joke.n == n)
            return joke;
    }
    throw std::logic_error("no such joke");
}

QString OwnBusName()
{
    // Has to equal the name the session takes for itself. In process 4242 it ends in instance4242.
    return QStringLiteral("org.mpris.MediaPlayer2.anekdoty_tulv.instance%1").arg(QCoreApplication::applicationPid());
}

// The window's parts that the session works with: a player on the media fake, its playback with
// "Долг" in front, and the window actions, counted.
class MediaSessionOnABus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testsupport::PrivateBusAddress().isEmpty()) << "cannot start dbus-daemon (tools/install-deps.sh)";
        // Set before a test plays anything, so that the recordings are opened on the fake.
        player.SetMediaBackend(&media);
    }

    // Without a window there is no first paint to wait for, and the session registers once events
    // run. The session refers to the fixture's playback, so a test must let go of it before the
    // fixture ends; a local variable does.
    std::unique_ptr<ui::MediaSession> Offer(QObject* window = nullptr)
    {
        return std::make_unique<ui::MediaSession>(
            playback, window, ui::MediaSession::WindowActions{[this] { ++raised; }, [this] { ++quit; }});
    }
    // These helpers ask over the bus and so show what was published, not what Playback holds. A
    // failed call gives an empty string, which equals none of the expected states.
    QString Status() { return client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    QVariantMap Metadata() { return MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata"))); }
    QString TitleShown() { return Metadata().value(QStringLiteral("xesam:title")).toString(); }
    // Goes from the newest change to the oldest and skips those without a status. After {Playing,
    // Metadata} and then {Metadata} it still gives "Playing"; with no status signalled yet it
    // gives an empty string.
    QString LastStatusSignalled() const
    {
        for (auto change = client.changes.rbegin(); change != client.changes.rend(); ++change) {
            if (change->contains(QStringLiteral("PlaybackStatus")))
                return change->value(QStringLiteral("PlaybackStatus")).toString();
        }
        return {};
    }
    // Runs one of the desktop's commands, as a desktop does, and lets it take effect.
    void Command(const char* interface, const char* method)
    {
        const QDBusMessage reply = client.Call(QString::fromLatin1(interface), QString::fromLatin1(method));
        // An ordinary reply says only that the command was taken. One that then fails in the
        // playback is answered the same way, and its error lands in failures.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << " " << qPrintable(reply.errorMessage());
        QCoreApplication::processEvents();
    }
    QString SoundingTitle() const
    {
        // Sounding() is 0 in silence. No device is found under it then, and the title is empty.
        const auto device = media.devices.find(media.Sounding());
        return device == media.devices.end() ? QString() : device->second.streamTitle;
    }

    // Members are made from top to bottom and end in reverse. The address has to be replaced
    // before a test offers a session, and failures has to exist before the sink that writes to it.
    const ScopedOverride<QString> bus{ui::MediaControlsBusAddress(), testsupport::PrivateBusAddress()};
    std::vector<QString> failures;
    // Takes the place of the error box. The failure is rethrown to get at its message; an
    // exception that is not an Exception is not caught here and leaves the sink.
    const ScopedOverride<ErrorSink> errorBox{DispatchErrorSink(), [this](std::exception_ptr failure) {
                                                 try {
                                                     std::rethrow_exception(failure);
                                                 } catch (const Exception& e) {
                                                     failures.push_back(e.Message());
                                                 }
                                             }};
    FakeMediaBackend media;
    TComponent owner{nullptr};
    // The fixture never deletes the player itself: it is made with owner as its owner, which is
    // therefore declared first.
    TMediaPlayer& player = *new TMediaPlayer(&owner);
    // The second category is the one in front, and the first Play in theDesktopsCommandsArePresses
    // depends on that.
    playback::Playback playback{[this]() -> TMediaPlayer& { return player; },
                                []() -> const catalogue::JokeCategory& { return catalogue::Categories()[1]; }};
    int raised = 0;
    int quit = 0;
    // Subscribes to the signals as it is made, before any session exists, so the first change is
    // not missed.
    MprisClient client{OwnBusName()};
};

TEST_F(MediaSessionOnABus, isOfferedBeforeAnyPressAndTellsWhatAPressPlays)
{
    const auto session = Offer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return session->Registered(); }));
    EXPECT_TRUE(client.NameHasOwner());
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
    EXPECT_TRUE(Metadata().isEmpty());

    const catalogue::JokeEntry& joke = Joke("Dolg", 5);
    // Counts for the next open only, so it comes before Play(). The length is in milliseconds.
    media.SetLengthOfNextOpen(21'500);
    playback.Play(joke);
    EXPECT_EQ(SoundingTitle(), Text(joke.title)) << "the sound stream is titled with the joke";
    ASSERT_TRUE(ProcessEventsUntil([&] { return LastStatusSignalled() == QStringLiteral("Playing"); }));
    const QVariantMap metadata = Metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), Text(joke.title));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Долг"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
              QStringList{QStringLiteral("Анекдоты Tulv")});
    // MPRIS gives lengths in microseconds: 21'500 ms times 1000.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 21'500'000);
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/io/github/tulv/AnekdotyTulv/joke/djoke_5"));
}

TEST_F(MediaSessionOnABus, waitsForTheWindowsFirstPaint)
{
    QWidget window;
    window.resize(50, 50);
    const auto session = Offer(&window);
    // Gives a session that did not wait the chance to register, so that the two checks below can
    // fail.
    QCoreApplication::processEvents();
    EXPECT_FALSE(session->Registered());
    EXPECT_FALSE(client.NameHasOwner()) << "offered before the window was painted";
    window.show();
    // repaint() paints a visible widget at once instead of leaving it to the event loop.
    window.repaint();
    EXPECT_TRUE(ProcessEventsUntil([&] { return session->Registered(); }));
}

TEST_F(MediaSessionOnABus, everyWayPlaybackEndsIsSignalledAsStopped)
{
    const auto session = Offer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return session->Registered(); }));
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    // The failed open stands last because the metadata check after the loop looks at what it
    // leaves behind.
    const Case cases[] = {
        {"a stop press", [this] { playback.Stop(); }},
        {"Escape", [this] { playback.StopIfOpen(); }},
        {"the end of the recording",
         [this] {
             // The notice of the end is a posted event, so it is delivered here before the status
             // is looked at.
             media.FinishPlay(player.DeviceID());
             QCoreApplication::sendPostedEvents();
         }},
        {"a failed open",
         [this] {
             media.FailNextOpen(kFileNotFound, QStringLiteral("gone"));
             EXPECT_THROW(playback.Play(Joke("Bandit", 2)), EMCIDeviceError);
         }},
    };
    for (const Case& c : cases) {
        playback.Play(Joke("Bandit", 1));
        // This wait also puts the last round's "Stopped" behind a newer "Playing". Without it the
        // wait after c.end() could be met by the old signal.
        ASSERT_TRUE(ProcessEventsUntil([&] { return LastStatusSignalled() == QStringLiteral("Playing"); })) << c.what;
        c.end();
        EXPECT_TRUE(ProcessEventsUntil([&] { return LastStatusSignalled() == QStringLiteral("Stopped"); })) << c.what;
        EXPECT_EQ(Status(), QStringLiteral("Stopped")) << c.what;
        EXPECT_EQ(media.Sounding(), 0) << c.what;
    }
    // A failed open leaves no recording open, and so no track to show.
    EXPECT_TRUE(Metadata().isEmpty());
}

TEST_F(MediaSessionOnABus, theNoticeOfACutOffRecordingLeavesTheNextOnePlaying)
{
    const auto session = Offer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return session->Registered(); }));
    playback.Play(Joke("Bandit", 1));
    // Cuts the first recording off. No events run between the two calls, so the first device's
    // notice is still queued.
    playback.Play(Joke("Bandit", 2));
    // Device 1's notice comes only now, while device 2 plays.
    QCoreApplication::sendPostedEvents();
    // Shows that the late notice did reach the player; otherwise the two checks below would prove
    // nothing.
    EXPECT_EQ(player.NotifyValue(), TMPNotifyValues::nvAborted);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    EXPECT_EQ(TitleShown(), Text(Joke("Bandit", 2).title));
}

TEST_F(MediaSessionOnABus, theDesktopsCommandsArePresses)
{
    const auto session = Offer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return session->Registered(); }));
    struct Step {
        const char* method;
        const char* sounding; // the title of the recording sounding afterwards; "" for silence
    };
    // "Долг" is in front; its first joke is the first to play, and the order wraps round the tabs.
    const Step steps[] = {
        {"Play", "Неудачливый сталкер."},
        {"Play", "Неудачливый сталкер."}, // while playing: nothing
        {"Previous", "Два кровососа."},
        {"Next", "Неудачливый сталкер."},
        {"Next", "Два свободовца и такса."},
        {"Pause", ""},
        {"Pause", ""},
        {"PlayPause", "Два свободовца и такса."},
        {"PlayPause", ""},
        {"Play", "Два свободовца и такса."},
        {"Stop", ""},
        {"Stop", ""},
    };
    // One session goes through all the steps, so each starts where the one before ended. Pause
    // falls silent but keeps the place: PlayPause and Play bring the same title back. A second
    // Pause or Stop changes nothing, while PlayPause toggles.
    for (const Step& step : steps) {
        Command("org.mpris.MediaPlayer2.Player", step.method);
        EXPECT_EQ(SoundingTitle(), QString::fromUtf8(step.sounding)) << step.method;
    }
    EXPECT_TRUE(failures.empty());

    // Puts the place at the very end of the list, which the steps above do not reach.
    playback.Play(catalogue::Jokes().back());
    Command("org.mpris.MediaPlayer2.Player", "Next");
    EXPECT_EQ(SoundingTitle(), Text(catalogue::Jokes().front().title)) << "Next wraps round to the first tab";

    Command("org.mpris.MediaPlayer2", "Raise");
    Command("org.mpris.MediaPlayer2", "Quit");
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(quit, 1);
}

TEST_F(MediaSessionOnABus, aCommandThatFailsShowsTheErrorBoxAsAPressDoes)
{
    const auto session = Offer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return session->Registered(); }));
    // Armed before the command, since it is the open made by Next that has to fail.
    media.FailNextOpen(kFileNotFound, QStringLiteral("The recording file is missing."));
    Command("org.mpris.MediaPlayer2.Player", "Next");
    // Comparing the whole list also shows that the error was reported just once.
    EXPECT_EQ(failures, std::vector<QString>{QStringLiteral("The recording file is missing.")});
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));
}

TEST_F(MediaSessionOnABus, leavesTheBusAndThePlaybackWhenItGoes)
{
    auto session = Offer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return session->Registered(); }));
    session.reset();
    // The name is given up through the bus, so the client may see it go a little later.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !client.NameHasOwner(); }));
    EXPECT_FALSE(playback.OnChange) << "the playback would report to a session that is gone";
}

TEST(MediaSessionWithoutABus, offersNothingAndLeavesThePlaybackAlone)
{
    const ScopedOverride<QString> bus(ui::MediaControlsBusAddress(), QString());
    FakeMediaBackend media;
    TComponent owner(nullptr);
    auto* player = new TMediaPlayer(&owner);
    player->SetMediaBackend(&media);
    playback::Playback playback([&]() -> TMediaPlayer& { return *player; },
                                []() -> const catalogue::JokeCategory& { return catalogue::Categories()[0]; });
    ui::MediaSession session(playback, nullptr, {});
    playback.Play(Joke("Svoboda", 4));
    QCoreApplication::processEvents();
    EXPECT_FALSE(session.Registered());
    // With no bus the session must not hook itself to the playback, and the joke plays all the
    // same.
    EXPECT_FALSE(playback.OnChange);
    EXPECT_NE(media.Sounding(), 0);
}

} // namespace
