#pragma once

#include "platform/resources.h"

namespace resources {

// Everything the executable carries: recordings, layout, pictures and icon (see resources.list).
const platform::ResourceModule& EmbeddedResources();

} // namespace resources
