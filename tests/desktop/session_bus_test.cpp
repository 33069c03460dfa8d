/*
 * Checks the session bus code against buses that answer, accept but stay silent, or do not exist.
 * The fixture's tests take these from the private dbus-daemon and from two sockets in a temporary
 * folder, whose paths become unix: addresses. Those that read the environment point
 * XDG_RUNTIME_DIR at that folder, so the real session does not enter into the result. The
 * BusConnector tests do without the fixture and run the event loop themselves, watching whether
 * the callback is called.
 */
#include "platform/desktop/session_bus.h"
#include "private_bus.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/silent_socket.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace platform::desktop;
using namespace std::chrono_literals;
using testsupport::AuthenticatingSocket;
using testsupport::ProcessEventsUntil;
using testsupport::ScopedEnvironment;
using testsupport::SilentSocket;

namespace {

// GoogleTest builds a new fixture for each test, so folder and sockets are fresh, while the daemon
// behind PrivateBusAddress is shared by the whole process.
class SessionBusKnock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(testsupport::PrivateBusAddress().isEmpty()) << "cannot start dbus-daemon (tools/install-deps.sh)";
        // The sockets were already set up by the member initialisers, so a failure there is first
        // reported here.
        ASSERT_TRUE(silent.Listening());
        ASSERT_TRUE(authenticating.Listening());
    }
    QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    // Must stay above the sockets: their initialisers call Path(), which reads it, and being
    // declared first it is also destroyed last.
    QTemporaryDir folder;
    SilentSocket silent{Path("silent")};
    AuthenticatingSocket authenticating{Path("authenticating")};
};

TEST_F(SessionBusKnock, tellsABusThatAnswersFromOneThatIsSilentOrAbsent)
{
    const QString silentAddress = QStringLiteral("unix:path=") + Path("silent");
    // No test creates "none" in the folder, so this path has no socket behind it.
    const QString absentAddress = QStringLiteral("unix:path=") + Path("none");
    struct Case {
        QString address;
        BusAnswer answer;
    };
    const Case cases[] = {
        {testsupport::PrivateBusAddress(), BusAnswer::Answered},
        {silentAddress, BusAnswer::Silent},
        // Authenticated, and then the Hello is never answered: not a bus to use.
        {QStringLiteral("unix:path=") + Path("authenticating"), BusAnswer::Silent},
        {absentAddress, BusAnswer::Absent},
        {QStringLiteral("unix:path=/dev/null"), BusAnswer::Absent},
        {QStringLiteral("unix:abstract=tulv-nobody-listens-here"), BusAnswer::Absent},
        {QStringLiteral("unix:tmpdir=/tmp"), BusAnswer::Absent},
        // The library tries the addresses in turn: the first that connects counts.
        {absentAddress + QLatin1Char(';') + testsupport::PrivateBusAddress(), BusAnswer::Answered},
        {absentAddress + QLatin1Char(';') + silentAddress, BusAnswer::Silent},
        // Escaped as addresses are; "%2f" is a slash.
        {QStringLiteral("unix:path=") + Path("silent").replace(QLatin1Char('/'), QStringLiteral("%2f")),
         BusAnswer::Silent},
        {QStringLiteral("tcp:host=localhost,port=1"), BusAnswer::Unknown},
        {QStringLiteral("launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET"), BusAnswer::Unknown},
        {QStringLiteral("nonsense"), BusAnswer::Absent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnockAt(c.address, 300ms), c.answer) << qPrintable(c.address);
}

TEST_F(SessionBusKnock, keepsEveryBusFromQtAndGivesTheRealAddressBack)
{
    // A device file and not a socket, so a connection to it fails.
    const QByteArray refusing = "unix:path=/dev/null";
    struct Case {
        const char* what;
        QByteArray address; // empty: unset, with no socket in the runtime folder
        QString returned;
        QByteArray qtSees;
    };
    const QByteArray silentAddress = "unix:path=" + Path("silent").toUtf8();
    const QByteArray working = testsupport::PrivateBusAddress().toUtf8();
    // The last column is the same in every row: even a working bus is hidden from Qt, and only the
    // returned string still carries its address.
    const Case cases[] = {
        {"a working bus", working, QString::fromUtf8(working), refusing},
        {"a silent bus", silentAddress, QString::fromUtf8(silentAddress), refusing},
        {"an absent bus", "unix:path=" + Path("none").toUtf8(), QStringLiteral("unix:path=") + Path("none"), refusing},
        {"no bus at all", QByteArray(), QString(), refusing},
    };
    for (const Case& c : cases) {
        // One for each case, because GuardSessionBus changes DBUS_SESSION_BUS_ADDRESS.
        ScopedEnvironment environment;
        // The folder holds "silent" and "authenticating" but no "bus", so the row without an
        // address finds nothing and expects an empty string.
        environment.Set("XDG_RUNTIME_DIR", folder.path().toUtf8());
        if (c.address.isEmpty())
            environment.Unset("DBUS_SESSION_BUS_ADDRESS");
        else
            environment.Set("DBUS_SESSION_BUS_ADDRESS", c.address);
        EXPECT_EQ(GuardSessionBus(), c.returned) << c.what;
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), c.qtSees) << c.what;
    }
}

