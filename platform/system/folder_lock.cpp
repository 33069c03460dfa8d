#include "platform/system/folder_lock.h"

#include <QFile>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

namespace platform {

FolderLock::FolderLock(const QString& folder)
    : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

bool FolderLock::TryLockExclusive()
{
    if (!m_fd.IsOpen())
        return false;
    int result = 0;
    do
        result = ::flock(m_fd.Get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool FolderLock::LockShared(std::chrono::milliseconds patience)
{
    if (!m_fd.IsOpen())
        return false;
    // Polled rather than blocking, so that a holder stopped in a debugger or by SIGSTOP cannot
    // hold up this start for ever. Exclusive holders keep the lock for a few file removals.
    constexpr std::chrono::milliseconds kPause(5);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        if (::flock(m_fd.Get(), LOCK_SH | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPause);
    }
}

} // namespace platform
