/*
 * Builds PNG files in memory from raw samples, so a test can choose each header field, chunk and
 * sample value itself. EncodePng drives the rest: it joins the signature, the header chunk, the
 * caller's extra chunks, the optional palette and transparency, the image data and the end chunk.
 * PngImageData cuts the picture into scanlines, pass by pass when interlaced, and compresses them
 * as one zlib stream. Values are mostly written as given, so a header that contradicts the samples
 * is possible.
 */
#include "png_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace graphics_test {
namespace {

void AppendBigEndian(QByteArray& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// Samples per pixel for a PNG colour type. Type 3 counts as one because each sample is a palette
// index. An unlisted type throws as soon as a scanline is built, although PngHeaderData would
// write it unchecked.
int Channels(int colourType)
{
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    }
    throw std::invalid_argument("unknown PNG colour type");
}

// One scanline of the pixels in row y at columns x0, x0 + dx, ..., packed at the bit depth and
// preceded by filter type 0.
QByteArray Scanline(const PngPicture& picture, std::uint32_t y, std::uint32_t x0, std::uint32_t dx)
{
    const int channels = Channels(picture.colourType);
    QByteArray line(1, '\0');
    unsigned bits = 0;
    int bitsUsed = 0;
    for (std::uint32_t x = x0; x < picture.width; x += dx) {
        for (int c = 0; c < channels; ++c) {
            // The bounds-checked access makes a sample vector that is too short throw instead of
            // reading past its end.
            const std::uint16_t sample = picture.samples.at((y * picture.width + x) * channels + c);
            if (picture.bitDepth == 16) {
                line.append(static_cast<char>(sample >> 8));
                line.append(static_cast<char>(sample & 0xFF));
            } else if (picture.bitDepth == 8) {
                line.append(static_cast<char>(sample));
            } else {
                // Samples fill a byte from its high bits down: at depth 4, samples 5 and 9 become
                // 0x59. Depths 1, 2 and 4 divide 8, so the count meets 8 exactly. A sample of
                // 2^bitDepth or more would spill into its neighbour's bits.
                bits = (bits << picture.bitDepth) | sample;
                bitsUsed += picture.bitDepth;
                if (bitsUsed == 8) {
                    line.append(static_cast<char>(bits));
                    bits = 0;
                    bitsUsed = 0;
                }
            }
        }
    }
    // A row that ends inside a byte is padded with zero bits on the right: samples 1, 0, 1 at
    // depth 1 give binary 101, stored as 0xA0. The next row then starts on a byte of its own.
    if (bitsUsed > 0)
        line.append(static_cast<char>(bits << (8 - bitsUsed)));
    return line;
}

} // namespace

QByteArray PngSignature()
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    AppendBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length field, and the length counts the
    // data alone. The type must point to at least four characters, as exactly four are copied.
    QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    AppendBigEndian(chunk,
                    static_cast<std::uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()))));
    return chunk;
}

QByteArray PngHeaderData(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, bool interlaced)
{
    QByteArray data;
    AppendBigEndian(data, width);
    AppendBigEndian(data, height);
    data.append(static_cast<char>(bitDepth));
    data.append(static_cast<char>(colourType));
    data.append('\0'); // Deflate.
    data.append('\0'); // Adaptive filtering.
    data.append(interlaced ? '\1' : '\0');
    return data;
}

QByteArray PngImageData(const PngPicture& picture)
{
    QByteArray raw;
    if (picture.interlaced) {
        struct Pass {
            std::uint32_t x0, y0, dx, dy;
        };
        constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const Pass& pass : passes) {
            // With width 4, the second pass starts at column 4 and is skipped here; otherwise
            // Scanline would return a lone filter byte for each of its rows. A pass that starts
            // below the last row needs no check, since its loop never runs.
            if (pass.x0 >= picture.width)
                continue; // An empty pass has no scanlines at all, not even filter bytes.
            for (std::uint32_t y = pass.y0; y < picture.height; y += pass.dy)
                raw += Scanline(picture, y, pass.x0, pass.dx);
        }
    } else {
        for (std::uint32_t y = 0; y < picture.height; ++y)
            raw += Scanline(picture, y, 0, 1);
    }
    // compressBound gives the worst-case size for the buffer; compress then overwrites it with the
    // real one, and the resize cuts off the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    QByteArray compressed(static_cast<qsizetype>(size), '\0');
    if (compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                 static_cast<uLong>(raw.size()))
        != Z_OK)
        throw std::runtime_error("zlib could not compress the scanlines");
    compressed.resize(static_cast<qsizetype>(size));
    return compressed;
}

QByteArray EncodePng(const PngPicture& picture)
{
    QByteArray png = PngSignature();
    png += PngChunk(
        "IHDR", PngHeaderData(picture.width, picture.height, picture.bitDepth, picture.colourType, picture.interlaced));
    for (const auto& [type, data] : picture.extraChunks)
        png += PngChunk(type.constData(), data);
    // The PNG standard wants the palette ahead of both tRNS and IDAT, so this order matters.
    if (!picture.palette.isEmpty())
        png += PngChunk("PLTE", picture.palette);
    if (!picture.transparency.isEmpty())
        png += PngChunk("tRNS", picture.transparency);
    png += PngChunk("IDAT", PngImageData(picture));
    png += PngChunk("IEND", {});
    return png;
}

} // namespace graphics_test
