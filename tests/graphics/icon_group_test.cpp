#include "platform/graphics/icon_group.h"

#include "png_writer.h"
#include "reference_tools.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace graphics_test {
namespace {

using platform::DecodeIconGroup;

void PutLe16(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xff)).append(char(value >> 8 & 0xff));
}

void PutLe32(QByteArray& out, std::uint32_t value)
{
    PutLe16(out, value & 0xffff);
    PutLe16(out, value >> 16);
}

// A bottom-up DIB with its AND mask, as an icon group stores it. `pixels` holds B, G, R (and A at
// 32 bits) per pixel, top row first; `masked` the pixels whose mask bit is set, top row first.
QByteArray Dib(int width, int height, int bits, const std::vector<std::uint8_t>& pixels,
               const std::vector<bool>& masked)
{
    QByteArray dib;
    PutLe32(dib, 40);
    PutLe32(dib, std::uint32_t(width));
    PutLe32(dib, std::uint32_t(2 * height));
    PutLe16(dib, 1);
    PutLe16(dib, std::uint32_t(bits));
    for (int i = 0; i < 6; ++i)
        PutLe32(dib, 0);
    const int bytes = bits / 8;
    const int colourRow = (width * bytes + 3) & ~3;
    const int maskRow = (width + 31) / 32 * 4;
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(colourRow, '\0');
        for (int x = 0; x < width * bytes; ++x)
            row[x] = char(pixels[std::size_t(y * width * bytes + x)]);
        dib += row;
    }
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < width; ++x) {
            if (masked[std::size_t(y * width + x)])
                row[x / 8] = char(row[x / 8] | 0x80 >> x % 8);
        }
        dib += row;
    }
    return dib;
}

// An icon group holding `pictures`, each entry stating its size and offset.
QByteArray Group(const std::vector<QByteArray>& pictures)
{
    QByteArray group;
    PutLe16(group, 0);
    PutLe16(group, 1);
    PutLe16(group, std::uint32_t(pictures.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(pictures.size());
    for (const QByteArray& picture : pictures) {
        group.append(4, '\0'); // width, height, colours, reserved: not read
        PutLe16(group, 1);
        PutLe16(group, 32);
        PutLe32(group, std::uint32_t(picture.size()));
        PutLe32(group, offset);
        offset += std::uint32_t(picture.size());
    }
    for (const QByteArray& picture : pictures)
        group += picture;
    return group;
}

TEST(IconGroup, dibs_areReadBottomUp_andTheMaskCutsOutWhereThereIsNoAlpha)
{
    // 2 x 2: blue, green / red, white; the top right pixel masked.
    const std::vector<bool> mask = {false, true, false, false};
    const QByteArray twentyFour = Dib(2, 2, 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, mask);
    // 32 bits with alpha of its own: the mask is not applied.
    const QByteArray withAlpha = Dib(2, 2, 32, {255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 0, 1, 2, 3, 4}, mask);
    // 32 bits with every alpha zero: an old-style picture, cut out by its mask.
    const QByteArray noAlpha = Dib(2, 2, 32, {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 1, 2, 3, 0}, mask);

    const std::vector<QImage> images = DecodeIconGroup(AsBytes(Group({twentyFour, withAlpha, noAlpha})));

    ASSERT_EQ(images.size(), 3u);
    const QRgb expected[3][4] = {
        {qRgba(0, 0, 255, 255), qRgba(0, 255, 0, 0), qRgba(255, 0, 0, 255), qRgba(255, 255, 255, 255)},
        {qRgba(0, 0, 255, 128), qRgba(0, 255, 0, 255), qRgba(255, 0, 0, 0), qRgba(3, 2, 1, 4)},
        {qRgba(0, 0, 255, 255), qRgba(0, 255, 0, 0), qRgba(255, 0, 0, 255), qRgba(3, 2, 1, 255)},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        ASSERT_EQ(images[i].size(), QSize(2, 2));
        EXPECT_EQ(images[i].format(), QImage::Format_ARGB32);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(images[i].pixel(p % 2, p / 2), expected[i][p]) << "pixel " << p;
    }
}

TEST(IconGroup, pngEntries_areDecodedAsPng)
{
    PngPicture picture;
    picture.width = 2;
    picture.height = 1;
    picture.samples = {10, 20, 30, 40, 50, 60, 70, 255};

    const std::vector<QImage> images = DecodeIconGroup(AsBytes(Group({EncodePng(picture)})));

    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].format(), QImage::Format_ARGB32);
    EXPECT_EQ(images[0].pixel(0, 0), qRgba(10, 20, 30, 40));
    EXPECT_EQ(images[0].pixel(1, 0), qRgba(50, 60, 70, 255));
}

