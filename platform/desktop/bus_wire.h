#pragma once

// Just enough of the D-Bus wire protocol to talk to a bus under a deadline (authenticate, say
// Hello, make a few method calls whose arguments are strings and read back a string or a boolean),
// and to answer such calls. The D-Bus library gives no deadline shorter than its 25 s default, and
// it cannot be woken.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform::desktop {

using BusClock = std::chrono::steady_clock;

enum class BusAnswer {
    Answered, // it took the connection and answered the authentication and the Hello
    Absent, // nothing listens there, or the address names nothing this can reach
    Silent, // it took the connection but did not answer within the limit: stopped, or hung
    Unknown, // a kind of address that this does not reach (launchd:, systemd:, tcp:...)
};

struct BusCall {
    QString destination;
    QString path;
    QString interface;
    QString member;
    QStringList arguments; // each a string
    bool noAutoStart = false; // the bus must not start the destination to answer
};

// What came back: an error, or the first argument when it is a string, a boolean, or a variant
// holding either.
struct BusReply {
    bool error = false;
    std::optional<QString> text;
    std::optional<bool> flag;
};

// The bytes of a method call with serial `serial`.
QByteArray MarshalCall(const BusCall& call, std::uint32_t serial);

// A message as received: its header and its leading arguments of the kinds this reads.
struct BusMessage {
    enum Type : char { MethodCall = 1, MethodReturn = 2, Error = 3, Signal = 4 };
    char type = 0;
    bool noReplyExpected = false;
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> replySerial;
    QString path;
    QString interface;
    QString member;
    QString destination;
    QStringList strings; // the leading string (and object path) arguments
    BusReply first; // the first argument, for a reply
};

// Takes the first whole message off the front of `received`; nullopt while none is whole. A
// message that cannot be read is taken off and comes back with type 0.
std::optional<BusMessage> TakeMessage(QByteArray& received);

// The value of a reply: nothing, a string, a boolean, or a variant holding a boolean.
struct BusValue {
    enum Kind { None, String, Boolean, VariantBoolean } kind = None;
    QString text;
    bool flag = false;
};

// The bytes of a reply to `call`, with serial `serial`, from `sender` to `destination`: its return
// value, or the error `errorName` when that is not empty.
QByteArray MarshalReply(const BusMessage& call, std::uint32_t serial, const QString& sender, const QString& destination,
                        const BusValue& value, const QString& errorName = {});

// One connection to a bus, closed when this goes. Every wait ends at the deadline given to Open,
// or when `wake` (a file descriptor, -1 for none) becomes readable.
class BusConversation {
public:
    BusConversation() = default;
    ~BusConversation();
    BusConversation(const BusConversation&) = delete;
    BusConversation& operator=(const BusConversation&) = delete;

    // Connects to the first address of the list that connects (unix:path= and unix:abstract=),
    // authenticates and says Hello.
    BusAnswer Open(const QString& address, BusClock::time_point deadline, int wake = -1);

    // Sends the calls at once and waits for their replies, in the order given; nullopt for each
    // that did not come in time.
    std::vector<std::optional<BusReply>> Call(const std::vector<BusCall>& calls);

private:
    enum class Wait { Ready, TimedOut, Woken };
    Wait WaitFor(short events);
    bool SendAll(const QByteArray& bytes);
    // Reads until the reply to `serial` is whole; nullopt when the bus closed or time ran out.
    std::optional<BusReply> AwaitReply(std::uint32_t serial);
    BusAnswer OpenSocket(const QByteArray& name, bool abstract);
    BusAnswer Authenticate();

    int m_fd = -1;
    int m_wake = -1;
    BusClock::time_point m_deadline;
    std::uint32_t m_serial = 0;
    QByteArray m_received;
    std::map<std::uint32_t, BusReply> m_replies;
};

} // namespace platform::desktop
