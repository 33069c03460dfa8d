/*
 * Decodes the JPEG and PNG pictures of the source tree with the platform's own decoders and
 * requires the same pixels, byte for byte, as djpeg and Qt's PNG reader give. Both tests list the
 * files by pattern, read each one whole, decode it twice and compare row by row. The folder is
 * found through an environment variable, which has to be set before the tests run.
 */
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/png_image.h"

#include "reference_tools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

// The program's own pictures from the source tree, against reference decoders.

namespace graphics_test {
namespace {

// Sorted by name, so the files come in the same order on each run. A missing folder gives an empty
// list, which both tests reject rather than pass without comparing anything.
QFileInfoList PicturesMatching(const QString& pattern)
{
    const QDir folder(qEnvironmentVariable("TULV_SOURCE_DIR") + "/resources/pictures");
    return folder.entryInfoList({pattern}, QDir::Files, QDir::Name);
}

QByteArray ReadAll(const QFileInfo& file)
{
    QFile in(file.filePath());
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.filePath().toStdString());
    return in.readAll();
}

TEST(RealPictures, backgrounds_decodeLikeDjpegWithFloatDctAndSmoothUpsampling)
{
    const QFileInfoList backgrounds = PicturesMatching("*.jpg");
    ASSERT_FALSE(backgrounds.isEmpty()) << "no JPEG pictures under TULV_SOURCE_DIR/resources/pictures";
    for (const QFileInfo& file : backgrounds) {
        SCOPED_TRACE(file.fileName().toStdString());
        const QByteArray jpeg = ReadAll(file);
        platform::TJPEGImage image(AsBytes(jpeg));
        EXPECT_TRUE(image.Progressive());
        EXPECT_EQ(image.Components(), 3);

        // The float DCT is requested because the comparison allows no rounding difference at all.
        const QImage reference = DecodeWithDjpeg(jpeg, {"-dct", "float"});
        const QImage& decoded = image.Decoded();
        ASSERT_EQ(decoded.size(), reference.size());
        for (int y = 0; y < decoded.height(); ++y) {
            // Only the 3 * width pixel bytes are compared, because QImage pads its rows to a
            // multiple of four: a row 5 pixels wide has 15 bytes of pixels and one of padding.
            ASSERT_EQ(std::memcmp(decoded.constScanLine(y), reference.constScanLine(y), 3 * decoded.width()), 0)
                << "row " << y;
        }
    }
}

// Qt's own PNG reader gives straight alpha in Format_ARGB32 and, by default, applies no gamma.
TEST(RealPictures, buttons_decodeLikeQtsPngReader)
{
    const QFileInfoList buttons = PicturesMatching("*.png");
    ASSERT_FALSE(buttons.isEmpty()) << "no PNG pictures under TULV_SOURCE_DIR/resources/pictures";
    for (const QFileInfo& file : buttons) {
        SCOPED_TRACE(file.fileName().toStdString());
        const QByteArray png = ReadAll(file);
        const platform::TPngImage image(AsBytes(png));
        // Format_RGBA8888 fixes the byte order as R, G, B, A on any machine, whereas ARGB32 is
        // stored as 32-bit words whose byte order follows the processor.
        const QImage reference = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(image.Pixels().size(), reference.size());
        for (int y = 0; y < reference.height(); ++y) {
            const uchar* row = image.Pixels().constScanLine(y);
            ASSERT_EQ(std::memcmp(row, reference.constScanLine(y), 4 * reference.width()), 0) << "row " << y;
        }
    }
}

} // namespace
} // namespace graphics_test
