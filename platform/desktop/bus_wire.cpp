/*
 * Builds and parses D-Bus messages by hand and drives one non-blocking Unix-socket connection
 * whose waits end at a deadline or a wake-up. A call is laid out by a Writer and sent by SendAll;
 * the bytes that come back gather in m_received, from which TakeMessage cuts whole messages and a
 * Reader takes their values. AwaitReply files replies in m_replies by serial, the number that
 * pairs a reply with its call. Open comes before Call, because it makes the connection and stores
 * the deadline and wake descriptor that later waits use. MarshalReply serves the answering side.
 */
#include "platform/desktop/bus_wire.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::desktop {
namespace {

// The codes go onto the wire as single bytes, so their values are fixed by the protocol.
enum HeaderField : char {
    kPath = 1,
    kInterface = 2,
    kMember = 3,
    kErrorName = 4,
    kReplySerial = 5,
    kDestination = 6,
    kSender = 7,
    kSignature = 8
};
constexpr char kNoReplyExpected = 0x1;
constexpr char kNoAutoStart = 0x2;
constexpr char kLittleEndian = 'l';

// Lays out one message in little-endian order. Padding is counted from the start of m_bytes, so
// each message needs a Writer of its own. The order is Begin, the fields, StartBody, the body's
// values, Finish.
class Writer {
public:
    void Align(int boundary)
    {
        while (m_bytes.size() % boundary)
            m_bytes.append('\0');
    }
    void Byte(char value) { m_bytes.append(value); }
    void Uint32(std::uint32_t value)
    {
        Align(4);
        const std::uint32_t little = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char*>(&little), 4);
    }
    // The length leaves out the closing nul: "abc" becomes 3 0 0 0 a b c 0, eight bytes once
    // aligned.
    void String(const QByteArray& text)
    {
        Uint32(std::uint32_t(text.size()));
        m_bytes.append(text);
        m_bytes.append('\0');
    }
    // Unlike a string, a signature has a one-byte length and needs no alignment, so it can hold at
    // most 255 characters.
    void Signature(const QByteArray& text)
    {
        m_bytes.append(char(text.size()));
        m_bytes.append(text);
        m_bytes.append('\0');
    }
    // A field is a struct aligned to 8: its code, then a variant, which is a signature naming the
    // type followed by the value. Strings and object paths share one encoding; only 'g' differs.
    void Field(HeaderField code, char type, const QByteArray& value)
    {
        Align(8);
        Byte(code);
        Signature(QByteArray(1, type));
        if (type == 'g')
            Signature(value);
        else
            String(value);
    }
    void Field(HeaderField code, std::uint32_t value)
    {
        Align(8);
        Byte(code);
        Signature("u");
        Uint32(value);
    }
    // The fixed part of a header; the lengths are patched in by Finish.
    void Begin(char type, char flags, std::uint32_t serial)
    {
        Byte(kLittleEndian);
        Byte(type);
        Byte(flags);
        Byte(1); // protocol version
        // Offset 4, the body's length, known only in Finish.
        Uint32(0);
        Uint32(serial);
        // Offset 12, the length of the header fields, which StartBody fills in.
        Uint32(0);
    }
    // Ends the header fields and starts the body.
    void StartBody()
    {
        // Measured before the padding, which the protocol does not count: fields that end at
        // offset 61 give 61 - 16 = 45, and the body then starts at 64.
        Patch(12, std::uint32_t(Size() - 16));
        Align(8);
        m_bodyStart = Size();
    }
    QByteArray Finish()
    {
        Patch(4, std::uint32_t(Size() - m_bodyStart));
        // Moves the buffer out, so Finish can be called once per Writer.
        return std::move(m_bytes);
    }
    // Overwrites four bytes in place, so they must have been written already.
    void Patch(qsizetype at, std::uint32_t value)
    {
        const std::uint32_t little = qToLittleEndian(value);
        std::memcpy(m_bytes.data() + at, &little, 4);
    }
    qsizetype Size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_bodyStart = 0;
};