TEST(IconGroup, damagedOrUnknownEntries_areLeftOut_andTheRestKept)
{
    const QByteArray good = Dib(1, 1, 24, {1, 2, 3}, {false});
    const QByteArray eightBits = [] {
        QByteArray dib = Dib(1, 1, 24, {1, 2, 3}, {false});
        dib[14] = 8;
        return dib;
    }();
    const QByteArray compressed = [] {
        QByteArray dib = Dib(1, 1, 24, {1, 2, 3}, {false});
        dib[16] = 1;
        return dib;
    }();
    const QByteArray cut = Dib(4, 4, 32, std::vector<std::uint8_t>(64, 9), std::vector<bool>(16, false)).left(60);
    QByteArray brokenPng = EncodePng(PngPicture{1, 1, 8, 6, false, {1, 2, 3, 4}});
    brokenPng.chop(20);

    QByteArray beyondTheEnd = Group({good, good});
    beyondTheEnd[6 + 16 + 12] = char(0xf0); // the second entry's offset points past the data

    struct Case {
        const char* what;
        QByteArray group;
        std::size_t kept;
    };
    const Case cases[] = {
        {"8 bits per pixel, then a good one", Group({eightBits, good}), 1},
        {"compressed, then a good one", Group({compressed, good}), 1},
        {"shorter than its size says", Group({cut, good}), 1},
        {"a damaged PNG", Group({brokenPng, good}), 1},
        {"an entry beyond the data", beyondTheEnd, 1},
        {"a cursor group, not an icon group",
         [&] {
             QByteArray g = Group({good});
             g[2] = 2;
             return g;
         }(),
         0},
        {"a directory cut short", Group({good, good}).left(6 + 16 + 8), 0},
        {"nothing", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<QImage> images = DecodeIconGroup(AsBytes(c.group));
        ASSERT_EQ(images.size(), c.kept);
        for (const QImage& image : images)
            EXPECT_EQ(image.pixel(0, 0), qRgba(3, 2, 1, 255));
    }
}

// Qt's reader is the reference. It ignores the AND mask of 24-bit pictures (they come out
// opaque), so for the last four only the colours are compared; masks are covered above.
TEST(IconGroup, theProgramIcon_decodesLikeQtsIcoReader)
{
    QFile file(qEnvironmentVariable("TULV_SOURCE_DIR") + "/resources/icon/mainicon.ico");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no icon under TULV_SOURCE_DIR/resources/icon";
    QByteArray bytes = file.readAll();

    const std::vector<QImage> images = DecodeIconGroup(AsBytes(bytes));

    QBuffer buffer(&bytes);
    QImageReader reference(&buffer, "ICO");
    ASSERT_EQ(images.size(), 8u);
    ASSERT_EQ(reference.imageCount(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        ASSERT_TRUE(reference.jumpToImage(i));
        const QImage read = reference.read();
        const QImage& actual = images[std::size_t(i)];
        ASSERT_EQ(actual.size(), read.size());
        if (i < 4) {
            // 32 bits. Premultiplied, so that the colour of a fully transparent pixel does not count.
            EXPECT_TRUE(actual.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                        == read.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        } else {
            EXPECT_TRUE(actual.convertToFormat(QImage::Format_RGB32) == read.convertToFormat(QImage::Format_RGB32));
        }
    }
}

} // namespace
} // namespace graphics_test
