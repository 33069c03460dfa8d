#pragma once

#include <QIcon>
#include <QStringView>

namespace platform {

class ResourceTable;

// The icon group of that name (resource type ICON, a .ico file) with every image it holds, so
// each size is drawn from its own picture; a null icon when the table has no such group.
QIcon LoadIconGroup(const ResourceTable& resources, QStringView name);

} // namespace platform