// Reads the values of a received message; every read past its end yields nothing.
class Reader {
public:
    // Keeps a reference to `bytes`, which must be non-empty here and stay unchanged while the
    // Reader is in use. A first byte other than 'l' means big-endian.
    Reader(const QByteArray& bytes, qsizetype end) : m_bytes(bytes), m_end(end), m_little(bytes.at(0) == kLittleEndian)
    {
    }
    qsizetype Position() const { return m_position; }
    void Seek(qsizetype position) { m_position = position; }
    // Rounds up from the start of the buffer (13 becomes 16 for a boundary of 8), which is right
    // only while the message lies at its front. This may pass the end; Fits then refuses the next
    // read.
    void Align(int boundary) { m_position = (m_position + boundary - 1) / boundary * boundary; }
    bool Fits(qsizetype count) const { return m_position + count <= m_end; }
    std::optional<char> Byte()
    {
        if (!Fits(1))
            return std::nullopt;
        return m_bytes.at(m_position++);
    }
    std::optional<std::uint32_t> Uint32()
    {
        Align(4);
        if (!Fits(4))
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.constData() + m_position);
        m_position += 4;
        return m_little ? std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24)
                        : std::uint32_t(p[3] | p[2] << 8 | p[1] << 16 | std::uint32_t(p[0]) << 24);
    }
    std::optional<QByteArray> String()
    {
        const auto length = Uint32();
        // The extra byte is the closing nul, which must be there but is not checked. After a
        // failure the position stays behind the length, so callers stop reading.
        if (!length || !Fits(qsizetype(*length) + 1))
            return std::nullopt;
        QByteArray text = m_bytes.mid(m_position, qsizetype(*length));
        m_position += qsizetype(*length) + 1;
        return text;
    }
    std::optional<QByteArray> Signature()
    {
        const auto length = Byte();
        // Through uchar, because a length of 128 or more would turn negative where char is signed.
        if (!length || !Fits(qsizetype(uchar(*length)) + 1))
            return std::nullopt;
        QByteArray text = m_bytes.mid(m_position, uchar(*length));
        m_position += uchar(*length) + 1;
        return text;
    }
    // Skips a value of a basic type; false for one this does not know.
    bool Skip(char type)
    {
        switch (type) {
        case 'y': return Byte().has_value();
        case 'b':
        case 'u':
        case 'i':
        case 'h': return Uint32().has_value();
        case 's':
        case 'o': return String().has_value();
        case 'g': return Signature().has_value();
        default: return false;
        }
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_end;
    bool m_little;
    qsizetype m_position = 0;
};

// The first argument of a reply body, when it is a string, a boolean or a variant of either.
void ReadFirstArgument(Reader& body, const QByteArray& signature, BusReply& reply)
{
    char type = signature.isEmpty() ? '\0' : signature.at(0);
    if (type == 'v') {
        // A variant carries its own signature ahead of the value. One that holds anything but a
        // single-character type leaves the reply without text or flag.
        const auto inner = body.Signature();
        if (!inner || inner->size() != 1)
            return;
        type = inner->at(0);
    }
    if (type == 's') {
        if (const auto text = body.String())
            reply.text = QString::fromUtf8(*text);
    } else if (type == 'b') {
        if (const auto value = body.Uint32())
            reply.flag = *value != 0;
    }
}

} // namespace

QByteArray MarshalCall(const BusCall& call, std::uint32_t serial)
{
    Writer message;
    message.Begin(BusMessage::MethodCall, call.noAutoStart ? kNoAutoStart : '\0', serial);
    message.Field(kPath, 'o', call.path.toUtf8());
    message.Field(kInterface, 's', call.interface.toUtf8());
    message.Field(kMember, 's', call.member.toUtf8());
    message.Field(kDestination, 's', call.destination.toUtf8());
    // One 's' for each argument, so two arguments give "ss". Without arguments the field is left
    // out and the body is empty.
    if (!call.arguments.isEmpty())
        message.Field(kSignature, 'g', QByteArray(call.arguments.size(), 's'));
    message.StartBody();
    for (const QString& argument : call.arguments)
        message.String(argument.toUtf8());
    return message.Finish();
}

