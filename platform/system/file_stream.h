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

// A file written afresh. The bytes go to a new temporary file in the target's folder, and
// Commit() renames it over the target, so readers of the target never see a partial file and a
// failure leaves the previous file as it was. Without Commit() the temporary file is removed.
class TFileStream {
public:
    // Throws EFCreateError "Cannot create file "<full path of fileName>". <system text>".
    explicit TFileStream(const QString& fileName);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Writes all of bytes straight from their memory. Throws EWriteError "Stream write error"
    // when the system writes fewer.
    void WriteBuffer(ResourceBytes bytes);

    // Closes the file and puts it in the target's place. Throws EWriteError when the close
    // reports lost data, EFCreateError (with the target's path) when the rename fails.
    void Commit();

private:
    QString m_fullPath;
    QByteArray m_target;
    QByteArray m_temporary;
    UniqueFd m_fd;
    bool m_committed = false;
};

} // namespace platform
