#pragma once

#include "platform/system/resource_table.h"

#include <QString>

namespace platform {

// Owns one open file descriptor and closes it when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) { }
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now; returns false with errno set when the close reports an error.
    bool Close();

private:
    int m_fd = -1;
};

// Creates one directory level. The result says whether it was made; an existing directory
// counts as a failure.
bool CreateDirectory(const QString& path);

// Whether path is a regular file (not reached through a symbolic link) that holds exactly bytes.
// Anything that cannot be read counts as different.
bool FileHolds(const QString& path, ResourceBytes bytes);

// A file written afresh. The bytes go to a new temporary file in the target's folder, and
// Commit() renames it over the target, so readers of the target never see a partial file and a
// failure leaves the previous file as it was. Without Commit() the temporary file is removed.
//
// Failures name their cause as the user can act on it: where the target's folder is missing, the
// message says why it could not be made (a file standing in a folder's place, a folder that
// cannot be written) rather than that it is missing.
class TFileStream {
public:
    // Throws EFCreateError "Cannot create file "<full path of fileName>". <cause>".
    explicit TFileStream(const QString& fileName);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Writes all of bytes straight from their memory. Throws EWriteError "Stream write error. <system
    // text>" (no space left on the device, say) when the system writes fewer.
    void WriteBuffer(ResourceBytes bytes);

    // Closes the file and puts it in the target's place. An empty folder or anything else but a
    // folder standing there is replaced; a folder with content never is. Throws EWriteError when
    // the close reports lost data, EFCreateError (with the target's path) when the rename fails.
    void Commit();

private:
    QString m_fullPath;
    QByteArray m_target;
    QByteArray m_temporary;
    UniqueFd m_fd;
    bool m_committed = false;
};

} // namespace platform
