/*
 * Shows a player to the desktop over D-Bus and brings the desktop's requests back to the owner.
 * Two adaptors on one QObject answer for the two interfaces: property reads take the service's
 * stored state, and slots go through Command to the owner's callback. Publish works the other way,
 * comparing the new state with the stored one and sending signals for the difference. The position
 * is worked out from a running clock whenever it is asked for. The object is exported before the
 * bus name is requested, and the name is released before the object is withdrawn.
 */
#include "platform/desktop/mpris_service.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace platform::desktop {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// RequestName's flag and answers, as the D-Bus protocol defines them.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
// Shares the number 4 with the flag above, but this one is an answer and that one is sent.
constexpr uint kAlreadyOwner = 4;

QString StatusText(PlayState state)
{
    switch (state) {
    case PlayState::Playing: return QStringLiteral("Playing");
    case PlayState::Paused: return QStringLiteral("Paused");
    case PlayState::Stopped: break;
    }
    // Stopped breaks out of the switch to here, so a value outside the enum also gets a valid
    // status.
    return QStringLiteral("Stopped");
}

QVariantMap MetadataOf(const NowPlaying& now)
{
    QVariantMap metadata;
    // An empty string is no valid D-Bus object path, so without a track the whole map stays empty.
    if (now.trackId.isEmpty())
        return metadata;
    // The value must have the object path type; a plain QString would go out as a D-Bus string.
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(now.trackId)));
    metadata.insert(QStringLiteral("xesam:title"), now.title);
    metadata.insert(QStringLiteral("xesam:album"), now.album);
    // The key holds a list of names, so a single artist goes in as a list of one.
    if (!now.artist.isEmpty())
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{now.artist});
    // Leaving the key out says the length is unknown, where a 0 would state a length.
    if (now.lengthUs > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(now.lengthUs));
    if (!now.artUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), now.artUrl);
    return metadata;
}

// Takes a by value so that it can level state and goesOn before comparing what is left. A
// different title or length under the same trackId therefore counts as another track, and Publish
// then sends new metadata and starts the position from 0.
bool SameTrack(NowPlaying a, const NowPlaying& b)
{
    a.state = b.state;
    a.goesOn = b.goesOn;
    return a == b;
}

QString BusNameOf(const PlayerIdentity& identity)
{
    return QStringLiteral("org.mpris.MediaPlayer2.") + identity.busName;
}

} // namespace

// org.mpris.MediaPlayer2: who the player is.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ Yes)
    Q_PROPERTY(bool CanRaise READ Yes)
    Q_PROPERTY(bool HasTrackList READ No)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ Nothing)
    Q_PROPERTY(QStringList SupportedMimeTypes READ Nothing)

public:
    MprisRootAdaptor(QObject* object, MprisService& service) : QDBusAbstractAdaptor(object), m_service(service) { }

    bool Yes() const { return true; }
    bool No() const { return false; }
    QString Identity() const { return m_service.Identity().identity; }
    QString DesktopEntry() const { return m_service.Identity().desktopEntry; }
    QStringList Nothing() const { return {}; }

public slots:
    void Raise() { m_service.Command(MprisCommand::Raise); }
    void Quit() { m_service.Command(MprisCommand::Quit); }

private:
    MprisService& m_service;
};

// org.mpris.MediaPlayer2.Player: the status, the track and the commands.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ Yes)
    Q_PROPERTY(bool CanGoPrevious READ Yes)
    Q_PROPERTY(bool CanPlay READ Yes)
    Q_PROPERTY(bool CanPause READ Yes)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)

public:
    MprisPlayerAdaptor(QObject* object, MprisService& service) : QDBusAbstractAdaptor(object), m_service(service) { }

    QString PlaybackStatus() const { return StatusText(m_service.Current().state); }
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return MetadataOf(m_service.Current()); }
    // The program has no volume of its own; the desktop's mixer sets the stream's.
    double Volume() const { return 1.0; }
    // Publish does not put Position into PropertiesChanged, so a client reads it here and learns
    // of a restart from Seeked.
    qlonglong Position() const { return m_service.PositionUs(); }
    bool Yes() const { return true; }
    bool No() const { return false; }

public slots:
    void Play() { m_service.Command(MprisCommand::Play); }
    void Pause() { m_service.Command(MprisCommand::Pause); }
    void PlayPause() { m_service.Command(MprisCommand::PlayPause); }
    void Stop() { m_service.Command(MprisCommand::Stop); }
    void Next() { m_service.Command(MprisCommand::Next); }
    void Previous() { m_service.Command(MprisCommand::Previous); }
    // With CanSeek false the interface asks these to do nothing; a URI is not something it plays.
    void Seek(qlonglong) { }
    void SetPosition(const QDBusObjectPath&, qlonglong) { }
    void OpenUri(const QString&) { }

signals:
    void Seeked(qlonglong position);

private:
    MprisService& m_service;
};

