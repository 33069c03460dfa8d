#include "ui/media_session.h"

#include "platform/core/dispatch.h"
#include "platform/core/scoped_override.h"
#include "platform/media/stream_title.h"
#include "playback/playback.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace ui {

using platform::desktop::NowPlaying;
using platform::desktop::PlayState;

namespace {

QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

platform::desktop::PlayerIdentity Identity()
{
    return {Text(kProgramName), Text(kDesktopId),
            QStringLiteral("anekdoty_tulv.instance%1").arg(QCoreApplication::applicationPid())};
}

NowPlaying TrackOf(const catalogue::JokeEntry& joke, PlayState state)
{
    return {state, QStringLiteral("/io/github/tulv/AnekdotyTulv/joke/") + QString::fromStdString(joke.ResourceName()),
            Text(joke.title), Text(joke.category->caption)};
}

} // namespace

BusSource& MediaControlsBus()
{
    static BusSource source = nullptr;
    return source;
}

MediaSession::~MediaSession()
{
    if (m_player)
        m_player->NoticeObserver = nullptr;
}

void MediaSession::Attach(platform::TMediaPlayer& player)
{
    if (m_player)
        return;
    m_player = &player;
    // A notice names the device whose play ended; one of a device that a later press has closed
    // arrives after the next recording started and says nothing about it.
    player.NoticeObserver = [this](platform::media::DeviceId device) {
        if (device == m_player->DeviceID())
            Stopped();
    };
    if (const BusSource source = MediaControlsBus()) {
        if (const std::optional<QDBusConnection> bus = source()) {
            m_service = platform::desktop::MprisService::Register(
                *bus, Identity(), [this] { platform::Dispatch([this] { StopIfOpen(*m_player); }); });
        }
    }
}

void MediaSession::PlayPressed(platform::TMediaPlayer& player, const catalogue::JokeEntry& joke)
{
    Attach(player);
    const platform::ScopedOverride streamTitle(platform::media::StreamTitle(), Text(joke.title));
    // Every open first closes whatever played, so a failed one leaves silence and no track.
    NowPlaying outcome;
    const auto publishOutcome = qScopeGuard([&] { Publish(outcome); });
    playback::PlayJoke(player, joke);
    // A play that did not start is recorded only, and the device stays silent.
    outcome = TrackOf(joke, player.Error() == platform::media::kNoError ? PlayState::Playing : PlayState::Stopped);
}

void MediaSession::StopPressed(platform::TMediaPlayer& player)
{
    playback::StopPlayback(player);
    Stopped();
}

void MediaSession::StopIfOpen(platform::TMediaPlayer& player)
{
    playback::StopIfOpen(player);
    Stopped();
}

void MediaSession::Stopped()
{
    NowPlaying now = m_now;
    now.state = PlayState::Stopped;
    Publish(now);
}

void MediaSession::Publish(const NowPlaying& now)
{
    m_now = now;
    if (m_service)
        m_service->Publish(now);
}

} // namespace ui
