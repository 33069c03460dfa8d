#pragma once

#include <QImage>

#include <cstddef>
#include <span>
#include <vector>

namespace platform {

// The pictures of an icon group (the bytes of a .ico file), in the group's order, as
// QImage::Format_ARGB32 (straight alpha). An entry is a PNG or an uncompressed bottom-up DIB of
// 24 or 32 bits per pixel followed by its AND mask: the mask makes pixels transparent where the
// picture has no alpha of its own (24 bits, or 32 bits with every alpha zero). Entries of other
// kinds, and entries that do not fit in the data, are left out; so is everything when the
// header is not that of an icon group.
std::vector<QImage> DecodeIconGroup(std::span<const std::byte> data);

} // namespace platform