MprisService::MprisService(QDBusConnection connection, PlayerIdentity identity,
                           std::function<void(MprisCommand)> onCommand)
    : m_connection(std::move(connection)),
      m_identity(std::move(identity)),
      m_onCommand(std::move(onCommand)),
      m_object(std::make_unique<QObject>())
{
    // The adaptors are children of m_object, which deletes them. Both exist before the object is
    // registered, so the first caller finds both interfaces.
    new MprisRootAdaptor(m_object.get(), *this);
    new MprisPlayerAdaptor(m_object.get(), *this);
    if (!m_connection.isConnected())
        return;
    m_exported = m_connection.registerObject(kObjectPath, m_object.get(), QDBusConnection::ExportAdaptors);
    if (!m_exported)
        return;
    // Without the name the desktop would never find the object. The answer comes through the
    // event loop: a bus that stopped answering costs the window nothing.
    QDBusMessage request = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                          QStringLiteral("RequestName"));
    request << BusNameOf(m_identity) << kDoNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(request), m_object.get());
    // m_object is the context as well as the watcher's parent: once it is destroyed, a late answer
    // can no longer reach the captured this.
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, m_object.get(), [this](QDBusPendingCallWatcher* call) {
            // An error, or an answer of another type, makes the reply an error. With kDoNotQueue a
            // name held by another program is refused rather than queued for, so anything but 1 or
            // 4 counts as not granted.
            const QDBusPendingReply<uint> reply = *call;
            call->deleteLater();
            NameReplied(!reply.isError() && (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner));
        });
}

MprisService::~MprisService()
{
    if (m_registered) {
        QDBusMessage release = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                              QStringLiteral("ReleaseName"));
        release << BusNameOf(m_identity);
        // Sent, not waited for: the bus may have stopped answering.
        m_connection.send(release);
    }
    // QDBusConnection is a shared handle, and the connection behind it may outlive this service.
    if (m_exported)
        m_connection.unregisterObject(kObjectPath);
}

// Sets the flag before calling the handler, so Registered() is already true inside it. A refusal
// calls nothing, and a handler set after the answer has come is not called for it.
void MprisService::NameReplied(bool granted)
{
    m_registered = granted;
    if (granted && m_onRegistered)
        m_onRegistered();
}

void MprisService::Command(MprisCommand command)
{
    // After the reply: the call's answer leaves before the command runs.
    QTimer::singleShot(0, m_object.get(), [this, command] {
        // Calling an empty std::function would throw, so an owner may pass none. Commands still
        // queued when m_object is destroyed are dropped with it.
        if (m_onCommand)
            m_onCommand(command);
    });
}

// Everything is compared with m_now before m_now is replaced. Example: a track paused after 3 s
// stores 3000000; published Playing with goesOn it keeps that and restarts the clock, so 2 s later
// PositionUs gives 5000000. Without goesOn it would give 2000000.
void MprisService::Publish(const NowPlaying& now)
{
    QVariantMap changed;
    if (now.state != m_now.state)
        changed.insert(QStringLiteral("PlaybackStatus"), StatusText(now.state));
    if (!SameTrack(now, m_now))
        changed.insert(QStringLiteral("Metadata"), MetadataOf(now));
    // The same track started again while it played: only its position says so.
    const bool restarted = now.state == PlayState::Playing && changed.isEmpty();
    const bool resumed = now.goesOn && m_now.state == PlayState::Paused && SameTrack(now, m_now);
    // Must be read before the clock and m_now change below, since PositionUs depends on both.
    const qint64 played = PositionUs();
    if (now.state == PlayState::Playing) {
        m_playedBeforeUs = resumed ? played : 0;
        m_playingSince.start();
    } else {
        // Pausing the same track freezes its position, and a repeated Paused keeps it. Stopping,
        // or pausing on another track, sets it to 0.
        m_playedBeforeUs = now.state == PlayState::Paused && SameTrack(now, m_now) ? played : 0;
        m_playingSince.invalidate();
    }
    m_now = now;

    // The state above is kept even without a bus, so Current() and PositionUs() stay right; only
    // the signals are skipped.
    if (!m_exported)
        return;
    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The last argument lists properties whose values were left out; it is empty because the
        // new values are sent along.
        signal << kPlayerInterface << changed << QStringList();
        m_connection.send(signal);
    }
    if (restarted) {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
        // The cast fixes the D-Bus type as a 64-bit integer; a bare 0 would be sent as a 32-bit
        // one.
        signal << qlonglong(0);
        m_connection.send(signal);
    }
}

// Adds the running stretch to the time stored before it: 1500000 ns on the clock adds 1500 µs.
// When not playing, the stored time is the whole answer.
qint64 MprisService::PositionUs() const
{
    if (m_now.state != PlayState::Playing || !m_playingSince.isValid())
        return m_playedBeforeUs;
    return m_playedBeforeUs + m_playingSince.nsecsElapsed() / 1000;
}

} // namespace platform::desktop

#include "mpris_service.moc"
