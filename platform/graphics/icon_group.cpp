/*
 * Reads the directory of an icon file and decodes the pictures that it points to. DecodeIconGroup
 * walks the entries, checks that each lies within the data, and sends it to the PNG decoder or to
 * DecodeDib according to its first bytes. An unreadable picture comes back as a null image and is
 * skipped, whereas a failed allocation in DecodeDib throws and ends the whole call.
 */
#include "platform/graphics/icon_group.h"

#include "platform/graphics/png_image.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace platform {
namespace {

using Bytes = std::span<const std::byte>;

// Neither this nor the two readers below check the range; callers compare with the size of the
// data first.
std::uint32_t Byte(Bytes data, std::size_t at)
{
    return std::to_integer<std::uint32_t>(data[at]);
}

std::uint32_t Le16(Bytes data, std::size_t at)
{
    return Byte(data, at) | Byte(data, at + 1) << 8;
}

std::uint32_t Le32(Bytes data, std::size_t at)
{
    return Le16(data, at) | Le16(data, at + 2) << 16;
}

bool IsPng(Bytes data)
{
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return data.size() >= sizeof kSignature && std::memcmp(data.data(), kSignature, sizeof kSignature) == 0;
}

QImage DecodeDib(Bytes dib)
{
    constexpr std::size_t kInfoHeader = 40;
    if (dib.size() < kInfoHeader || Le32(dib, 0) != kInfoHeader)
        return {};
    const auto width = static_cast<std::int32_t>(Le32(dib, 4));
    // The height field counts the rows of the colours and of the mask together, so a picture 32
    // high stores 64.
    const auto doubledHeight = static_cast<std::int32_t>(Le32(dib, 8));
    const std::uint32_t bits = Le16(dib, 14);
    // Sizes beyond 256 do not occur in icons; the bound also keeps the arithmetic below small.
    if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight > 512 || doubledHeight % 2 != 0
        || Le16(dib, 12) != 1 || (bits != 24 && bits != 32) || Le32(dib, 16) != 0 || Le32(dib, 32) != 0)
        return {};
    const int height = doubledHeight / 2;
    const std::size_t bytesPerPixel = bits / 8;
    // Colour rows are padded to 4 bytes: 17 pixels of 24 bits take 51 bytes, stored as 52.
    const std::size_t colourRow = (std::size_t(width) * bytesPerPixel + 3) & ~std::size_t(3);
    // The mask has one bit per pixel, padded to 32 bits: 17 pixels take 4 bytes, 33 take 8.
    const std::size_t maskRow = (std::size_t(width) + 31) / 32 * 4;
    const std::size_t colours = kInfoHeader;
    const std::size_t mask = colours + colourRow * std::size_t(height);
    // The mask must be present in full even for a picture whose own alpha will make it unused.
    if (mask + maskRow * std::size_t(height) > dib.size())
        return {};

    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        throw std::bad_alloc();
    bool anyAlpha = false;
    // Rows are stored bottom-up.
    for (int y = 0; y < height; ++y) {
        const std::size_t row = colours + colourRow * std::size_t(height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::size_t at = row + bytesPerPixel * std::size_t(x);
            const std::uint32_t alpha = bits == 32 ? Byte(dib, at + 3) : 0;
            anyAlpha = anyAlpha || alpha != 0;
            // Stored pixels run blue, green, red and then alpha.
            out[x] = qRgba(int(Byte(dib, at + 2)), int(Byte(dib, at + 1)), int(Byte(dib, at)), int(alpha));
        }
    }
    if (anyAlpha)
        return image;
    for (int y = 0; y < height; ++y) {
        const std::size_t row = mask + maskRow * std::size_t(height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1,
            // shifted right by 5.
            const bool transparent = (Byte(dib, row + std::size_t(x) / 8) >> (7 - x % 8)) & 1;
            out[x] = transparent ? qRgba(qRed(out[x]), qGreen(out[x]), qBlue(out[x]), 0) : out[x] | 0xff000000u;
        }
    }
    return image;
}

} // namespace

std::vector<QImage> DecodeIconGroup(Bytes data)
{
    std::vector<QImage> images;
    constexpr std::size_t kHeader = 6;
    constexpr std::size_t kEntry = 16;
    if (data.size() < kHeader || Le16(data, 0) != 0 || Le16(data, 2) != 1)
        return images;
    const std::size_t count = Le16(data, 4);
    // The count comes from the data, so the loop also stops at the last entry that fits whole.
    for (std::size_t i = 0; i < count && kHeader + kEntry * (i + 1) <= data.size(); ++i) {
        const std::size_t entry = kHeader + kEntry * i;
        const std::size_t size = Le32(data, entry + 8);
        const std::size_t offset = Le32(data, entry + 12);
        // Testing the offset first keeps the subtraction from wrapping, and no sum of the two is
        // formed that could overflow.
        if (offset > data.size() || size > data.size() - offset)
            continue;
        const Bytes picture = data.subspan(offset, size);
        // A picture that cannot be read decodes to a null image, and the group goes on without it.
        const QImage image = IsPng(picture) ? DecodePng(picture).image.convertToFormat(QImage::Format_ARGB32)
                                            : DecodeDib(picture);
        if (!image.isNull())
            images.push_back(std::move(image));
    }
    return images;
}

} // namespace platform