QByteArray MarshalReply(const BusMessage& call, std::uint32_t serial, const QString& sender, const QString& destination,
                        const BusValue& value, const QString& errorName)
{
    // An error name wins over `value`, which is then ignored. The name also goes into the body, as
    // the error's message text.
    const bool error = !errorName.isEmpty();
    Writer message;
    message.Begin(error ? BusMessage::Error : BusMessage::MethodReturn, kNoReplyExpected, serial);
    message.Field(kReplySerial, call.serial);
    message.Field(kSender, 's', sender.toUtf8());
    if (!destination.isEmpty())
        message.Field(kDestination, 's', destination.toUtf8());
    if (error) {
        message.Field(kErrorName, 's', errorName.toUtf8());
        message.Field(kSignature, 'g', "s");
    } else if (value.kind != BusValue::None) {
        message.Field(kSignature, 'g',
                      value.kind == BusValue::String        ? "s"
                          : value.kind == BusValue::Boolean ? "b"
                                                            : "v");
    }
    message.StartBody();
    if (error) {
        message.String(errorName.toUtf8());
    } else if (value.kind == BusValue::String) {
        message.String(value.text.toUtf8());
    } else if (value.kind == BusValue::Boolean) {
        message.Uint32(value.flag ? 1 : 0);
    } else if (value.kind == BusValue::VariantBoolean) {
        // The signature takes three bytes (1, 'b', 0); Uint32 then pads by one, so the boolean
        // lies at offset 4 of the body.
        message.Signature("b");
        message.Uint32(value.flag ? 1 : 0);
    }
    return message.Finish();
}

std::optional<BusMessage> TakeMessage(QByteArray& received)
{
    // The fixed part: byte order, type, flags, version, body length, serial and fields length.
    // With 16 bytes present the three reads below cannot come back empty.
    if (received.size() < 16)
        return std::nullopt;
    Reader header(received, received.size());
    header.Seek(4);
    const std::uint32_t bodyLength = *header.Uint32();
    const std::uint32_t serial = *header.Uint32();
    const std::uint32_t fieldsLength = *header.Uint32();
    // Bus daemons refuse messages over 128 MiB; nothing here comes near.
    if (bodyLength > (1u << 27) || fieldsLength > (1u << 27)) {
        received.clear();
        return BusMessage{};
    }
    const qsizetype fieldsEnd = 16 + qsizetype(fieldsLength);
    // The body starts at a multiple of 8: 45 bytes of fields end at 61, the body starts at 64, and
    // with 10 bytes of body the message is 74 long.
    const qsizetype bodyStart = (fieldsEnd + 7) / 8 * 8;
    const qsizetype total = bodyStart + qsizetype(bodyLength);
    // `received` is left as it was, so the caller can append more bytes and try again from the
    // header.
    if (received.size() < total)
        return std::nullopt;

    BusMessage message;
    message.type = received.at(1);
    message.noReplyExpected = received.at(2) & kNoReplyExpected;
    message.serial = serial;
    // Ends at the fields' end, so a field with a wrong length cannot read on into the body.
    Reader fields(received, fieldsEnd);
    fields.Seek(16);
    QByteArray signature;
    while (fields.Position() < fieldsEnd) {
        fields.Align(8);
        const auto code = fields.Byte();
        const auto type = fields.Signature();
        // A garbled field ends the reading of the header, but the message is still taken off
        // whole, since its lengths gave its end.
        if (!code || !type || type->size() != 1)
            break;
        const char kind = type->at(0);
        if (kind == 'u' && *code == kReplySerial) {
            message.replySerial = fields.Uint32();
        } else if (kind == 'g' && *code == kSignature) {
            signature = fields.Signature().value_or(QByteArray());
        } else if ((kind == 's' || kind == 'o') && *code != kSignature) {
            // Read even for fields that are not kept, such as the sender, to get past them to the
            // next one.
            const QString text = QString::fromUtf8(fields.String().value_or(QByteArray()));
            switch (*code) {
            case kPath: message.path = text; break;
            case kInterface: message.interface = text; break;
            case kMember: message.member = text; break;
            case kDestination: message.destination = text; break;
            default: break;
            }
        } else if (!fields.Skip(kind)) {
            break;
        }
    }

    Reader body(received, total);
    body.Seek(bodyStart);
    // An error's first string is its message text, not an answer, so it stays out of `first`;
    // `strings` still gets it.
    if (message.type != BusMessage::Error)
        ReadFirstArgument(body, signature, message.first);
    message.first.error = message.type == BusMessage::Error;
    body.Seek(bodyStart);
    // Stops at the first argument of another kind: a signature of "sus" yields one string.
    for (const char kind : signature) {
        if (kind != 's' && kind != 'o')
            break;
        const auto text = body.String();
        if (!text)
            break;
        message.strings.append(QString::fromUtf8(*text));
    }
    // Comes last, because the Readers refer to this buffer.
    received.remove(0, total);
    return message;
}

