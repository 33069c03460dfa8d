#pragma once

// Where Qt's screen-reader bridge (AT-SPI) finds the accessibility bus. Left to itself, the bridge
// asks the session bus when the first widget is made, on the user-interface thread, and waits
// there up to 25 s a call for a bus that stopped answering. Here the same questions are asked of
// the session bus on a thread of its own, within a limit, while Qt starts; the bridge is then
// handed the answer through AT_SPI_BUS_ADDRESS, which it takes without a word to the session bus.

#include <QString>

#include <chrono>
#include <optional>
#include <thread>

namespace platform::desktop {

// How long the start-up may wait for the session bus's answers: the window waits for no longer
// than this, counted from the start of the lookup.
std::chrono::milliseconds AccessibilityLookupLimit();

struct AccessibilityBus {
    bool sessionBusAnswered = false; // the session bus answered every question in time
    QString address; // the accessibility bus, when the bridge is to be on; empty otherwise
};

// Asks the session bus at `sessionBusAddress`, as Qt's bridge would: whether the accessibility
// bus's service is there and a screen reader or the desktop's accessibility is on (or
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set), and if so, the accessibility bus's address. Starts at
// construction; nothing when AT_SPI_BUS_ADDRESS is already set, or there is no session bus.
class AccessibilityBusLookup {
public:
    explicit AccessibilityBusLookup(const QString& sessionBusAddress,
                                    std::chrono::milliseconds limit = AccessibilityLookupLimit());
    // Waits for the lookup, which ends by its limit.
    ~AccessibilityBusLookup();
    AccessibilityBusLookup(const AccessibilityBusLookup&) = delete;
    AccessibilityBusLookup& operator=(const AccessibilityBusLookup&) = delete;

    // Waits for the answer (at most until the limit) and gives it; an empty one when the bus did
    // not answer in time.
    AccessibilityBus Wait();

private:
    AccessibilityBus m_result;
    std::thread m_thread;
};

// Hands Qt's bridge the accessibility bus that `found` names, before the first widget is made and
// once the Qt application exists. On X11, where the session bus answered, the bus that the
// accessibility launcher announces on the root window counts too, as it does for the bridge.
// With no bus to give, the bridge stays off: it sees only the refusing session bus address that
// GuardSessionBus left. Does nothing when AT_SPI_BUS_ADDRESS was set before the program started.
void OfferAccessibilityBus(const AccessibilityBus& found);

} // namespace platform::desktop
