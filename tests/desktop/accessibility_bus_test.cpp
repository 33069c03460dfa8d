#include "platform/desktop/accessibility_bus.h"
#include "private_bus.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/silent_socket.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace platform::desktop;
using namespace std::chrono_literals;
using testsupport::AuthenticatingSocket;
using testsupport::ScopedEnvironment;
using testsupport::SilentSocket;

namespace {

const QString kAccessibilityBus = QStringLiteral("unix:path=/run/the-tests-accessibility-bus");

// at-spi-bus-launcher's service as the lookup sees it: the accessibility bus's address and the two
// switches. It answers on a thread of its own, since the lookup is waited for on this one.
class AccessibilityService : public QDBusVirtualObject {
public:
    AccessibilityService(bool screenReader, bool enabled) : m_screenReader(screenReader), m_enabled(enabled) { }
    // Qt's D-Bus thread calls handleMessage; the lock orders its last call before the end, where
    // Qt's own hand-over is out of ThreadSanitizer's sight.
    ~AccessibilityService() override { const std::lock_guard lock(m_mutex); }

    // No interface is described: handleMessage picks its answers by member name and needs no XML
    // for that.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const std::lock_guard lock(m_mutex);
        // Only the member name decides here. The path needs no check, since the object is
        // registered for /org/a11y/bus alone.
        if (message.member() == QStringLiteral("GetAddress"))
            return connection.send(message.createReply(kAccessibilityBus));
        // Properties.Get carries the interface name and then the property name, so the property is
        // argument 1. Any name but ScreenReaderEnabled gets m_enabled; the tests' own other name
        // is IsEnabled.
        if (message.member() == QStringLiteral("Get") && message.arguments().size() == 2) {
            const QString property = message.arguments().at(1).toString();
            const bool value = property == QStringLiteral("ScreenReaderEnabled") ? m_screenReader : m_enabled;
            // The reply of Properties.Get is declared as a variant, so the bool is wrapped in a
            // QDBusVariant. A bare bool would go out with another signature.
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        // False tells Qt that the message was not handled, and the caller then gets an error
        // reply.
        return false;
    }

private:
    std::mutex m_mutex;
    bool m_screenReader;
    bool m_enabled;
};

// Keeps the service on the private bus for as long as the object lives. Members end in reverse
// order, the service before the thread and the connection, so the destructor body has to take the
// service off the bus and stop the thread first.
class ServiceOnTheBus {
public:
    ServiceOnTheBus(bool screenReader, bool enabled)
        : m_connection(testsupport::ConnectToPrivateBus()),
          m_service(std::make_unique<AccessibilityService>(screenReader, enabled))
    {
        m_thread.start();
        // An object can only be pushed to another thread from the one it lives in, so the move is
        // made here, before the service can be reached from the bus.
        m_service->moveToThread(&m_thread);
        m_connection.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_service.get());
        // The name comes last, so a caller that finds it also finds the object behind it. The
        // result is kept because the bus can refuse a name that another connection owns.
        m_registered = m_connection.registerService(QStringLiteral("org.a11y.Bus"));
    }
    ~ServiceOnTheBus()
    {
        // The name goes first, so that new callers see no service rather than a name without its
        // object.
        m_connection.unregisterService(QStringLiteral("org.a11y.Bus"));
        m_connection.unregisterObject(QStringLiteral("/org/a11y/bus"));
        // quit() only asks the event loop to end; wait() blocks until it has. Destroying a QThread
        // that still runs aborts the program.
        m_thread.quit();
        m_thread.wait();
        // Qt keeps a named connection in a process-wide table until it is disconnected by that
        // name.
        QDBusConnection::disconnectFromBus(m_connection.name());
    }
    ServiceOnTheBus(const ServiceOnTheBus&) = delete;
    ServiceOnTheBus& operator=(const ServiceOnTheBus&) = delete;
    bool Registered() const { return m_registered; }

private:
    QDBusConnection m_connection;
    QThread m_thread;
    std::unique_ptr<AccessibilityService> m_service;
    bool m_registered = false;
};

class AccessibilityLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testsupport::PrivateBusAddress().isEmpty()) << "cannot start dbus-daemon (tools/install-deps.sh)";
        // An accessibility address inherited from the shell would be an answer from elsewhere than
        // the bus under test.
        environment.Unset("AT_SPI_BUS_ADDRESS");
    }
    ScopedEnvironment environment;
};

TEST_F(AccessibilityLookup, hearsWhatTheSessionBusSaysOfTheAccessibilityBus)
{
    struct Case {
        const char* what;
        bool service;
        bool screenReader;
        bool enabled;
    };
    const Case cases[] = {
        {"a screen reader on", true, true, false},
        {"the desktop's accessibility on", true, false, true},
        {"both off", true, false, false},
        {"no accessibility service", false, false, false},
    };
    for (const Case& c : cases) {
        // Lives for one round, so org.a11y.Bus is free again for the next case. It is declared
        // before the lookup and so outlasts it. In the last case it stays null and nobody owns the
        // name.
        std::unique_ptr<ServiceOnTheBus> service;
        if (c.service) {
            service = std::make_unique<ServiceOnTheBus>(c.screenReader, c.enabled);
            ASSERT_TRUE(service->Registered()) << c.what;
        }
        AccessibilityBusLookup lookup(testsupport::PrivateBusAddress(), 10s);
        const AccessibilityAnswers answers = lookup.Wait();
        // The bus itself answers in all four cases, also without the service; only serviceThere
        // tells those apart.
        EXPECT_TRUE(answers.sessionBusAnswered) << c.what;
        EXPECT_EQ(answers.serviceThere, c.service) << c.what;
        EXPECT_EQ(answers.screenReaderEnabled, c.screenReader) << c.what;
        EXPECT_EQ(answers.enabled, c.enabled) << c.what;
        EXPECT_EQ(answers.address, c.service ? kAccessibilityBus : QString()) << c.what;
    }
}

