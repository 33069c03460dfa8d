#include "catalogue/catalogue.h"
#include "platform/core/exceptions.h"
#include "platform/core/scoped_override.h"
#include "platform/media/stream_title.h"
#include "playback/playback.h"
#include "private_bus.h"
#include "support/fake_media_backend.h"
#include "ui/media_session.h"

#include <QCoreApplication>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::media;
using testsupport::FakeMediaBackend;
using testsupport::MetadataOf;
using testsupport::MprisClient;
using testsupport::ProcessEventsUntil;

namespace {

const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

const catalogue::JokeEntry& Joke(std::string_view category, int n)
{
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        if (joke.category->folder == category && joke.n == n)
            return joke;
    }
    throw std::logic_error("no such joke");
}

// Notes the stream title that each open sees, as a sound sink would when it creates its stream.
class TitleNotingBackend : public FakeMediaBackend {
public:
    ErrorCode Open(const QString& path, DeviceId& device) override
    {
        titlesAtOpen.push_back(StreamTitle());
        return FakeMediaBackend::Open(path, device);
    }
    std::vector<QString> titlesAtOpen;
};

std::optional<QDBusConnection> PrivateBus()
{
    return testsupport::ConnectToPrivateBus();
}

QString OwnBusName()
{
    return QStringLiteral("org.mpris.MediaPlayer2.anekdoty_tulv.instance%1").arg(QCoreApplication::applicationPid());
}

class MediaSessionOnABus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testsupport::PrivateBusAddress().isEmpty()) << "cannot start dbus-daemon (tools/install-deps.sh)";
        player.SetMediaBackend(&media);
    }

    QString Status() { return client.Get(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
    QString LastStatusSignalled() const
    {
        for (auto change = client.changes.rbegin(); change != client.changes.rend(); ++change) {
            if (change->contains(QStringLiteral("PlaybackStatus")))
                return change->value(QStringLiteral("PlaybackStatus")).toString();
        }
        return {};
    }

    const ScopedOverride<ui::BusSource> bus{ui::MediaControlsBus(), &PrivateBus};
    TitleNotingBackend media;
    TComponent owner{nullptr};
    TMediaPlayer& player = *new TMediaPlayer(&owner);
    ui::MediaSession session;
    MprisClient client{OwnBusName()};
};

TEST_F(MediaSessionOnABus, aPlayPressRegistersAndTellsTheTitleAndPageAndTitlesTheStream)
{
    EXPECT_FALSE(client.NameHasOwner()) << "registered before anything played";
    const catalogue::JokeEntry& joke = Joke("Dolg", 5);
    session.PlayPressed(player, joke);

    ASSERT_TRUE(session.Registered());
    EXPECT_EQ(media.Sounding(), player.DeviceID());
    EXPECT_EQ(media.titlesAtOpen, std::vector<QString>{Text(joke.title)});
    EXPECT_TRUE(StreamTitle().isEmpty()) << "the title outlived the press";
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    const QVariantMap metadata = MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata")));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), Text(joke.title));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Долг"));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/io/github/tulv/AnekdotyTulv/joke/djoke_5"));
}

TEST_F(MediaSessionOnABus, everyWayPlaybackEndsIsSignalledAsStopped)
{
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"a stop press", [this] { session.StopPressed(player); }},
        {"Escape", [this] { session.StopIfOpen(player); }},
        {"the end of the recording",
         [this] {
             media.FinishPlay(player.DeviceID());
             QCoreApplication::sendPostedEvents();
         }},
        {"a failed open",
         [this] {
             media.FailNextOpen(kFileNotFound, QStringLiteral("gone"));
             EXPECT_THROW(session.PlayPressed(player, Joke("Bandit", 2)), EMCIDeviceError);
         }},
    };
    for (const Case& c : cases) {
        session.PlayPressed(player, Joke("Bandit", 1));
        ASSERT_TRUE(ProcessEventsUntil([&] { return LastStatusSignalled() == QStringLiteral("Playing"); })) << c.what;
        c.end();
        EXPECT_TRUE(ProcessEventsUntil([&] { return LastStatusSignalled() == QStringLiteral("Stopped"); })) << c.what;
        EXPECT_EQ(Status(), QStringLiteral("Stopped")) << c.what;
        EXPECT_EQ(media.Sounding(), 0) << c.what;
    }
    // A failed open leaves no recording open, and so no track to show.
    EXPECT_TRUE(MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata"))).isEmpty());
}

