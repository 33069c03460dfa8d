/*
 * Derives a display title from an executable's path.
 */
#include "platform/application/title.h"

#include <QLocale>

namespace platform {

QString TitleFromExecutablePath(const QString& path)
{
    QString name = path;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // A first character outside the basic plane takes two units, kept whole. "/opt/MyTool.bin"
    // gives "Mytool".
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength) + QLocale::system().toLower(name.mid(firstLength));
}

} // namespace platform
