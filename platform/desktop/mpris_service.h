#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace platform::desktop {

enum class PlayState { Stopped, Playing };

// What the desktop's media controls show: whether something plays, and the track that plays or
// played last.
struct NowPlaying {
    PlayState state = PlayState::Stopped;
    QString trackId; // a D-Bus object path naming the track; empty when there is none
    QString title;
    QString album;

    bool operator==(const NowPlaying&) const = default;
};

struct PlayerIdentity {
    QString identity; // the name people know the program by
    QString desktopEntry; // the desktop id without ".desktop"
    QString busName; // what follows "org.mpris.MediaPlayer2." in the bus name
};

// The session bus when one runs, else nothing. It never has one started: with no address in the
// environment and no socket at $XDG_RUNTIME_DIR/bus the D-Bus library would launch a bus daemon
// that outlives the program.
std::optional<QDBusConnection> SessionBus();

// An MPRIS 2 media player (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2) for a player that plays each track from its start to its end and can
// only stop it: no pause, seek or other track. Stop, and Pause or PlayPause while playing, call
// the given stop. Incoming calls and the signals run on the thread that registered it, and it
// does nothing while the desktop asks nothing: no timer, no polling.
class MprisService {
public:
    // Registers the object and takes the name; nothing when the bus refuses either.
    static std::unique_ptr<MprisService> Register(QDBusConnection connection, const PlayerIdentity& identity,
                                                  std::function<void()> stop);
    // Gives the name and the object up.
    ~MprisService();
    MprisService(const MprisService&) = delete;
    MprisService& operator=(const MprisService&) = delete;

    // Tells the desktop, through PropertiesChanged, what changed since the last call. Playing is
    // published when a track has just started from its beginning; the same track published
    // Playing again while it plays has started over, which the Seeked signal says.
    void Publish(const NowPlaying& now);
    const NowPlaying& Current() const { return m_now; }
    // Microseconds since the track began while it plays, else 0: a track plays at rate 1 and never
    // pauses or seeks, so the time since it started is its position.
    qint64 PositionUs() const;
    const PlayerIdentity& Identity() const { return m_identity; }
    void StopRequested() const;

private:
    MprisService(QDBusConnection connection, PlayerIdentity identity, std::function<void()> stop);

    QDBusConnection m_connection;
    PlayerIdentity m_identity;
    std::function<void()> m_stop;
    std::unique_ptr<QObject> m_object; // carries the two adaptors
    NowPlaying m_now;
    QElapsedTimer m_playingSince;
};

} // namespace platform::desktop