BusConversation::~BusConversation()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BusConversation::Wait BusConversation::WaitFor(short events)
{
    pollfd fds[2] = {{m_fd, events, 0}, {m_wake, POLLIN, 0}};
    for (;;) {
        // Worked out anew on each pass, so that signals interrupting the poll do not push the
        // deadline back.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - BusClock::now());
        if (left.count() <= 0)
            return Wait::TimedOut;
        // The cast above cuts off fractions, so one is added: with 2.7 ms left, `left` is 2 and
        // the poll lasts up to 3, rather than waking early and spinning.
        const int ready = ::poll(fds, m_wake >= 0 ? 2 : 1, int(left.count()) + 1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::TimedOut;
        // Looked at before the socket, so a wake-up wins when both are ready. The descriptor is
        // not read here, so while it stays readable later waits end at once too.
        if (m_wake >= 0 && (fds[1].revents & POLLIN))
            return Wait::Woken;
        // Errors and hang-ups count as ready; the send or recv that follows reports them.
        if (fds[0].revents)
            return Wait::Ready;
    }
}

bool BusConversation::SendAll(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error here, where SIGPIPE would by default end
        // the process.
        const ssize_t written = ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written >= 0)
            sent += written;
        else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (WaitFor(POLLOUT) != Wait::Ready)
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

BusAnswer BusConversation::OpenSocket(const QByteArray& name, bool abstract)
{
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    // An abstract name follows a zero byte, which the zeroed structure already provides.
    const std::size_t offset = abstract ? 1 : 0;
    if (name.isEmpty() || std::size_t(name.size()) + offset >= sizeof socketAddress.sun_path)
        return BusAnswer::Absent;
    std::memcpy(socketAddress.sun_path + offset, name.constData(), std::size_t(name.size()));
    // Every byte counted here belongs to an abstract name, so no closing nul is added for one; a
    // path's nul is counted.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::size_t(name.size())
                                  + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return BusAnswer::Absent;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        // A full backlog: the daemon is not taking its connections.
        return error == EAGAIN || error == EINPROGRESS ? BusAnswer::Silent : BusAnswer::Absent;
    }
    m_fd = fd;
    return Authenticate();
}

