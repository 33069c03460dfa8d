#include "platform/application/application_icon.h"

#include "platform/system/resource_table.h"

#include <QBuffer>
#include <QImageReader>
#include <QPixmap>

namespace platform {

QIcon LoadIconGroup(const ResourceTable& resources, QStringView name)
{
    QIcon icon;
    const std::optional<ResourceBytes> group = resources.Find(u"ICON", name);
    if (!group)
        return icon;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(group->data()), qsizetype(group->size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ICO");
    // Where a size comes twice (32 and 24 bits per pixel), the first, with its alpha channel, is
    // kept.
    QList<QSize> sizes;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (!image.isNull() && !sizes.contains(image.size())) {
            sizes.append(image.size());
            icon.addPixmap(QPixmap::fromImage(image));
        }
    }
    return icon;
}

} // namespace platform
