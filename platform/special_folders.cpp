/*
 * Routes folder lookups through one replaceable function, which starts as the standard lookup; a
 * scoped object swaps in another and puts the former back.
 */
#include "platform/special_folders.h"

#include <QDir>
#include <QStandardPaths>

#include <utility>

namespace platform {
namespace {

SpecialFolderLookup& CurrentLookup()
{
    static SpecialFolderLookup lookup = StandardSpecialFolderPath;
    return lookup;
}

} // namespace

bool StandardSpecialFolderPath(std::uint16_t csidl, QString& path)
{
    path.clear();
    if (csidl != CSIDL_LOCAL_APPDATA)
        return false;
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (location.isEmpty())
        return false;
    // Drops a trailing separator, so "/data/share/" becomes "/data/share".
    path = QDir::cleanPath(location);
    // mkpath also succeeds when the folder already exists.
    return QDir().mkpath(path);
}

bool SHGetSpecialFolderPath(std::uint16_t csidl, QString& path)
{
    return CurrentLookup()(csidl, path);
}

ScopedSpecialFolderLookup::ScopedSpecialFolderLookup(SpecialFolderLookup lookup)
    : m_previous(std::exchange(CurrentLookup(), std::move(lookup)))
{
}

ScopedSpecialFolderLookup::~ScopedSpecialFolderLookup()
{
    // Overlapping replacements must end in reverse order, or an outdated lookup returns.
    CurrentLookup() = std::move(m_previous);
}

} // namespace platform
