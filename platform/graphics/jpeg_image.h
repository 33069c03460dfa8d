#pragma once

#include <QImage>

#include <cstddef>
#include <future>
#include <span>

namespace platform {

// A JPEG picture whose pixels are decoded on first use. Construction reads only the header, so a
// picture that is never drawn costs no decoding time and no pixel memory.
class TJPEGImage {
public:
    // Keeps a view of `data`, which must outlive the object (resource bytes live as long as the
    // executable). Throws EInvalidGraphic when the header cannot be read.
    explicit TJPEGImage(std::span<const std::byte> data);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Colour components as stored in the file (1 for greyscale, 3 for YCbCr).
    int Components() const { return m_components; }
    bool Progressive() const { return m_progressive; }

    bool IsDecoded() const { return !m_decoded.isNull(); }
    // Starts decoding on a thread of its own, for a picture that will be drawn soon; Decoded()
    // then takes the result, waiting for it if need be. Does nothing when already decoded or
    // under way.
    void DecodeAhead();
    // Frees the decoded pixels; the next Decoded() decodes again. For a picture that is out of
    // sight, whose pixels would otherwise sit in memory unused.
    void ReleaseDecoded();

    // The whole picture at 1:1 in QImage::Format_RGB888, decoded on the first call with the
    // floating-point inverse DCT and smooth chroma upsampling, then kept. Throws EInvalidGraphic
    // on corrupt data, including data that ends early; the picture then stays undecoded.
    const QImage& Decoded();

private:
    std::span<const std::byte> m_data;
    int m_width = 0;
    int m_height = 0;
    int m_components = 0;
    bool m_progressive = false;
    QImage m_decoded;
    std::future<QImage> m_ahead;
};

} // namespace platform