BusAnswer BusConversation::Authenticate()
{
    // As every client does: a nul byte, then AUTH EXTERNAL with the user id in hexadecimal digits.
    QByteArray hello("\0AUTH EXTERNAL ", 15);
    // The digits of the id are themselves written in hexadecimal: user 1000 becomes "31303030".
    hello += QByteArray::number(::getuid()).toHex() + "\r\n";
    if (!SendAll(hello))
        return BusAnswer::Silent;
    qsizetype lineEnd = -1;
    while ((lineEnd = m_received.indexOf("\r\n")) < 0) {
        if (WaitFor(POLLIN) != Wait::Ready)
            return BusAnswer::Silent;
        char buffer[512];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got == 0)
            return BusAnswer::Absent; // closed without a word: not a bus
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return BusAnswer::Absent;
        if (got > 0)
            m_received.append(buffer, got);
    }
    const bool accepted = m_received.startsWith("OK ");
    // Only the line goes; bytes after it stay for TakeMessage.
    m_received.remove(0, lineEnd + 2);
    // Refused: it answers, but not to this program, and the library's own try will fail quickly.
    if (!accepted)
        return BusAnswer::Answered;
    // The bus only serves a connection that has said Hello.
    const BusCall helloCall{QStringLiteral("org.freedesktop.DBus"),
                            QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"),
                            QStringLiteral("Hello"),
                            {},
                            false};
    if (!SendAll("BEGIN\r\n" + MarshalCall(helloCall, ++m_serial)))
        return BusAnswer::Silent;
    if (AwaitReply(m_serial))
        return BusAnswer::Answered;
    // AwaitReply sets m_fd to -1 when the connection closed; if it is still open, time ran out or
    // the wait was woken.
    return m_fd < 0 ? BusAnswer::Absent : BusAnswer::Silent;
}

BusAnswer BusConversation::Open(const QString& address, BusClock::time_point deadline, int wake)
{
    m_deadline = deadline;
    m_wake = wake;
    // The library tries the addresses in turn until one connects; so does this.
    for (const QString& entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // Ends the search, even when a unix address follows in the list.
        if (entry.left(colon) != QStringLiteral("unix"))
            return BusAnswer::Unknown;
        BusAnswer answer = BusAnswer::Absent;
        for (const QString& pair : entry.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString key = pair.section(QLatin1Char('='), 0, 0);
            // The value with the address escapes (%xx) undone.
            const QByteArray value = QByteArray::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
            // Other keys are passed over; an entry with neither of these stays Absent, and the
            // next one is tried.
            if (key == QStringLiteral("path") || key == QStringLiteral("abstract"))
                answer = OpenSocket(value, key == QStringLiteral("abstract"));
        }
        if (answer != BusAnswer::Absent)
            return answer;
    }
    return BusAnswer::Absent;
}

std::optional<BusReply> BusConversation::AwaitReply(std::uint32_t serial)
{
    for (;;) {
        // Emptied before waiting, since one recv may bring several messages and the wanted reply
        // may already be here. Replies to other serials are kept for their own turn.
        while (const std::optional<BusMessage> message = TakeMessage(m_received)) {
            if (message->replySerial
                && (message->type == BusMessage::MethodReturn || message->type == BusMessage::Error))
                m_replies[*message->replySerial] = message->first;
        }
        // Replies come in the order the destinations answer, not the order of the calls.
        if (const auto found = m_replies.find(serial); found != m_replies.end())
            return found->second;
        if (WaitFor(POLLIN) != Wait::Ready)
            return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ::close(m_fd);
            // Tells Call and Authenticate that the connection is gone, and keeps the destructor
            // from closing the descriptor again.
            m_fd = -1;
            return std::nullopt;
        }
        if (got > 0)
            m_received.append(buffer, got);
    }
}

std::vector<std::optional<BusReply>> BusConversation::Call(const std::vector<BusCall>& calls)
{
    std::vector<std::optional<BusReply>> replies(calls.size());
    if (m_fd < 0 || calls.empty())
        return replies;
    QByteArray bytes;
    // Serials run on from here, so reply i belongs to first + i: after Hello took 1, three calls
    // get 2, 3 and 4.
    const std::uint32_t first = m_serial + 1;
    for (const BusCall& call : calls)
        bytes += MarshalCall(call, ++m_serial);
    if (!SendAll(bytes))
        return replies;
    // Goes on after a timeout, because a later call's reply may have come already; each further
    // wait then ends at once. Once the bus has closed, the remaining entries stay nullopt.
    for (std::size_t i = 0; i < calls.size() && m_fd >= 0; ++i)
        replies[i] = AwaitReply(first + std::uint32_t(i));
    return replies;
}

} // namespace platform::desktop
