#include "platform/system/file_stream.h"

#include "platform/core/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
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

[[noreturn]] void ThrowCreateError(const QString& fullPath, int error)
{
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, SystemErrorText(error)));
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
        ThrowCreateError(m_fullPath, error);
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
        if (written <= 0)
            throw EWriteError(QStringLiteral("Stream write error"));
        next += written;
        left -= std::size_t(written);
    }
}

void TFileStream::Commit()
{
    if (!m_fd.Close())
        throw EWriteError(QStringLiteral("Stream write error"));
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        ThrowCreateError(m_fullPath, errno);
    m_committed = true;
}

} // namespace platform