TEST_F(SessionBusKnock, findsTheSocketInTheRuntimeFolderWithoutAnAddress)
{
    ScopedEnvironment environment;
    environment.Unset("DBUS_SESSION_BUS_ADDRESS");
    environment.Set("XDG_RUNTIME_DIR", folder.path().toUtf8());
    EXPECT_EQ(SessionBusAddress(), QString());
    const SilentSocket bus(Path("bus"));
    ASSERT_TRUE(bus.Listening());
    // The environment is the same as for the first call; only the new socket differs, so an answer
    // remembered from then would fail here.
    EXPECT_EQ(SessionBusAddress(), QStringLiteral("unix:path=") + Path("bus"));
}

TEST(BusConnector, connectsOnceAStoppedDaemonRunsAgain)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const testsupport::BusDaemon daemon(QStringLiteral("unix:path=") + folder.filePath(QStringLiteral("bus")));
    ASSERT_FALSE(daemon.Address().isEmpty()) << "cannot start dbus-daemon (tools/install-deps.sh)";
    // Stopped before the connector exists. The kernel keeps the listening socket open, so the
    // daemon looks silent, not absent.
    ASSERT_EQ(::kill(daemon.ProcessId(), SIGSTOP), 0);

    // Declared before the connector, whose callback writes to it by reference, so it outlives the
    // connector.
    std::optional<QDBusConnection> connected;
    const BusConnector connector(daemon.Address(), QStringLiteral("connector-test"),
                                 [&](const QDBusConnection& connection) { connected = connection; });
    // A stopped daemon cannot answer, whatever the wait; this one covers a knock and a retry.
    for (const QDeadlineTimer stopped(3500); !stopped.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // EXPECT, not ASSERT: on failure the test still goes on to wake the daemon.
    EXPECT_FALSE(connected.has_value());

    ASSERT_EQ(::kill(daemon.ProcessId(), SIGCONT), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return connected.has_value(); }));
    EXPECT_TRUE(connected->isConnected());
    // It is a bus connection: the bus grants it a name.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    // The suffix matters: RequestName takes its flags as an unsigned 32-bit integer, and a plain 4
    // would be sent as a signed one.
    request << QStringLiteral("io.github.tulv.ConnectorTest") << 4u;
    QDBusPendingCall named = connected->asyncCall(request);
    ASSERT_TRUE(ProcessEventsUntil([&] { return named.isFinished(); }));
    EXPECT_FALSE(named.isError()) << qPrintable(named.error().message());
    // Qt keeps the connection under its name; this handle goes first so that the disconnect can
    // really close it.
    connected.reset();
    QDBusConnection::disconnectFromPeer(QStringLiteral("connector-test"));
}

TEST(BusConnector, triesNoMoreWhenNothingListens)
{
    bool called = false;
    {
        const BusConnector connector(QStringLiteral("unix:path=/dev/null"), QStringLiteral("nothing-test"),
                                     [&](const QDBusConnection&) { called = true; });
        QCoreApplication::processEvents();
    }
    // Runs after the connector is gone, so a callback that arrives late is caught too.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

} // namespace
