#pragma once

#include "platform/system/resource_table.h"

namespace resources {

// Everything the executable carries: recordings, layout, pictures and icon (see resources.list).
const platform::ResourceTable& EmbeddedResources();

} // namespace resources
