#pragma once

#include <QString>

#include <string_view>

namespace platform {

// The program's fixed texts (catalogue, identity) are UTF-8 string views; Qt wants QString.
inline QString Text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace platform
