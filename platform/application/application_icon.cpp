#include "platform/application/application_icon.h"

#include "platform/graphics/icon_group.h"
#include "platform/system/resource_table.h"

#include <QPixmap>

namespace platform {

QIcon LoadIconGroup(const ResourceTable& resources, QStringView name)
{
    QIcon icon;
    const std::optional<ResourceBytes> group = resources.Find(u"ICON", name);
    if (!group)
        return icon;
    // Where a size comes twice (32 and 24 bits per pixel), the first, with its alpha channel, is
    // kept. Decoded here rather than by Qt's ICO plugin, which start-up would wait for while Qt
    // looks through and loads its image plugins.
    QList<QSize> sizes;
    for (const QImage& image : DecodeIconGroup(*group)) {
        if (!sizes.contains(image.size())) {
            sizes.append(image.size());
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace platform
