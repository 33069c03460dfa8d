#include "platform/desktop/accessibility_bus.h"

#include "platform/core/sanitizer_build.h"
#include "platform/desktop/bus_wire.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform::desktop {
namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The unique name that the stand-in gives the accessibility service.
const QString kServiceOwner = QStringLiteral(":1.0");

AccessibilityAnswers Ask(const QString& sessionBusAddress, BusClock::time_point deadline)
{
    AccessibilityAnswers answers;
    BusConversation bus;
    if (bus.Open(sessionBusAddress, deadline) != BusAnswer::Answered)
        return answers;
    // None of these may start the service: the bridge only asks whether it is there.
    const std::vector<BusCall> calls = {
        {kService, kPath, kService, QStringLiteral("GetAddress"), {}, true},
        {kService, kPath, kProperties, QStringLiteral("Get"), {kStatus, QStringLiteral("ScreenReaderEnabled")}, true},
        {kService, kPath, kProperties, QStringLiteral("Get"), {kStatus, QStringLiteral("IsEnabled")}, true},
    };
    const auto replies = bus.Call(calls);
    for (const auto& reply : replies) {
        // One missing reply and the lookup counts as failed: the function leaves before
        // sessionBusAnswered is set. An error reply is still a reply and passes.
        if (!reply)
            return answers;
    }
    answers.sessionBusAnswered = true;
    answers.serviceThere = !replies[0]->error && replies[0]->text.has_value();
    answers.address = replies[0]->text.value_or(QString());
    answers.screenReaderEnabled = replies[1]->flag.value_or(false);
    answers.enabled = replies[2]->flag.value_or(false);
    return answers;
}

} // namespace

std::chrono::milliseconds AccessibilityLookupLimit()
{
    // 500 ms normally, 2500 ms under ThreadSanitizer, where the stretch is 5.
    return std::chrono::milliseconds(500) * kTimeLimitStretch;
}

AccessibilityBusLookup::AccessibilityBusLookup(const QString& sessionBusAddress, std::chrono::milliseconds limit)
{
    if (sessionBusAddress.isEmpty() || qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS"))
        return;
    // Fixed before the thread starts, so that a slow start counts against the limit too.
    const auto deadline = BusClock::now() + limit;
    // The thread writes m_answers without a lock; readers must go through Wait, whose join puts
    // the write before the read.
    m_thread = std::thread([this, sessionBusAddress, deadline] { m_answers = Ask(sessionBusAddress, deadline); });
}

AccessibilityBusLookup::~AccessibilityBusLookup()
{
    if (m_thread.joinable())
        m_thread.join();
}

AccessibilityAnswers AccessibilityBusLookup::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_answers;
}

void AccessibilityBusLookup::OfferToQt()
{
    if (m_standIn || !Wait().sessionBusAnswered)
        return;
    m_standIn = std::make_unique<StandInSessionBus>(m_answers);
    if (!m_standIn->Address().isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_standIn->Address().toUtf8());
}

struct StandInSessionBus::Client {
    // Set to -1 once closed, which tells Serve to drop the client.
    int fd = -1;
    bool begun = false; // past the authentication
    QString name;
    QByteArray received;
    QByteArray outgoing;
};

StandInSessionBus::StandInSessionBus(AccessibilityAnswers answers) : m_answers(std::move(answers))
{
    static std::atomic<int> count{0};
    const QByteArray name = "tulv-session-bus-" + QByteArray::number(QCoreApplication::applicationPid()) + '-'
        + QByteArray::number(++count);
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    // The first byte of sun_path stays zero, which puts the name in Linux's abstract namespace,
    // with no file to remove. Every byte within the length belongs to such a name, so the length
    // is exact: 2 + 1 + 23 = 26 for 23 characters.
    std::memcpy(socketAddress.sun_path + 1, name.constData(), std::size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // On failure m_address stays empty and no thread starts.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0
        || ::listen(m_listener, 8) != 0 || ::pipe2(m_stop, O_CLOEXEC) != 0)
        return;
    m_address = QStringLiteral("unix:abstract=") + QString::fromLatin1(name);
    m_thread = std::thread([this] { Serve(); });
}

