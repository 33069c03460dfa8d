#include "platform/media/gst/recording_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::media::gst {

// Only a regular file that can be read is handed to the decoder: the file source would wait for
// a writer on a pipe for good, and a folder or a device is no recording either. A relative name
// is never opened: it would be looked up in whatever folder the program was started from, where
// anybody may have put a file of that name.
ErrorCode CheckRecordingFile(const QString& path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        return kFileNotFound;
    const QByteArray name = QFile::encodeName(path);
    struct stat status { };
    if (::stat(name.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? kFileNotFound : kFileUnreadable;
    if (!S_ISREG(status.st_mode))
        return kNotAFile;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kFileUnreadable;
    ::close(fd);
    return kNoError;
}

} // namespace platform::media::gst
