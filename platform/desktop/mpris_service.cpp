#include "platform/desktop/mpris_service.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

namespace platform::desktop {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

QString StatusText(PlayState state)
{
    return state == PlayState::Playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MetadataOf(const NowPlaying& now)
{
    QVariantMap metadata;
    if (now.trackId.isEmpty())
        return metadata;
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(now.trackId)));
    metadata.insert(QStringLiteral("xesam:title"), now.title);
    metadata.insert(QStringLiteral("xesam:album"), now.album);
    return metadata;
}

} // namespace

// org.mpris.MediaPlayer2: who the player is. It cannot be raised or told to quit.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    MprisRootAdaptor(QObject* object, const MprisService& service)
        : QDBusAbstractAdaptor(object), m_service(service) { }

    bool CanQuit() const { return false; }
    bool CanRaise() const { return false; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return m_service.Identity().identity; }
    QString DesktopEntry() const { return m_service.Identity().desktopEntry; }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    // With CanRaise and CanQuit false the interface asks these to do nothing.
    void Raise() { }
    void Quit() { }

private:
    const MprisService& m_service;
};

// org.mpris.MediaPlayer2.Player: the status, the track and Stop.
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
    Q_PROPERTY(bool CanGoNext READ No)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ No)
    Q_PROPERTY(bool CanPause READ No)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    MprisPlayerAdaptor(QObject* object, const MprisService& service) : QDBusAbstractAdaptor(object), m_service(service)
    {
    }

    QString PlaybackStatus() const { return StatusText(m_service.Current().state); }
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return MetadataOf(m_service.Current()); }
    // The program has no volume of its own; the desktop's mixer sets the stream's.
    double Volume() const { return 1.0; }
    qlonglong Position() const { return m_service.PositionUs(); }
    bool No() const { return false; }
    bool CanControl() const { return true; }

public slots:
    void Stop() { m_service.StopRequested(); }
    // A media key's play/pause on a playing track is the only way to silence it from the keyboard.
    void Pause() { StopIfPlaying(); }
    void PlayPause() { StopIfPlaying(); }
    // With CanPlay, CanGoNext, CanGoPrevious and CanSeek false the interface asks these to do nothing.
    void Play() { }
    void Next() { }
    void Previous() { }
    void Seek(qlonglong) { }
    void SetPosition(const QDBusObjectPath&, qlonglong) { }
    void OpenUri(const QString&) { }

signals:
    void Seeked(qlonglong position);

private:
    void StopIfPlaying()
    {
        if (m_service.Current().state == PlayState::Playing)
            m_service.StopRequested();
    }

    const MprisService& m_service;
};

std::optional<QDBusConnection> SessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtimeDir.isEmpty() || !QFileInfo::exists(runtimeDir + QStringLiteral("/bus")))
            return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

MprisService::MprisService(QDBusConnection connection, PlayerIdentity identity, std::function<void()> stop)
    : m_connection(std::move(connection)),
      m_identity(std::move(identity)),
      m_stop(std::move(stop)),
      m_object(std::make_unique<QObject>())
{
    new MprisRootAdaptor(m_object.get(), *this);
    new MprisPlayerAdaptor(m_object.get(), *this);
}

std::unique_ptr<MprisService> MprisService::Register(QDBusConnection connection, const PlayerIdentity& identity,
                                                     std::function<void()> stop)
{
    if (!connection.isConnected())
        return nullptr;
    std::unique_ptr<MprisService> service(new MprisService(connection, identity, std::move(stop)));
    if (!connection.registerObject(kObjectPath, service->m_object.get(), QDBusConnection::ExportAdaptors))
        return nullptr;
    // Without the name the desktop would never find the object.
    if (!connection.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + identity.busName)) {
        connection.unregisterObject(kObjectPath);
        return nullptr;
    }
    return service;
}

MprisService::~MprisService()
{
    m_connection.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.") + m_identity.busName);
    m_connection.unregisterObject(kObjectPath);
}

void MprisService::Publish(const NowPlaying& now)
{
    QVariantMap changed;
    if (now.state != m_now.state)
        changed.insert(QStringLiteral("PlaybackStatus"), StatusText(now.state));
    if (now.trackId != m_now.trackId || now.title != m_now.title || now.album != m_now.album)
        changed.insert(QStringLiteral("Metadata"), MetadataOf(now));
    // The same track started again while it played: only its position says so.
    const bool restarted = now.state == PlayState::Playing && changed.isEmpty();
    if (now.state == PlayState::Playing)
        m_playingSince.start();
    else
        m_playingSince.invalidate();
    m_now = now;

    if (!changed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        m_connection.send(signal);
    }
    if (restarted) {
        QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
        signal << qlonglong(0);
        m_connection.send(signal);
    }
}

qint64 MprisService::PositionUs() const
{
    if (m_now.state != PlayState::Playing || !m_playingSince.isValid())
        return 0;
    return m_playingSince.nsecsElapsed() / 1000;
}

void MprisService::StopRequested() const
{
    if (m_stop)
        m_stop();
}

} // namespace platform::desktop

#include "mpris_service.moc"
