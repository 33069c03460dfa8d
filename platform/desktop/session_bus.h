#pragma once

// The session bus as a program sees it before trusting it: where it is, whether it answers, and
// a connection made without ever holding the user-interface thread.

#include "platform/desktop/bus_wire.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::desktop {

// How long a bus may take to give its first answer before it counts as silent. A working daemon
// answers within a millisecond or two.
inline constexpr std::chrono::milliseconds kBusAnswerLimit{1000};

// The session bus's address as the D-Bus library would find it, without starting a bus:
// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that exists; empty when neither (the
// library would then launch a daemon that outlives the program).
QString SessionBusAddress();

// Knocks at `address`: connects, authenticates and says Hello, then waits for the answer, at most
// `limit`, or until `wake` (a file descriptor, -1 for none) becomes readable.
BusAnswer KnockAt(const QString& address, std::chrono::milliseconds limit, int wake = -1);

// Run first in the entry point, before Qt starts and while there is no other thread: gives Qt
// (and every library in the process that reads DBUS_SESSION_BUS_ADDRESS) an address that refuses
// at once. Qt would otherwise connect and call on the user-interface thread, and a bus that stops
// answering at that moment would hold the window for 25 s a call; the media controls and the
// accessibility bridge reach the bus through this program's own connections instead. Returns the
// real address; empty when there is none.
QString GuardSessionBus();

// Connects to the bus at `address` on a thread of its own and hands the connection to
// `onConnected` on the thread that made this, through its event loop. It knocks first, and again
// every two seconds for as long as the bus takes connections but does not answer, so a bus that
// was stopped is used once it answers again; an absent bus is not tried again.
//
// The connection is Qt's, opened as one to a peer, with the Hello sent as an ordinary call whose
// answer nobody waits for: Qt's own bus connect waits for that answer on its one D-Bus thread, up
// to 25 s, holding every other connect and disconnect of the process, and then aborts the process
// (the D-Bus library's "last reference dropped" check) when it does not come. Close it with
// QDBusConnection::disconnectFromPeer.
class BusConnector : public QObject {
    Q_OBJECT

public:
    BusConnector(QString address, QString connectionName, std::function<void(QDBusConnection)> onConnected);
    // Stops the thread at once: nothing in it waits beyond a knock, which this wakes.
    ~BusConnector() override;
    BusConnector(const BusConnector&) = delete;
    BusConnector& operator=(const BusConnector&) = delete;

private slots:
    // Takes the connection that the thread left, on this object's thread.
    void Deliver();

private:
    void Run(QString address, QString connectionName);

    std::function<void(QDBusConnection)> m_onConnected;
    std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;
    // The connection made, until Deliver takes it. It passes under m_mutex rather than inside the
    // queued call, whose hand-over Qt makes behind locks that ThreadSanitizer cannot see.
    std::optional<QDBusConnection> m_connection;
    int m_wake[2] = {-1, -1}; // a pipe whose write end ends a knock in progress
    std::thread m_thread;
};

} // namespace platform::desktop
