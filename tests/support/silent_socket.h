#pragma once

// A socket that takes connections (the kernel queues them) and never says a word, as a server
// does while it is stopped or hung: a bus daemon, a sound server.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

class SilentSocket {
public:
    explicit SilentSocket(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_fd, 16) == 0;
    }
    ~SilentSocket() { ::close(m_fd); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;
    bool Listening() const { return m_listening; }

private:
    int m_fd;
    bool m_listening = false;
};

} // namespace testsupport
