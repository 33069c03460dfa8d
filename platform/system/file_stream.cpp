#include "platform/system/file_stream.h"

#include "platform/core/exceptions.h"
#include "platform/core/translations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The system's text for an error code, without the trailing full stops and blanks or line
// breaks that message catalogues may end with.
QString SystemErrorText(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    while (!text.isEmpty() && (text.back() == u'.' || text.back().unicode() <= 32))
        text.chop(1);
    return text;
}

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// The system says only that the file's folder is missing (ENOENT) or that some part of the path
// is no folder (ENOTDIR). The user can act on why: the nearest part of the path that is there is
// a file, a broken link, or a folder that cannot be written, so no folder could be made in it.
// That part is named by its own name: the message shows the whole path just before, and a path
// may be long enough already.
QString CreationCause(const QString& fullPath, int error)
{
    if (error != ENOENT && error != ENOTDIR)
        return SystemErrorText(error);
    const QString ownFolder = QFileInfo(fullPath).absolutePath();
    for (QString part = ownFolder; !part.isEmpty() && part != QStringLiteral("/");
         part = QFileInfo(part).absolutePath()) {
        const QString name = QFileInfo(part).fileName();
        struct stat status { };
        if (::stat(Encoded(part).constData(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return platform::translate("Files", "\"%1\" in that path is a file, not a folder").arg(name);
            if (part != ownFolder && ::access(Encoded(part).constData(), W_OK | X_OK) != 0)
                return platform::translate("Files", "The folder \"%1\" in that path cannot be written: %2")
                    .arg(name, SystemErrorText(errno));
            break;
        }
        if (errno == ENOENT && ::lstat(Encoded(part).constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return platform::translate("Files", "\"%1\" in that path is a link to nothing").arg(name);
    }
    return SystemErrorText(error);
}

[[noreturn]] void ThrowCreateError(const QString& fullPath, const QString& cause)
{
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, cause));
}

[[noreturn]] void ThrowWriteError(int error)
{
    throw EWriteError(QStringLiteral("Stream write error. %1").arg(SystemErrorText(error)));
}

} // namespace

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool UniqueFd::Close()
{
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    return ::close(std::exchange(m_fd, -1)) == 0;
}

bool CreateDirectory(const QString& path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
}

bool FileHolds(const QString& path, ResourceBytes bytes)
{
    // O_NONBLOCK: a FIFO in the file's place must not wait for a writer before fstat tells it apart.
    const UniqueFd fd(::open(Encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status { };
    if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)
        || std::uint64_t(status.st_size) != bytes.size())
        return false;
    std::array<std::byte, 64 * 1024> chunk;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t got = ::read(fd.Get(), chunk.data(), std::min(chunk.size(), bytes.size() - at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || std::memcmp(chunk.data(), bytes.data() + at, std::size_t(got)) != 0)
            return false;
        at += std::size_t(got);
    }
    return true;
}

TFileStream::TFileStream(const QString& fileName)
    : m_fullPath(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath())), m_target(QFile::encodeName(m_fullPath))
{
    const QFileInfo target(m_fullPath);
    const QString prefix = target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.';
    // Several copies of the program may write the same folder at once, so each picks a name
    // that O_EXCL proves unused.
    int error = EEXIST;
    for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        const QString candidate = prefix + QString::number(QRandomGenerator::system()->generate64(), 36)
            + QStringLiteral(".tmp");
        m_temporary = QFile::encodeName(candidate);
        m_fd = UniqueFd(::open(m_temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        error = m_fd.IsOpen() ? 0 : errno;
    }
    if (error != 0)
        ThrowCreateError(m_fullPath, CreationCause(m_fullPath, error));
}

TFileStream::~TFileStream()
{
    if (!m_committed) {
        m_fd = UniqueFd();
        ::unlink(m_temporary.constData());
    }
}

void TFileStream::WriteBuffer(ResourceBytes bytes)
{
    // Disk space for the whole block first. Otherwise ext4 chooses the blocks only when it writes
    // the file out, and a file renamed over an older one is written out at the rename (its guard
    // against empty files after a crash): that made every unpack after the first nearly twice as
    // slow. Where the file system cannot reserve space, the write below goes on as it would have.
    if (!bytes.empty()) {
        const off_t at = ::lseek(m_fd.Get(), 0, SEEK_CUR);
        if (at >= 0)
            ::fallocate(m_fd.Get(), FALLOC_FL_KEEP_SIZE, at, off_t(bytes.size()));
    }
    const std::byte* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd.Get(), next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            ThrowWriteError(errno);
        if (written == 0)
            throw EWriteError(QStringLiteral("Stream write error"));
        next += written;
        left -= std::size_t(written);
    }
}

void TFileStream::Commit()
{
    if (!m_fd.Close())
        ThrowWriteError(errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
        int error = errno;
        // A folder in the file's place: an empty one is in nobody's use and goes; one with content
        // may hold someone's files, so the user is asked to move it.
        if (error == EISDIR) {
            if (::rmdir(m_target.constData()) != 0) {
                if (errno == ENOTEMPTY || errno == EEXIST)
                    ThrowCreateError(
                        m_fullPath,
                        platform::translate("Files", "A folder with content stands in its place; remove it"));
                ThrowCreateError(m_fullPath, SystemErrorText(errno));
            }
            error = ::rename(m_temporary.constData(), m_target.constData()) == 0 ? 0 : errno;
        }
        if (error != 0)
            ThrowCreateError(m_fullPath, SystemErrorText(error));
    }
    m_committed = true;
}

} // namespace platform
