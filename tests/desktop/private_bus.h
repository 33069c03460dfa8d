#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class BackgroundChild;

// A dbus-daemon of the test's own, stopped when this goes; it listens where the daemon chooses,
// or at `listenAddress`. Started through posix_spawn (tests/support/child_process.h), as QProcess
// would blind ThreadSanitizer to this process's later locks.
class BusDaemon {
public:
    explicit BusDaemon(const QString& listenAddress = {});
    ~BusDaemon();
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;

    // Empty when it could not be started.
    const QString& Address() const { return m_address; }
    qint64 ProcessId() const;

private:
    QTemporaryDir m_folder; // the address it prints and what it complains of
    std::unique_ptr<BackgroundChild> m_daemon;
    QString m_address;
};

// The address of a dbus-daemon that this test process started for itself (once, on first use)
// and stops when the tests end; empty when it could not be started.
QString PrivateBusAddress();

// A connection of its own to the private bus, under a name unique in this process.
QDBusConnection ConnectToPrivateBus();

// Handles events until `done` holds or five seconds have passed; returns whether it holds.
bool ProcessEventsUntil(const std::function<bool()>& done);

// A client of the MPRIS object at /org/mpris/MediaPlayer2 of one bus name. Its calls run a local
// event loop while they wait, since the service answers on this same thread.
class MprisClient : public QObject {
    Q_OBJECT

public:
    explicit MprisClient(QString busName);

    QVariant Get(const QString& interface, const QString& property);
    QVariantMap GetAll(const QString& interface);
    QDBusMessage Call(const QString& interface, const QString& method);
    bool NameHasOwner();

    // Every PropertiesChanged of the Player interface, as its map of changed properties, and
    // every Seeked position, in the order they came.
    std::vector<QVariantMap> changes;
    std::vector<qlonglong> seeks;

private slots:
    void PropertiesChanged(const QDBusMessage& message);
    void Seeked(const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    QString m_busName;
};

// Metadata as it came over the bus (a nested a{sv}) as a plain map.
QVariantMap MetadataOf(const QVariant& value);

} // namespace testsupport
