/*
 * Checks PNG decoding to straight 8-bit RGBA, on small pictures that EncodePng builds from
 * explicit samples. The first test covers the sample formats and compares raw bytes with colours
 * written out by hand. The second feeds damaged data to both entry points: DecodePng must report
 * the error in its result, and the TPngImage constructor must throw EInvalidGraphic with the same
 * text. Each damaged file is either cut or altered from a valid one or put together from single
 * chunks.
 */
#include "platform/graphics/png_image.h"

#include "platform/core/exceptions.h"
#include "png_writer.h"
#include "reference_tools.h"
#include "tests/support/failure_of.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace graphics_test {
namespace {

using platform::TPngImage;
using testsupport::Failure;
using testsupport::FailureOf;
using Rgba = std::array<int, 4>;

// Reads four bytes per pixel in memory order, top row first, so the image must be in RGBA8888. Raw
// bytes also reveal the colour of a fully transparent pixel, which the expectations include.
std::vector<Rgba> PixelsOf(const QImage& image)
{
    std::vector<Rgba> pixels;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            pixels.push_back({row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]});
    }
    return pixels;
}

QByteArray GammaOne()
{
    // gAMA holds the gamma times 100000 as a big-endian 32-bit number, here 0x000186A0 = 100000.
    // The explicit length is needed because the first byte is zero and would end a C string.
    return QByteArray("\x00\x01\x86\xa0", 4); // gAMA 1.0, far from the 1/2.2 of ordinary pictures.
}

// An iCCP chunk whose profile is junk; a decoder that tried to apply it would have to fail.
QByteArray JunkProfile()
{
    // The six bytes are the profile name, its terminating zero and compression method 0. The zlib
    // stream must follow directly, so mid(4) removes the four-byte length that qCompress puts in
    // front.
    return QByteArray("junk\0\0", 6) + qCompress(QByteArray(200, 'x')).mid(4);
}

// `expected` lists R, G, B, alpha per pixel, row by row from the top, also for interlaced
// pictures.
struct DecodeCase {
    const char* name;
    PngPicture picture;
    std::vector<Rgba> expected;
};

TEST(TPngImage, decode_givesStraightRgba8_forEverySampleFormat)
{
    // 16-bit samples are divided by 257 and rounded: 0x12FF is 4863, which gives 18.92 and so 19,
    // whereas keeping just the high byte would give 18. A transparency table may be shorter than
    // the palette: with the two entries 0 and 77, the third colour stays at 255. For grey pictures
    // it instead names one 16-bit value, so 0x0032 makes sample 50 transparent and leaves 51
    // opaque. Transparent pixels keep their colour, as in {200, 100, 50, 0}.
    const DecodeCase cases[] = {
        {"RGBA 8-bit with partial alpha stays unpremultiplied",
         {.width = 2,
          .height = 2,
          .bitDepth = 8,
          .colourType = 6,
          .samples = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 1}},
         {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {10, 20, 30, 1}}},
        {"palette with partial transparency",
         {.width = 3,
          .height = 1,
          .bitDepth = 8,
          .colourType = 3,
          .samples = {0, 1, 2},
          .palette = QByteArray("\xc8\x64\x32\x01\x02\x03\x09\x08\x07", 9),
          .transparency = QByteArray("\x00\x4d", 2)},
         {{200, 100, 50, 0}, {1, 2, 3, 77}, {9, 8, 7, 255}}},
        {"2-bit palette without transparency",
         {.width = 3,
          .height = 2,
          .bitDepth = 2,
          .colourType = 3,
          .samples = {0, 1, 2, 2, 1, 0},
          .palette = QByteArray("\x0a\x14\x1e\xff\x00\x80\x05\x06\x07", 9)},
         {{10, 20, 30, 255},
          {255, 0, 128, 255},
          {5, 6, 7, 255},
          {5, 6, 7, 255},
          {255, 0, 128, 255},
          {10, 20, 30, 255}}},
        {"RGBA 16-bit is scaled to 8 bits with rounding",
         {.width = 2,
          .height = 1,
          .bitDepth = 16,
          .colourType = 6,
          .samples = {0x12FF, 0xABCD, 0x5AE0, 0x3333, 0xFFFF, 0x0000, 0x0001, 0x7F00}},
         {{19, 171, 91, 51}, {255, 0, 0, 127}}},
        {"grey and alpha 16-bit",
         {.width = 2, .height = 1, .bitDepth = 16, .colourType = 4, .samples = {0xFFFF, 0x0000, 0x5AE0, 0xFFFF}},
         {{255, 255, 255, 0}, {91, 91, 91, 255}}},
        {"1-bit grey",
         {.width = 3, .height = 1, .bitDepth = 1, .colourType = 0, .samples = {1, 0, 1}},
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"8-bit grey with a transparent grey value",
         {.width = 2,
          .height = 1,
          .bitDepth = 8,
          .colourType = 0,
          .samples = {50, 51},
          .transparency = QByteArray("\x00\x32", 2)},
         {{50, 50, 50, 0}, {51, 51, 51, 255}}},
        {"gamma and colour profile are not applied",
         {.width = 2,
          .height = 1,
          .bitDepth = 8,
          .colourType = 2,
          .samples = {12, 34, 56, 200, 150, 100},
          .extraChunks = {{"gAMA", GammaOne()}, {"iCCP", JunkProfile()}}},
         {{12, 34, 56, 255}, {200, 150, 100, 255}}},
        {"Adam7 interlaced RGB",
         {.width = 3, .height = 3, .bitDepth = 8, .colourType = 2, .interlaced = true, .samples = {1,  2,  3,  4,  5,
                                                                                                   6,  7,  8,  9,  10,
                                                                                                   11, 12, 13, 14, 15,
                                                                                                   16, 17, 18, 19, 20,
                                                                                                   21, 22, 23, 24, 25,
                                                                                                   26, 27}},
         {{1, 2, 3, 255},
          {4, 5, 6, 255},
          {7, 8, 9, 255},
          {10, 11, 12, 255},
          {13, 14, 15, 255},
          {16, 17, 18, 255},
          {19, 20, 21, 255},
          {22, 23, 24, 255},
          {25, 26, 27, 255}}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = EncodePng(c.picture);
        const TPngImage image(AsBytes(png));
        EXPECT_EQ(image.Width(), static_cast<int>(c.picture.width));
        EXPECT_EQ(image.Height(), static_cast<int>(c.picture.height));
        // PixelsOf relies on this format; in another one its bytes would not mean R, G, B, alpha.
        EXPECT_EQ(image.Pixels().format(), QImage::Format_RGBA8888);
        EXPECT_EQ(PixelsOf(image.Pixels()), c.expected);
    }
}

