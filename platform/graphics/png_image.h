#pragma once

#include <QImage>

#include <cstddef>
#include <span>

namespace platform {

// A PNG picture, decoded completely when it is constructed.
class TPngImage {
public:
    // Decodes `data` into straight (not premultiplied) 8-bit RGBA: palettes, greyscale and
    // transparency chunks are expanded, 16-bit samples are scaled down to 8 bits with rounding,
    // and embedded gamma and colour profiles are not applied. The bytes are not kept.
    // Throws EInvalidGraphic on bad data.
    explicit TPngImage(std::span<const std::byte> data);

    int Width() const { return m_pixels.width(); }
    int Height() const { return m_pixels.height(); }
    // QImage::Format_RGBA8888, straight alpha.
    const QImage& Pixels() const { return m_pixels; }

private:
    QImage m_pixels;
};

} // namespace platform
