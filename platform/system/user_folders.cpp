#include "platform/system/user_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

UserFolderLookup& UserFolderLookupSeam()
{
    static UserFolderLookup lookup = StandardUserFolder;
    return lookup;
}

bool StandardUserFolder(UserFolder folder, QString& path)
{
    path.clear();
    if (folder != UserFolder::LocalAppData)
        return false;
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (location.isEmpty())
        return false;
    path = QDir::cleanPath(location);
    return QDir().mkpath(path);
}

bool FindOrCreateUserFolder(UserFolder folder, QString& path)
{
    return UserFolderLookupSeam()(folder, path);
}

} // namespace platform
