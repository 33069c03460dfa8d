/*
 * Runs a dbus-daemon for the tests and gives them connections to it. PrivateBusAddress() starts
 * the daemon when first asked, and an empty address means that it did not start. MprisClient makes
 * blocking calls and records the signals it hears, which arrive only while events are processed,
 * as in ProcessEventsUntil().
 */
#include "private_bus.h"

#include "tests/support/child_process.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace testsupport {
namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Started by the first test that needs it; gtest tears the environment down before the
// QApplication of the test main goes.
class PrivateBus : public ::testing::Environment {
public:
    void TearDown() override { m_daemon.reset(); }

    QString Address()
    {
        // A daemon that failed to start is kept too, with its empty address, so later tests fail
        // at once instead of each waiting up to 10 s again.
        if (!m_daemon)
            m_daemon = std::make_unique<BusDaemon>();
        return m_daemon->Address();
    }

private:
    std::unique_ptr<BusDaemon> m_daemon;
};

// Registered during static initialisation, before main runs the tests. gtest owns the object and
// deletes it.
PrivateBus* const g_bus = static_cast<PrivateBus*>(::testing::AddGlobalTestEnvironment(new PrivateBus));

} // namespace

// Nothing is thrown on failure: without a folder, a started child or a printed address, m_address
// stays empty.
BusDaemon::BusDaemon(const QString& listenAddress)
{
    if (!m_folder.isValid())
        return;
    // --nofork keeps the daemon itself as the child, so ProcessId() is the daemon's own. The
    // address goes to standard output, which is read back from addressPath.
    QStringList arguments{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")};
    if (!listenAddress.isEmpty())
        arguments << QStringLiteral("--address=") + listenAddress;
    const QString addressPath = m_folder.filePath(QStringLiteral("address"));
    m_daemon = std::make_unique<BackgroundChild>(QStringLiteral("dbus-daemon"), arguments,
                                                 m_folder.filePath(QStringLiteral("errors")), addressPath);
    if (!m_daemon->Started())
        return;
    // The daemon prints its address, a whole line, once it listens.
    for (const QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(10)) {
        QFile file(addressPath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray printed = file.readAll();
        // The file may be read while half written. Only the line's end shows that the address is
        // complete.
        if (printed.endsWith('\n')) {
            m_address = QString::fromUtf8(printed).trimmed();
            return;
        }
    }
}

// Defaulted here, where BackgroundChild is a complete type, as deleting it through the unique_ptr
// requires.
BusDaemon::~BusDaemon() = default;

qint64 BusDaemon::ProcessId() const
{
    return m_daemon ? m_daemon->ProcessId() : -1;
}

QString PrivateBusAddress()
{
    return g_bus->Address();
}

QDBusConnection ConnectToPrivateBus()
{
    // Qt returns the existing connection for a name already in use, so each call takes a new one:
    // private-1, private-2 and so on.
    static std::atomic<int> count{0};
    return QDBusConnection::connectToBus(PrivateBusAddress(), QStringLiteral("private-%1").arg(++count));
}

bool ProcessEventsUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // any events being run.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning.
        QThread::msleep(2);
    }
    return true;
}

MprisClient::MprisClient(QString busName) : m_bus(ConnectToPrivateBus()), m_busName(std::move(busName))
{
    // The subscription goes by the well-known name, so the client may be made before the service
    // takes it.
    m_bus.connect(m_busName, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(PropertiesChanged(QDBusMessage)));
    m_bus.connect(m_busName, kPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(Seeked(QDBusMessage)));
}

QVariant MprisClient::Get(const QString& interface, const QString& property)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_busName, kPath, kProperties, QStringLiteral("Get"));
    call << interface << property;
    // The service under test lives on this same thread. BlockWithGui keeps events running while
    // the call waits; a plain block would leave the service unable to answer.
    const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QVariantMap MprisClient::GetAll(const QString& interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_busName, kPath, kProperties, QStringLiteral("GetAll"));
    call << interface;
    const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qdbus_cast<QVariantMap>(reply.arguments().first());
}

QDBusMessage MprisClient::Call(const QString& interface, const QString& method)
{
    return m_bus.call(QDBusMessage::createMethodCall(m_busName, kPath, interface, method), QDBus::BlockWithGui);
}

bool MprisClient::NameHasOwner()
{
    return m_bus.interface()->isServiceRegistered(m_busName).value();
}

void MprisClient::PropertiesChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    // The arguments are the interface, the changed values and the invalidated names. Changes of
    // other interfaces are dropped, so tests can count the player's alone.
    if (arguments.size() == 3 && arguments[0].toString() == kPlayer)
        changes.push_back(qdbus_cast<QVariantMap>(arguments[1]));
}

void MprisClient::Seeked(const QDBusMessage& message)
{
    if (!message.arguments().isEmpty())
        seeks.push_back(message.arguments().first().toLongLong());
}

QVariantMap MetadataOf(const QVariant& value)
{
    // A map nested in a reply or signal arrives still packed as a QDBusArgument. Any other value
    // is converted directly, and an invalid one gives an empty map.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

} // namespace testsupport