TEST_F(AccessibilityLookup, givesUpOnABusThatDoesNotAnswerAndLeavesQtTheRefusingAddress)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const SilentSocket silent(folder.filePath(QStringLiteral("silent")));
    const AuthenticatingSocket authenticating(folder.filePath(QStringLiteral("authenticating")));
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(authenticating.Listening());
    // The three failing rounds ask other addresses and do not see this service. It is there for
    // the lookup at the end.
    const ServiceOnTheBus service(true, true);
    // /dev/null is no socket, so a connection to it is refused at once. The value is also a
    // marker: the rounds below compare with it to see that OfferToQt() changed nothing.
    environment.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
    // The first two names have a listening socket behind them; "none" is a path where nothing
    // exists.
    for (const QString& name : {QStringLiteral("silent"), QStringLiteral("authenticating"), QStringLiteral("none")}) {
        AccessibilityBusLookup lookup(QStringLiteral("unix:path=") + folder.filePath(name), 300ms);
        EXPECT_FALSE(lookup.Wait().sessionBusAnswered) << qPrintable(name);
        lookup.OfferToQt();
        EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("unix:path=/dev/null")) << qPrintable(name);
    }
    // A bus that answers: Qt is pointed at the stand-in.
    AccessibilityBusLookup lookup(testsupport::PrivateBusAddress(), 10s);
    // Wait() is not called here, so OfferToQt() must have the bus's answer by the time it returns.
    lookup.OfferToQt();
    EXPECT_TRUE(qgetenv("DBUS_SESSION_BUS_ADDRESS").startsWith("unix:abstract=tulv-session-bus-"));
}

// The stand-in as the D-Bus library and Qt's bridge see it: a bus that answers their questions as
// the real one did, and every other call with an error, at once.
TEST(StandInSessionBus, answersTheBridgesQuestionsAsTheSessionBusDid)
{
    struct Case {
        const char* what;
        bool service;
        bool screenReader;
        bool enabled;
    };
    const Case cases[] = {
        {"a screen reader on", true, true, false},
        {"the desktop's accessibility on", true, false, true},
        {"no accessibility service", false, false, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        AccessibilityAnswers answers;
        answers.sessionBusAnswered = true;
        answers.serviceThere = c.service;
        answers.screenReaderEnabled = c.screenReader;
        answers.enabled = c.enabled;
        answers.address = c.service ? kAccessibilityBus : QString();
        const StandInSessionBus standIn(answers);
        ASSERT_FALSE(standIn.Address().isEmpty()) << c.what;
        const QString name = QStringLiteral("stand-in-%1").arg(++round);
        {
            const QDBusConnection bus = QDBusConnection::connectToBus(standIn.Address(), name);
            ASSERT_TRUE(bus.isConnected()) << c.what << ": " << qPrintable(bus.lastError().message());
            // The unique name is what a bus gives in reply to Hello, so a name here means that the
            // greeting was answered.
            EXPECT_FALSE(bus.baseService().isEmpty()) << c.what;
            EXPECT_EQ(bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(), c.service)
                << c.what;

            const QDBusMessage address = bus.call(
                QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                               QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
            if (c.service) {
                ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage) << c.what;
                EXPECT_EQ(address.arguments().value(0).toString(), kAccessibilityBus) << c.what;
            } else {
                EXPECT_EQ(address.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")) << c.what;
            }
            for (const auto& [property, expected] : {std::pair{QStringLiteral("ScreenReaderEnabled"), c.screenReader},
                                                     std::pair{QStringLiteral("IsEnabled"), c.enabled}}) {
                QDBusMessage get = QDBusMessage::createMethodCall(
                    QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                get << QStringLiteral("org.a11y.Status") << property;
                const QDBusMessage reply = bus.call(get);
                // Without the service there is no value to compare. An error reply of any name
                // will do, and the loop goes on to the other property.
                if (!c.service) {
                    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.what;
                    continue;
                }
                ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.what << " " << qPrintable(property);
                // The bool is unwrapped in two steps: the argument to a QDBusVariant, then the
                // QVariant inside it.
                EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toBool(), expected)
                    << c.what << " " << qPrintable(property);
            }
            // What Qt's platform theme or anything else might ask fails at once.
            const QDBusMessage portal = bus.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("ReadAll")));
            EXPECT_EQ(portal.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")) << c.what;
        }
        QDBusConnection::disconnectFromBus(name);
    }
}

} // namespace