StandInSessionBus::~StandInSessionBus()
{
    if (m_thread.joinable()) {
        // The byte wakes the poll, which has no timeout. The descriptors are closed after the
        // join, since the thread uses them until then.
        [[maybe_unused]] const ssize_t written = ::write(m_stop[1], "x", 1);
        m_thread.join();
    }
    for (const int fd : {m_listener, m_stop[0], m_stop[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StandInSessionBus::Serve()
{
    std::list<Client> clients;
    for (;;) {
        // Rebuilt each round: stop pipe, listener, then the clients in list order, which the walk
        // below relies on.
        std::vector<pollfd> fds = {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        // POLLOUT is asked for while replies are queued; without that condition a writable socket
        // would end every poll at once.
        for (const Client& client : clients)
            fds.push_back({client.fd, short(POLLIN | (client.outgoing.isEmpty() ? 0 : POLLOUT)), 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        // The clients polled first, then a new one, which the next round polls.
        auto polled = fds.begin() + 2;
        // polled advances even when a client is erased, so entry and client stay paired.
        for (auto client = clients.begin(); client != clients.end(); ++polled) {
            if (polled->revents & (POLLIN | POLLHUP | POLLERR))
                Read(*client);
            if (client->fd >= 0 && !client->outgoing.isEmpty())
                Send(*client);
            if (client->fd < 0)
                client = clients.erase(client);
            else
                ++client;
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            ucred peer{};
            socklen_t size = sizeof peer;
            // The kernel reports the peer's user, and other users' connections are closed.
            // Authenticate relies on this and does not check the identity in the AUTH line.
            if (fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid())
                clients.push_back(Client{fd, false, QStringLiteral(":1.%1").arg(++m_clientsSeen), {}, {}});
            else if (fd >= 0)
                ::close(fd);
        }
    }
    for (const Client& client : clients)
        ::close(client.fd);
}

void StandInSessionBus::Read(Client& client)
{
    char buffer[4096];
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        ::close(client.fd);
        client.fd = -1;
        return;
    }
    if (got < 0)
        return;
    client.received.append(buffer, got);
    // Two separate tests, because one read may bring BEGIN and the first message together.
    if (!client.begun)
        Authenticate(client);
    if (client.begun)
        Answer(client);
}

void StandInSessionBus::Send(Client& client)
{
    // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE, which by default ends
    // the process.
    const ssize_t sent = ::send(client.fd, client.outgoing.constData(), std::size_t(client.outgoing.size()),
                                MSG_NOSIGNAL);
    if (sent > 0) {
        // The socket may take a part: of 300 bytes with 200 sent, 100 stay for the next round.
        client.outgoing.remove(0, sent);
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        ::close(client.fd);
        client.fd = -1;
    }
}

void StandInSessionBus::Authenticate(Client& client)
{
    // The client's credentials come with the socket; its lines are answered as a bus answers
    // them, without passing file descriptors.
    if (client.received.startsWith('\0'))
        client.received.remove(0, 1);
    // An unfinished line waits for the next read. The loop stops at BEGIN, since the bytes after
    // it are binary messages, not lines.
    for (qsizetype end; !client.begun && (end = client.received.indexOf("\r\n")) >= 0;) {
        const QByteArray line = client.received.left(end);
        client.received.remove(0, end + 2);
        if (line.startsWith("AUTH EXTERNAL"))
            client.outgoing += "OK 746c75767374616e64696e6275730000\r\n";
        else if (line.startsWith("NEGOTIATE_UNIX_FD"))
            client.outgoing += "ERROR\r\n";
        else if (line.startsWith("BEGIN"))
            client.begun = true;
        else
            client.outgoing += "REJECTED EXTERNAL\r\n";
    }
}

void StandInSessionBus::Answer(Client& client)
{
    while (const std::optional<BusMessage> call = TakeMessage(client.received)) {
        // The client is dropped together with replies still queued for it, as Serve does not send
        // to a closed one.
        if (call->type == 0) {
            ::close(client.fd);
            client.fd = -1;
            return;
        }
        if (call->type != BusMessage::MethodCall || call->noReplyExpected)
            continue;
        BusValue value;
        QString error;
        QString sender = kBusService;
        const QString asked = call->strings.value(0);
        // Clients may use the well-known name or the owner name that GetNameOwner gave them.
        // Without the service both end in ServiceUnknown below.
        const bool serviceCall = m_answers.serviceThere
            && (call->destination == kService || call->destination == kServiceOwner);
        if (call->destination == kBusService) {
            if (call->member == QStringLiteral("Hello")) {
                value = {BusValue::String, client.name, false};
            } else if (call->member == QStringLiteral("AddMatch") || call->member == QStringLiteral("RemoveMatch")) {
            } else if (call->member == QStringLiteral("NameHasOwner")) {
                value = {BusValue::Boolean, {}, asked == kBusService || (m_answers.serviceThere && asked == kService)};
            } else if (call->member == QStringLiteral("GetNameOwner") && asked == kBusService) {
                value = {BusValue::String, kBusService, false};
            } else if (call->member == QStringLiteral("GetNameOwner") && m_answers.serviceThere && asked == kService) {
                value = {BusValue::String, kServiceOwner, false};
            } else if (call->member == QStringLiteral("GetNameOwner")) {
                error = QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
            } else {
                error = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
            }
        } else if (serviceCall && call->member == QStringLiteral("GetAddress")) {
            // On D-Bus the sender of a reply is a unique name, so the service answers as its
            // owner, not as kService.
            sender = kServiceOwner;
            value = {BusValue::String, m_answers.address, false};
        } else if (serviceCall && call->interface == kProperties && call->member == QStringLiteral("Get")
                   && call->strings.value(0) == kStatus) {
            sender = kServiceOwner;
            // Properties.Get returns its value inside a variant, hence VariantBoolean below where
            // NameHasOwner uses Boolean.
            const QString property = call->strings.value(1);
            if (property == QStringLiteral("ScreenReaderEnabled"))
                value = {BusValue::VariantBoolean, {}, m_answers.screenReaderEnabled};
            else if (property == QStringLiteral("IsEnabled"))
                value = {BusValue::VariantBoolean, {}, m_answers.enabled};
            else
                error = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        } else if (serviceCall) {
            sender = kServiceOwner;
            error = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
        } else {
            error = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
        }
        client.outgoing += MarshalReply(*call, ++m_serial, sender, client.name, value, error);
    }
}

} // namespace platform::desktop