// Bad data decodes to no picture, with libpng's reason and without an exception (the icon group
// skips such entries); only the picture class turns it into EInvalidGraphic.
TEST(TPngImage, badData_decodesToNoPictureWithAReason_andConstructionThrowsInvalidGraphicWithIt)
{
    // 2 x 2 pixels with four channels need the 16 samples.
    const PngPicture valid{
        .width = 2, .height = 2, .bitDepth = 8, .colourType = 6, .samples = std::vector<std::uint16_t>(16, 100)};
    const QByteArray good = EncodePng(valid);
    // A chunk's data begins right after its four-letter type, and its CRC follows the data.
    const qsizetype imageDataStart = good.indexOf("IDAT") + 4;
    const QByteArray iend = PngChunk("IEND", {});
    QByteArray damagedCrc = good;
    // Flipping one bit is certain to change the byte, so the stored CRC no longer matches. Offset
    // 2 lies just past the two-byte zlib header, which stays intact.
    damagedCrc[imageDataStart + 2] = static_cast<char>(damagedCrc[imageDataStart + 2] ^ 0x40);

    struct BadCase {
        const char* name;
        QByteArray bytes;
    };
    // The cuts are measured from known positions: one leaves three bytes of image data, the other
    // takes off exactly the length of an IEND chunk, so the image data is complete and the file
    // must still be refused.
    const BadCase cases[] = {
        {"no bytes", {}},
        {"not a PNG", "GIF89a not a PNG at all"},
        {"signature only", PngSignature()},
        {"zero width in the header",
         PngSignature() + PngChunk("IHDR", PngHeaderData(0, 2, 8, 6, false)) + PngChunk("IDAT", PngImageData(valid))
             + iend},
        {"image data CRC damaged", damagedCrc},
        {"image data not zlib",
         PngSignature() + PngChunk("IHDR", PngHeaderData(2, 2, 8, 6, false)) + PngChunk("IDAT", "not zlib data")
             + iend},
        {"ends inside the image data", good.left(imageDataStart + 3)},
        {"ends before IEND", good.left(good.size() - iend.size())},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the macro because the checks below need the result, including the error
        // text the constructor has to repeat.
        platform::PngPixels decoded;
        ASSERT_NO_THROW(decoded = platform::DecodePng(AsBytes(c.bytes)));
        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_FALSE(decoded.error.isEmpty());
        // Compares the exception's class name and message together. The parentheses around
        // Failure{...} keep the preprocessor from taking the comma between its braces as a
        // separator of macro arguments.
        EXPECT_EQ(FailureOf([&] { const TPngImage image(AsBytes(c.bytes)); }),
                  (Failure{"EInvalidGraphic", decoded.error}));
    }
}

} // namespace
} // namespace graphics_test