TEST_F(MediaSessionOnABus, theNoticeOfACutOffRecordingLeavesTheNextOnePlaying)
{
    session.PlayPressed(player, Joke("Bandit", 1));
    session.PlayPressed(player, Joke("Bandit", 2));
    // Device 1's notice comes only now, while device 2 plays.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(player.NotifyValue(), TMPNotifyValues::nvAborted);
    EXPECT_EQ(Status(), QStringLiteral("Playing"));
    EXPECT_EQ(
        MetadataOf(client.Get(kPlayer, QStringLiteral("Metadata"))).value(QStringLiteral("xesam:title")).toString(),
        Text(Joke("Bandit", 2).title));
}

TEST_F(MediaSessionOnABus, stopFromTheDesktopStopsThePlayer)
{
    session.PlayPressed(player, Joke("Monolith", 3));
    ASSERT_NE(media.Sounding(), 0);
    const QDBusMessage reply = client.Call(QStringLiteral("Stop"));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(media.Sounding(), 0);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_EQ(Status(), QStringLiteral("Stopped"));

    // With the recording stopped, play/pause does nothing; a second Stop stops again, harmlessly.
    media.calls.clear();
    client.Call(QStringLiteral("PlayPause"));
    EXPECT_TRUE(media.calls.empty());
}

TEST_F(MediaSessionOnABus, leavesTheBusAndThePlayerWhenItGoes)
{
    auto own = std::make_unique<ui::MediaSession>();
    own->PlayPressed(player, Joke("Bandit", 1));
    ASSERT_TRUE(client.NameHasOwner());
    own.reset();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !client.NameHasOwner(); }));
    EXPECT_FALSE(player.NoticeObserver) << "the player would report to a session that is gone";
}

// Without a bus a press does exactly what playback does, to the same calls and the same failures.
TEST(MediaSessionWithoutABus, playsAndStopsExactlyAsPlaybackDoes)
{
    const auto pressEverything = [](auto&& play, auto&& stop, auto&& escape, FakeMediaBackend& media) {
        std::vector<std::string> failures;
        const auto attempt = [&](auto&& step) {
            try {
                step();
            } catch (const EMCIDeviceError& e) {
                failures.push_back(e.Message().toStdString());
            }
        };
        attempt(stop);
        attempt(escape);
        attempt([&] { play(Joke("Svoboda", 4)); });
        attempt(stop);
        attempt(escape);
        media.FailNextOpen(kFileNotFound, QStringLiteral("gone"));
        attempt([&] { play(Joke("Voenie", 1)); });
        attempt(stop);
        return failures;
    };

    for (const ui::BusSource source :
         {ui::BusSource{nullptr}, ui::BusSource{[] { return std::optional<QDBusConnection>(); }}}) {
        const ScopedOverride<ui::BusSource> bus(ui::MediaControlsBus(), source);
        FakeMediaBackend plain;
        FakeMediaBackend withSession;
        TComponent owner(nullptr);
        auto* plainPlayer = new TMediaPlayer(&owner);
        auto* sessionPlayer = new TMediaPlayer(&owner);
        plainPlayer->SetMediaBackend(&plain);
        sessionPlayer->SetMediaBackend(&withSession);
        ui::MediaSession session;

        const auto plainFailures = pressEverything(
            [&](const catalogue::JokeEntry& joke) { playback::PlayJoke(*plainPlayer, joke); },
            [&] { playback::StopPlayback(*plainPlayer); }, [&] { playback::StopIfOpen(*plainPlayer); }, plain);
        const auto sessionFailures = pressEverything(
            [&](const catalogue::JokeEntry& joke) { session.PlayPressed(*sessionPlayer, joke); },
            [&] { session.StopPressed(*sessionPlayer); }, [&] { session.StopIfOpen(*sessionPlayer); }, withSession);

        EXPECT_EQ(withSession.calls, plain.calls);
        EXPECT_EQ(sessionFailures, plainFailures);
        EXPECT_EQ(sessionFailures.size(), 3u);
        EXPECT_FALSE(session.Registered());
    }
}

} // namespace
