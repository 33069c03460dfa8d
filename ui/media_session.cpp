/*
 * Offers a playback to the desktop's media controls over the session bus and carries their
 * commands back. A session waits for the window's first paint, or goes ahead at once without a
 * window, and then starts a connector if a bus address is set. When the connection arrives, the
 * service is built, the current state is published and the playback's change callback is hooked
 * up. From then on state flows out through Track and commands flow in through Execute.
 */
#include "ui/media_session.h"

#include "platform/core/dispatch.h"
#include "platform/core/text.h"
#include "platform/desktop/program_identity.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace ui {

using platform::Text;
using platform::desktop::MprisCommand;

namespace {

platform::desktop::PlayerIdentity Identity()
{
    // The process id keeps the names of two running copies apart: process 4242 gives
    // "anekdoty_tulv.instance4242".
    return {Text(platform::desktop::kProgramName), Text(platform::desktop::kDesktopId),
            QStringLiteral("anekdoty_tulv.instance%1").arg(QCoreApplication::applicationPid())};
}

// The program's icon as installed: beside the executable's own prefix first, then wherever the
// desktop looks for icons. Empty when it is not installed (a build tree).
QString InstalledIconPath()
{
    const QString relative = QStringLiteral("icons/hicolor/256x256/apps/") + Text(platform::desktop::kDesktopId)
        + QStringLiteral(".png");
    QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + relative;
    if (!QFileInfo::exists(path))
        path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
    // Resolves the "/../" and any symbolic links. It yields an empty string if the file has
    // vanished since the check.
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// Where the program is not installed, the icon that it carries, written once as a picture to the
// user's cache, since the desktop takes the picture by its file. Empty when it cannot be written.
QString CachedIconPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + Text(platform::desktop::kDesktopId) + QStringLiteral("/icon.png");
    if (QFileInfo(path).isFile())
        return path;
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    // The size check must come before max_element, whose result could not be dereferenced for an
    // empty list.
    if (sizes.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    const QSize largest = *std::max_element(sizes.begin(), sizes.end(),
                                            [](QSize a, QSize b) { return a.width() < b.width(); });
    // QSaveFile puts the picture in place only on commit, so a failed write leaves no partial file
    // for the check above to accept on later runs.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !icon.pixmap(largest).save(&file, "PNG") || !file.commit())
        return {};
    return path;
}

QString IconUrl()
{
    QString path = InstalledIconPath();
    if (path.isEmpty())
        path = CachedIconPath();
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

// An object counts as within itself. A null object or a null ancestor gives false.
bool IsWithin(const QObject* object, const QObject* ancestor)
{
    for (; object; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

} // namespace

// Calls back once, a turn of the event loop after the first paint of a window or of any widget
// in it, so that the paint and its flush to the screen come first.
class MediaSession::FirstPaint : public QObject {
public:
    FirstPaint(QObject* window, std::function<void()> then) : m_window(window), m_then(std::move(then))
    {
        // Filtering on the application shows the paints of child widgets too; a filter on the
        // window would see only its own events.
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_then && event->type() == QEvent::Paint && IsWithin(watched, m_window)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The exchange empties m_then, so a second paint cannot schedule another call. With
            // this as context, destroying the object first cancels the pending call.
            QTimer::singleShot(0, this, std::exchange(m_then, nullptr));
        }
        return false;
    }

private:
    // Only compared by address, never dereferenced.
    QObject* m_window;
    std::function<void()> m_then;
};

QString& MediaControlsBusAddress()
{
    static QString address;
    return address;
}

MediaSession::MediaSession(playback::Playback& playback, QObject* window, WindowActions actions)
    : m_playback(playback), m_actions(std::move(actions))
{
    static std::atomic<int> sessions{0};
    // Qt looks connections up by name across the process, so each session needs its own: the first
    // gets "tulv-media-controls-1", the second ends in 2.
    m_connectionName = QStringLiteral("tulv-media-controls-%1").arg(++sessions);
    if (window)
        m_firstPaint = std::make_unique<FirstPaint>(window, [this] { Offer(); });
    else
        Offer();
}

MediaSession::~MediaSession()
{
    // The callback captures this, and the playback lives on after the session.
    m_playback.OnChange = nullptr;
    if (!m_connector)
        return;
    m_connector.reset();
    m_service.reset();
    // Closing the connection, made or still on its way here, gives up whatever the bus holds
    // for it.
    QDBusConnection::disconnectFromPeer(m_connectionName);
}

void MediaSession::SetRegisteredHandler(std::function<void()> handler)
{
    // Kept as well as passed on, so the handler may be set before or after the connection is made.
    m_onRegistered = std::move(handler);
    if (m_service)
        m_service->SetRegisteredHandler(m_onRegistered);
}

void MediaSession::Offer()
{
    const QString address = MediaControlsBusAddress();
    if (address.isEmpty())
        return;
    // Set before connecting, because Connected publishes a track that carries it.
    m_artUrl = IconUrl();
    m_connector = std::make_unique<platform::desktop::BusConnector>(
        address, m_connectionName, [this](const QDBusConnection& connection) { Connected(connection); });
}

void MediaSession::Connected(const QDBusConnection& connection)
{
    // The inner lambda borrows command by reference, so it relies on Dispatch running it before
    // returning.
    m_service = std::make_unique<platform::desktop::MprisService>(
        connection, Identity(), [this](MprisCommand command) { platform::Dispatch([&] { Execute(command); }); });
    m_service->SetRegisteredHandler(m_onRegistered);
    m_service->Publish(Track(m_playback.Now()));
    // Hooked up last, since the callback dereferences m_service.
    m_playback.OnChange = [this](const playback::NowPlaying& now) { m_service->Publish(Track(now)); };
}

void MediaSession::Execute(MprisCommand command)
{
    switch (command) {
    case MprisCommand::Play: m_playback.PlayLast(); break;
    case MprisCommand::Pause: m_playback.Pause(); break;
    case MprisCommand::PlayPause: m_playback.PlayPause(); break;
    case MprisCommand::Stop: m_playback.StopIfOpen(); break;
    case MprisCommand::Next: m_playback.Next(); break;
    case MprisCommand::Previous: m_playback.Previous(); break;
    case MprisCommand::Raise:
        // Either window action may be left empty, and calling an empty std::function throws.
        if (m_actions.raise)
            m_actions.raise();
        break;
    case MprisCommand::Quit:
        if (m_actions.quit)
            m_actions.quit();
        break;
    }
}

platform::desktop::NowPlaying MediaSession::Track(const playback::NowPlaying& now) const
{
    platform::desktop::NowPlaying track;
    switch (now.state) {
    case playback::PlayState::Playing: track.state = platform::desktop::PlayState::Playing; break;
    case playback::PlayState::Paused: track.state = platform::desktop::PlayState::Paused; break;
    case playback::PlayState::Stopped: track.state = platform::desktop::PlayState::Stopped; break;
    }
    track.goesOn = now.goesOn;
    // Without a joke only the state and goesOn are filled in.
    if (!now.joke)
        return track;
    // MPRIS track ids are D-Bus object paths, so the resource name may hold only ASCII letters,
    // digits and underscores.
    track.trackId = QStringLiteral("/io/github/tulv/AnekdotyTulv/joke/")
        + QString::fromStdString(now.joke->ResourceName());
    track.title = Text(now.joke->title);
    track.album = Text(now.joke->category->caption);
    track.artist = Text(platform::desktop::kProgramName);
    // Milliseconds to microseconds: 90,000 becomes 90,000,000. Widening first matters because a
    // signed 32-bit product would overflow beyond 2,147,483 ms, about 36 minutes.
    track.lengthUs = qint64(now.lengthMs) * 1000;
    track.artUrl = m_artUrl;
    return track;
}

} // namespace ui
