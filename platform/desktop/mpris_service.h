#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace platform::desktop {

enum class PlayState { Stopped, Playing, Paused };

// What the desktop's media controls show: whether something plays, and the track that plays or
// played last.
struct NowPlaying {
    PlayState state = PlayState::Stopped;
    QString trackId; // a D-Bus object path naming the track; empty when there is none
    QString title;
    QString album;
    QString artist;
    qint64 lengthUs = 0; // 0 when unknown
    QString artUrl; // a file: URL of a picture for the track; empty for none
    bool goesOn = false; // Playing from where a pause of the same track left it

    bool operator==(const NowPlaying&) const = default;
};

struct PlayerIdentity {
    QString identity; // the name people know the program by
    QString desktopEntry; // the desktop id without ".desktop"
    QString busName; // what follows "org.mpris.MediaPlayer2." in the bus name
};

// What the desktop asks of the player.
enum class MprisCommand { Play, Pause, PlayPause, Stop, Next, Previous, Raise, Quit };

// An MPRIS 2 media player (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2) for a player that plays each track from its start: it can play, pause
// and go on, stop, go to the next or previous track, be raised and be told to quit, but not seek. Each command reaches
// the owner after the desktop's call has been answered, through the event loop, so a command that shows an error box
// never keeps the caller waiting. Incoming calls and signals run on the thread that made it, and nothing here waits for
// the bus: the name is asked for and given up without waiting for the answer. No timer, no polling.
class MprisService {
public:
    // Exports the object on `connection` and asks for the name; the desktop finds the player once
    // the bus has granted it (Registered()).
    MprisService(QDBusConnection connection, PlayerIdentity identity, std::function<void(MprisCommand)> onCommand);
    // Gives the name, if it was granted, and the object up.
    ~MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    bool Registered() const { return m_registered; }
    // Called once the bus has granted the name.
    void SetRegisteredHandler(std::function<void()> handler) { m_onRegistered = std::move(handler); }

    // Tells the desktop, through PropertiesChanged, what changed since the last call. Playing is
    // published when a track has just started from its beginning, or goes on after a pause of
    // the same track; the same track published Playing again while it plays has started over,
    // which the Seeked signal says.
    void Publish(const NowPlaying& now);
    const NowPlaying& Current() const { return m_now; }
    // Where the track stands, in microseconds: a track plays at rate 1 and never seeks, so its
    // position is the time it has played since it began; a paused track keeps the position it
    // stopped at; a stopped one stands at 0.
    qint64 PositionUs() const;
    const PlayerIdentity& Identity() const { return m_identity; }
    void Command(MprisCommand command);

private:
    void NameReplied(bool granted);

    QDBusConnection m_connection;
    PlayerIdentity m_identity;
    std::function<void(MprisCommand)> m_onCommand;
    std::function<void()> m_onRegistered;
    std::unique_ptr<QObject> m_object; // carries the two adaptors
    bool m_exported = false;
    bool m_registered = false;
    NowPlaying m_now;
    QElapsedTimer m_playingSince;
    qint64 m_playedBeforeUs = 0; // the time the track played before m_playingSince, over its pauses
};

} // namespace platform::desktop
