#pragma once

// A socket that takes connections (the kernel queues them) and never says a word, as a server
// does while it is stopped or hung: a bus daemon, a sound server. And a bus that stops a step
// later: it authenticates every connection and then never answers a message.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <thread>
#include <vector>

#include <cstring>
#include <poll.h>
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
    int Descriptor() const { return m_fd; }

private:
    int m_fd;
    bool m_listening = false;
};

class AuthenticatingSocket {
public:
    explicit AuthenticatingSocket(const QString& path) : m_server(path)
    {
        if (m_server.Listening() && ::pipe(m_stop) == 0)
            m_thread = std::thread([this] { Serve(); });
    }
    ~AuthenticatingSocket()
    {
        if (m_thread.joinable()) {
            [[maybe_unused]] const ssize_t written = ::write(m_stop[1], "x", 1);
            m_thread.join();
            ::close(m_stop[0]);
            ::close(m_stop[1]);
        }
        for (const int fd : m_clients)
            ::close(fd);
    }
    AuthenticatingSocket(const AuthenticatingSocket&) = delete;
    AuthenticatingSocket& operator=(const AuthenticatingSocket&) = delete;
    bool Listening() const { return m_thread.joinable(); }

private:
    // One connection at a time: its authentication lines are answered until it says BEGIN; then it
    // is held open and never read again.
    void Serve()
    {
        for (;;) {
            pollfd fds[2] = {{m_server.Descriptor(), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return;
            const int client = ::accept(m_server.Descriptor(), nullptr, nullptr);
            if (client < 0)
                continue;
            m_clients.push_back(client);
            QByteArray pending;
            for (bool begun = false; !begun;) {
                pollfd ends[2] = {{client, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (::poll(ends, 2, -1) < 0 || ends[1].revents)
                    return;
                char buffer[256];
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                pending.append(buffer, got);
                for (qsizetype end; !begun && (end = pending.indexOf("\r\n")) >= 0; pending.remove(0, end + 2)) {
                    const QByteArray line = pending.left(end);
                    begun = line.startsWith("BEGIN");
                    const QByteArray answer = line.contains("AUTH ") ? "OK 0123456789abcdef0123456789abcdef\r\n"
                        : line.startsWith("NEGOTIATE_UNIX_FD")       ? "AGREE_UNIX_FD\r\n"
                                                                     : "";
                    if (!answer.isEmpty() && ::write(client, answer.constData(), std::size_t(answer.size())) < 0)
                        begun = true;
                }
            }
        }
    }

    SilentSocket m_server;
    int m_stop[2] = {-1, -1};
    std::vector<int> m_clients;
    std::thread m_thread;
};

} // namespace testsupport
