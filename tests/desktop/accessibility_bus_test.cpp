#include "platform/desktop/accessibility_bus.h"
#include "private_bus.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/silent_socket.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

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

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QStringLiteral("GetAddress"))
            return connection.send(message.createReply(kAccessibilityBus));
        if (message.member() == QStringLiteral("Get") && message.arguments().size() == 2) {
            const QString property = message.arguments().at(1).toString();
            const bool value = property == QStringLiteral("ScreenReaderEnabled") ? m_screenReader : m_enabled;
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        return false;
    }

private:
    bool m_screenReader;
    bool m_enabled;
};

class ServiceOnTheBus {
public:
    ServiceOnTheBus(bool screenReader, bool enabled)
        : m_connection(testsupport::ConnectToPrivateBus()),
          m_service(std::make_unique<AccessibilityService>(screenReader, enabled))
    {
        m_thread.start();
        m_service->moveToThread(&m_thread);
        m_connection.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_service.get());
        m_registered = m_connection.registerService(QStringLiteral("org.a11y.Bus"));
    }
    ~ServiceOnTheBus()
    {
        m_connection.unregisterService(QStringLiteral("org.a11y.Bus"));
        m_connection.unregisterObject(QStringLiteral("/org/a11y/bus"));
        m_thread.quit();
        m_thread.wait();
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
        environment.Unset("AT_SPI_BUS_ADDRESS");
        environment.Unset("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    }
    ScopedEnvironment environment;
};

TEST_F(AccessibilityLookup, findsTheBusWhereQtsBridgeWouldTurnOn)
{
    struct Case {
        const char* what;
        bool service;
        bool screenReader;
        bool enabled;
        bool alwaysOn;
        QString expected;
    };
    const Case cases[] = {
        {"a screen reader on", true, true, false, false, kAccessibilityBus},
        {"the desktop's accessibility on", true, false, true, false, kAccessibilityBus},
        {"both off", true, false, false, false, QString()},
        {"both off, with QT_LINUX_ACCESSIBILITY_ALWAYS_ON", true, false, false, true, kAccessibilityBus},
        {"no accessibility service", false, false, false, true, QString()},
    };
    for (const Case& c : cases) {
        ScopedEnvironment alwaysOn;
        if (c.alwaysOn)
            alwaysOn.Set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        std::unique_ptr<ServiceOnTheBus> service;
        if (c.service) {
            service = std::make_unique<ServiceOnTheBus>(c.screenReader, c.enabled);
            ASSERT_TRUE(service->Registered()) << c.what;
        }
        AccessibilityBusLookup lookup(testsupport::PrivateBusAddress(), 10s);
        const AccessibilityBus found = lookup.Wait();
        EXPECT_TRUE(found.sessionBusAnswered) << c.what;
        EXPECT_EQ(found.address, c.expected) << c.what;
    }
}

TEST_F(AccessibilityLookup, givesUpOnABusThatDoesNotAnswerAndLeavesTheBridgeOff)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const SilentSocket silent(folder.filePath(QStringLiteral("silent")));
    const AuthenticatingSocket authenticating(folder.filePath(QStringLiteral("authenticating")));
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(authenticating.Listening());
    environment.Set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    for (const QString& name : {QStringLiteral("silent"), QStringLiteral("authenticating"), QStringLiteral("none")}) {
        AccessibilityBusLookup lookup(QStringLiteral("unix:path=") + folder.filePath(name), 300ms);
        const AccessibilityBus found = lookup.Wait();
        EXPECT_FALSE(found.sessionBusAnswered) << qPrintable(name);
        EXPECT_TRUE(found.address.isEmpty()) << qPrintable(name);
        OfferAccessibilityBus(found);
        EXPECT_FALSE(qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")) << qPrintable(name);
    }
}

TEST_F(AccessibilityLookup, handsTheBridgeTheBusUnlessOneWasGivenBeforeTheStart)
{
    AccessibilityBus found;
    found.sessionBusAnswered = true;
    found.address = kAccessibilityBus;
    OfferAccessibilityBus(found);
    EXPECT_EQ(qEnvironmentVariable("AT_SPI_BUS_ADDRESS"), kAccessibilityBus);

    environment.Set("AT_SPI_BUS_ADDRESS", "unix:path=/run/given-by-the-desktop");
    found.address = QStringLiteral("unix:path=/run/looked-up");
    OfferAccessibilityBus(found);
    EXPECT_EQ(qgetenv("AT_SPI_BUS_ADDRESS"), QByteArray("unix:path=/run/given-by-the-desktop"));
}

} // namespace
