#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <span>

namespace platform {

// The pixels of a PNG picture, as TPngImage decodes them, or a null image and libpng's reason
// when the data is not a PNG picture it can read. Bad data is an answer here, not a failure:
// readers that skip such pictures ask this.
struct PngPixels {
    QImage image;
    QString error;
};
PngPixels DecodePng(std::span<const std::byte> data);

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
