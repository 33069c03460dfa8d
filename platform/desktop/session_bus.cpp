#include "platform/desktop/session_bus.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// What Qt is told when the session bus must not be used: no socket can be there, so connecting
// fails at once, quietly, and the D-Bus library does not go on to launch a bus.
constexpr char kRefusingAddress[] = "unix:path=/dev/null";
constexpr auto kRetryInterval = std::chrono::seconds(2);

// A file descriptor closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The value of an address key, with the D-Bus escapes (%xx) undone.
QByteArray Unescaped(const QString& value)
{
    return QByteArray::fromPercentEncoding(value.toUtf8());
}

// How a wait for the bus ended.
enum class Wait { Ready, TimedOut, Woken };

Wait WaitFor(int fd, short events, Clock::time_point deadline, int wake)
{
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Wait::TimedOut;
        const int ready = ::poll(fds, wake >= 0 ? 2 : 1, int(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::TimedOut;
        if (wake >= 0 && (fds[1].revents & POLLIN))
            return Wait::Woken;
        if (fds[0].revents)
            return Wait::Ready;
    }
}

// Opens the authentication as every client does (a nul byte, then AUTH EXTERNAL with the user id
// in hexadecimal digits) and waits for the first line back. Any line at all is an answer.
BusAnswer Converse(int fd, Clock::time_point deadline, int wake)
{
    QByteArray hello("\0AUTH EXTERNAL ", 15);
    hello += QByteArray::number(::getuid()).toHex() + "\r\n";
    qsizetype sent = 0;
    while (sent < hello.size()) {
        const ssize_t written = ::send(fd, hello.constData() + sent, std::size_t(hello.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (WaitFor(fd, POLLOUT, deadline, wake) != Wait::Ready)
                return BusAnswer::Silent;
        } else if (errno != EINTR) {
            return BusAnswer::Absent;
        }
    }
    for (;;) {
        if (WaitFor(fd, POLLIN, deadline, wake) != Wait::Ready)
            return BusAnswer::Silent;
        char buffer[256];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0 && std::memchr(buffer, '\n', std::size_t(got)))
            return BusAnswer::Answered;
        if (got == 0)
            return BusAnswer::Absent; // closed without a word: not a bus
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return BusAnswer::Absent;
    }
}

BusAnswer KnockAtUnixSocket(const QByteArray& name, bool abstract, Clock::time_point deadline, int wake)
{
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (name.isEmpty() || std::size_t(name.size()) + offset >= sizeof socketAddress.sun_path)
        return BusAnswer::Absent;
    std::memcpy(socketAddress.sun_path + offset, name.constData(), std::size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(name.size())
                                  + (abstract ? 0 : 1));

    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0)
        return BusAnswer::Absent;
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
        // A full backlog: the daemon is not taking its connections.
        if (errno == EAGAIN || errno == EINPROGRESS)
            return BusAnswer::Silent;
        return BusAnswer::Absent;
    }
    return Converse(socket.Get(), deadline, wake);
}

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
    const auto deadline = Clock::now() + limit;
    // The library tries the addresses in turn until one connects; so does this.
    for (const QString& entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString transport = entry.left(colon);
        if (transport != QStringLiteral("unix"))
            return BusAnswer::Unknown;
        BusAnswer answer = BusAnswer::Absent;
        for (const QString& pair : entry.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            const QByteArray value = Unescaped(pair.section(QLatin1Char('='), 1));
            if (key == QStringLiteral("path"))
                answer = KnockAtUnixSocket(value, false, deadline, wake);
            else if (key == QStringLiteral("abstract"))
                answer = KnockAtUnixSocket(value, true, deadline, wake);
        }
        if (answer != BusAnswer::Absent)
            return answer;
    }
    return BusAnswer::Absent;
}

QString GuardSessionBus()
{
    const QString address = SessionBusAddress();
    const BusAnswer answer = address.isEmpty() ? BusAnswer::Absent : KnockAt(address, kBusAnswerLimit);
    if (answer == BusAnswer::Absent || answer == BusAnswer::Silent)
        qputenv("DBUS_SESSION_BUS_ADDRESS", kRefusingAddress);
    return answer == BusAnswer::Absent ? QString() : address;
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
        const QDBusConnection connection = QDBusConnection::connectToBus(address, connectionName);
        if (!connection.isConnected()) {
            QDBusConnection::disconnectFromBus(connectionName);
            return;
        }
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
