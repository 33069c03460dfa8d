#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace graphics_test {

// Writes PNG files chunk by chunk, so that tests can make any sample format, ancillary chunk or
// damage they need without an encoder second-guessing them.

QByteArray PngSignature();
// Length, type, data and CRC.
QByteArray PngChunk(const char* type, const QByteArray& data);
QByteArray PngHeaderData(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, bool interlaced);

struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    int colourType = 6; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA.
    bool interlaced = false;
    // Row by row, pixel by pixel, channel by channel; each below 2^bitDepth.
    std::vector<std::uint16_t> samples;
    QByteArray palette{}; // PLTE data: RGB triples.
    QByteArray transparency{}; // tRNS data, as stored.
    // Chunks written between the header and the image data, type and data.
    std::vector<std::pair<QByteArray, QByteArray>> extraChunks{};
};

// zlib-compressed scanlines (filter type 0), in Adam7 passes when interlaced.
QByteArray PngImageData(const PngPicture& picture);
QByteArray EncodePng(const PngPicture& picture);

} // namespace graphics_test
