#pragma once

#include "platform/system/file_stream.h"

#include <QString>

#include <chrono>

namespace platform {

// An advisory lock on a folder (flock on the folder itself), shared among the processes that
// create files in it and exclusive for one that removes files a writer might still own. The
// system drops it when its holder closes it or dies, so a killed process leaves no stale lock.
class FolderLock {
public:
    // Opens the folder without locking it; a folder that cannot be opened gives a lock that never
    // holds.
    explicit FolderLock(const QString& folder);

    bool IsOpen() const { return m_fd.IsOpen(); }

    // Takes the lock exclusively if nobody holds it in any mode; never waits.
    bool TryLockExclusive();

    // Waits up to `patience` for a shared lock; an exclusive lock of this holder becomes a shared
    // one. Returns false when the folder is not open, the file system has no locks, or another
    // holder keeps it exclusive for longer.
    bool LockShared(std::chrono::milliseconds patience);

private:
    UniqueFd m_fd;
};

} // namespace platform
