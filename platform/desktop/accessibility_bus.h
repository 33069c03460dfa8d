#pragma once

// Where Qt's screen-reader bridge (AT-SPI) learns about the accessibility bus. Left to itself, the
// bridge asks the session bus when the first widget is made, on the user-interface thread, and
// waits there up to 25 s a call for a bus that stopped answering. Here the same questions are put
// to the session bus on a thread of the program's own, within a limit, while Qt starts; Qt's
// session bus is then a stand-in of the program's own, which gives the bridge those answers at
// once and answers everything else that Qt may ask with "no such service". (Handing the bridge
// the accessibility bus through AT_SPI_BUS_ADDRESS instead would leave it off: Qt 6.4 turns it on
// from that variable before it listens for being turned on.)

#include <QString>

#include <chrono>
#include <memory>
#include <thread>

namespace platform::desktop {

// How long the start-up may wait for the session bus's answers: the window waits for no longer
// than this, counted from the start of the lookup.
std::chrono::milliseconds AccessibilityLookupLimit();

// What the session bus said about the accessibility bus.
struct AccessibilityAnswers {
    bool sessionBusAnswered = false; // it answered every question in time
    bool serviceThere = false; // the accessibility bus's service (org.a11y.Bus) has an owner
    bool screenReaderEnabled = false;
    bool enabled = false; // the desktop's accessibility is on
    QString address; // the accessibility bus
};

class StandInSessionBus;

// Asks the session bus at `sessionBusAddress` what Qt's bridge would ask, without starting the
// service: whether it is there, its two switches, and the accessibility bus's address. Starts at
// construction; asks nothing when AT_SPI_BUS_ADDRESS is set (the bridge then asks nothing of the
// session bus either) or there is no session bus.
class AccessibilityBusLookup {
public:
    explicit AccessibilityBusLookup(const QString& sessionBusAddress,
                                    std::chrono::milliseconds limit = AccessibilityLookupLimit());
    // Waits for the lookup, which ends by its limit, and closes the stand-in bus.
    ~AccessibilityBusLookup();
    AccessibilityBusLookup(const AccessibilityBusLookup&) = delete;
    AccessibilityBusLookup& operator=(const AccessibilityBusLookup&) = delete;

    // Waits for the answers (at most until the limit) and gives them; empty ones when the bus did
    // not answer in time.
    AccessibilityAnswers Wait();

    // Once the Qt application exists and before the first widget (which starts the bridge): waits
    // for the answers and, when the session bus gave them, points DBUS_SESSION_BUS_ADDRESS at a
    // stand-in bus that repeats them, served on a thread of its own for as long as this lives.
    // Otherwise Qt keeps the refusing address that GuardSessionBus left, and the bridge stays off.
    void OfferToQt();

private:
    AccessibilityAnswers m_answers;
    std::thread m_thread;
    std::unique_ptr<StandInSessionBus> m_standIn;
};

// A session bus of the program's own, listening at an abstract socket and answering from `answers`
// alone: the bus's Hello, AddMatch, RemoveMatch, NameHasOwner and GetNameOwner, and the
// accessibility service's GetAddress and the two switches; every other call gets an error at once.
// Takes connections only from processes of this user.
class StandInSessionBus {
public:
    explicit StandInSessionBus(AccessibilityAnswers answers);
    ~StandInSessionBus();
    StandInSessionBus(const StandInSessionBus&) = delete;
    StandInSessionBus& operator=(const StandInSessionBus&) = delete;

    // Empty when it could not listen.
    const QString& Address() const { return m_address; }

private:
    struct Client;
    void Serve();
    void Read(Client& client);
    void Send(Client& client);
    void Authenticate(Client& client);
    void Answer(Client& client);

    AccessibilityAnswers m_answers;
    QString m_address;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::uint32_t m_serial = 0;
    int m_clientsSeen = 0;
    std::thread m_thread;
};

} // namespace platform::desktop
