#include "platform/system/user_folders.h"

#include <QDir>
#include <QFile>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace platform {

UserFolderLookup& UserFolderLookupSeam()
{
    static UserFolderLookup lookup = StandardUserFolder;
    return lookup;
}

QString HomeFolder()
{
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    // Without HOME (a service, `env -i`) the user database still knows the home folder; the root
    // of the file system never stands in for it.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return QDir::cleanPath(QFile::decodeName(found->pw_dir));
    return QString();
}

QString DataHomeFolder()
{
    // The XDG Base Directory rules: a relative path in XDG_DATA_HOME is invalid and is ignored.
    const QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (!dataHome.isEmpty() && QDir::isAbsolutePath(dataHome))
        return QDir::cleanPath(dataHome);
    const QString home = HomeFolder();
    if (home.isEmpty())
        return QString();
    return home + QStringLiteral("/.local/share");
}

bool StandardUserFolder(UserFolder folder, QString& path)
{
    path.clear();
    if (folder != UserFolder::LocalAppData)
        return false;
    path = DataHomeFolder();
    if (path.isEmpty())
        return false;
    return QDir().mkpath(path);
}

bool FindOrCreateUserFolder(UserFolder folder, QString& path)
{
    return UserFolderLookupSeam()(folder, path);
}

} // namespace platform
