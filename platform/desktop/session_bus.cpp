#include "platform/desktop/session_bus.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace platform::desktop {
namespace {

// What Qt is told instead of the session bus: no socket can be there, so connecting fails at
// once, quietly, and the D-Bus library does not go on to launch a bus.
constexpr char kRefusingAddress[] = "unix:path=/dev/null";
constexpr auto kRetryInterval = std::chrono::seconds(2);

} // namespace

QString SessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtimeDir + QStringLiteral("/bus");
    if (runtimeDir.isEmpty() || !QFileInfo::exists(socket))
        return {};
    return QStringLiteral("unix:path=") + socket;
}

BusAnswer KnockAt(const QString& address, std::chrono::milliseconds limit, int wake)
{
    BusConversation conversation;
    return conversation.Open(address, BusClock::now() + limit, wake);
}

QString GuardSessionBus()
{
    const QString address = SessionBusAddress();
    qputenv("DBUS_SESSION_BUS_ADDRESS", kRefusingAddress);
    return address;
}

BusConnector::BusConnector(QString address, QString connectionName, std::function<void(QDBusConnection)> onConnected)
    : m_onConnected(std::move(onConnected))
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread(
        [this, address = std::move(address), name = std::move(connectionName)] { Run(address, name); });
}

BusConnector::~BusConnector()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopRequested.notify_all();
    if (m_wake[1] >= 0) [[maybe_unused]]
        const ssize_t written = ::write(m_wake[1], "x", 1);
    m_thread.join();
    for (const int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void BusConnector::Run(QString address, QString connectionName)
{
    for (;;) {
        const BusAnswer answer = KnockAt(address, kBusAnswerLimit, m_wake[0]);
        if (answer == BusAnswer::Absent)
            return;
        if (answer == BusAnswer::Silent) {
            std::unique_lock lock(m_mutex);
            if (m_stopRequested.wait_for(lock, kRetryInterval, [this] { return m_stopping; }))
                return;
            continue;
        }
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        // Opening the socket takes no answer from the bus; the messages sent from here on wait in
        // the connection until the bus reads them, and their answers come through Qt's D-Bus
        // thread whenever they come.
        QDBusConnection connection = QDBusConnection::connectToPeer(address, connectionName);
        if (!connection.isConnected()) {
            QDBusConnection::disconnectFromPeer(connectionName);
            return;
        }
        connection.asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("Hello")));
        {
            const std::lock_guard lock(m_mutex);
            m_connection = connection;
        }
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
        return;
    }
}

void BusConnector::Deliver()
{
    std::optional<QDBusConnection> connection;
    {
        const std::lock_guard lock(m_mutex);
        connection.swap(m_connection);
    }
    if (connection)
        m_onConnected(*connection);
}

} // namespace platform::desktop
