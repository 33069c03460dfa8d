#include "platform/desktop/accessibility_bus.h"

#include "platform/core/sanitizer_build.h"
#include "platform/desktop/bus_wire.h"

#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::desktop {
namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

AccessibilityBus Ask(const QString& sessionBusAddress, BusClock::time_point deadline)
{
    AccessibilityBus found;
    BusConversation bus;
    if (bus.Open(sessionBusAddress, deadline) != BusAnswer::Answered)
        return found;
    // None of these may start the service: Qt's bridge only asks whether it is there.
    const std::vector<BusCall> calls = {
        {kService, kPath, kService, QStringLiteral("GetAddress"), {}, true},
        {kService, kPath, kProperties, QStringLiteral("Get"), {kStatus, QStringLiteral("ScreenReaderEnabled")}, true},
        {kService, kPath, kProperties, QStringLiteral("Get"), {kStatus, QStringLiteral("IsEnabled")}, true},
    };
    const auto replies = bus.Call(calls);
    for (const auto& reply : replies) {
        if (!reply)
            return found;
    }
    found.sessionBusAnswered = true;
    const bool there = !replies[0]->error && replies[0]->text && !replies[0]->text->isEmpty();
    const bool on = qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") || replies[1]->flag.value_or(false)
        || replies[2]->flag.value_or(false);
    if (there && on)
        found.address = *replies[0]->text;
    return found;
}

// The accessibility bus that at-spi-bus-launcher announces in the root window's AT_SPI_BUS
// property; empty when there is none or this is not X11.
QString AnnouncedOnRootWindow()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return {};
    const Atom property = XInternAtom(display, "AT_SPI_BUS", True);
    if (property == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    QString address;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_STRING, &type, &format,
                           &count, &left, &data)
            == Success
        && type == XA_STRING && format == 8 && data)
        address = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data)
        XFree(data);
    return address;
}

} // namespace

std::chrono::milliseconds AccessibilityLookupLimit()
{
    return std::chrono::milliseconds(500) * kTimeLimitStretch;
}

AccessibilityBusLookup::AccessibilityBusLookup(const QString& sessionBusAddress, std::chrono::milliseconds limit)
{
    if (sessionBusAddress.isEmpty() || qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS"))
        return;
    const auto deadline = BusClock::now() + limit;
    m_thread = std::thread([this, sessionBusAddress, deadline] { m_result = Ask(sessionBusAddress, deadline); });
}

AccessibilityBusLookup::~AccessibilityBusLookup()
{
    if (m_thread.joinable())
        m_thread.join();
}

AccessibilityBus AccessibilityBusLookup::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_result;
}

void OfferAccessibilityBus(const AccessibilityBus& found)
{
    if (qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS"))
        return;
    QString address = found.address;
    if (found.sessionBusAnswered && QGuiApplication::platformName().startsWith(QStringLiteral("xcb"))) {
        if (const QString announced = AnnouncedOnRootWindow(); !announced.isEmpty())
            address = announced;
    }
    if (!address.isEmpty())
        qputenv("AT_SPI_BUS_ADDRESS", address.toLocal8Bit());
}

} // namespace platform::desktop
