#pragma once

#include <QString>

namespace platform {

// The title as the application forms it from its executable's path: the file name, cut at its
// first full stop, every character after the first lower-cased.
QString TitleFromExecutablePath(const QString& path);

} // namespace platform
