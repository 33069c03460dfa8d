#pragma once

// The session bus as a program sees it before trusting it: where it is, whether it answers, and
// a connection made without ever holding the user-interface thread.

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

enum class BusAnswer {
    Answered, // it took the connection and answered the authentication
    Absent, // nothing listens there, or the address names nothing this can reach
    Silent, // it took the connection but said nothing within the limit: stopped, or hung
    Unknown, // a kind of address that this does not knock at (launchd:, systemd:...)
};

// Knocks at `address` (unix:path=, unix:abstract= and tcp: addresses, the first that connects):
// connects and opens the D-Bus authentication, then waits for the first line of an answer, at
// most `limit`, or until `wake` (a file descriptor, -1 for none) becomes readable.
BusAnswer KnockAt(const QString& address, std::chrono::milliseconds limit, int wake = -1);

// Run first in the entry point, before Qt starts and while there is no other thread: knocks once
// at the session bus. Unless it answered, Qt is given an address that refuses at once, so that
// neither its accessibility bridge nor anything else of Qt waits on a bus that never answers, or
// launches one. Returns the real address for the media controls, which knock again later; empty
// when there is no bus at all.
QString GuardSessionBus();

// Connects to the bus at `address` on a thread of its own and hands the connection to
// `onConnected` on the thread that made this, through its event loop. It knocks first, and again
// every two seconds for as long as the bus takes connections but does not answer, so a bus that
// was stopped is used once it answers again; an absent bus is not tried again. The D-Bus library's
// own connect, which may wait 25 s, runs only after the bus has answered.
class BusConnector : public QObject {
    Q_OBJECT

public:
    BusConnector(QString address, QString connectionName, std::function<void(QDBusConnection)> onConnected);
    // Stops the thread, at once unless it is inside the library's connect.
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
