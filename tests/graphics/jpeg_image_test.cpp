/*
 * Checks TJPEGImage on files made by cjpeg, with djpeg's output as the reference for the pixels.
 * Construction must read the header alone and reject a bad one; pixels appear on the first call of
 * Decoded(), whether or not DecodeAhead() started the work earlier. ReleaseDecoded() returns the
 * object to the undecoded state, from which it must be able to decode again. Errors behind the
 * header therefore show up in Decoded() and not in the constructor.
 */
#include "platform/graphics/jpeg_image.h"

#include "platform/core/exceptions.h"
#include "reference_tools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace graphics_test {
namespace {

using platform::EInvalidGraphic;
using platform::TJPEGImage;

// Pixels that differ between two RGB888 pictures of the same size.
int DifferingPixels(const QImage& a, const QImage& b)
{
    // Both pictures must be RGB888 and at least as large as `a`, since neither format nor size is
    // checked here. Going row by row keeps padding out of the comparison: 45 pixels take 135
    // bytes, but a QImage row is aligned to 136.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* rowA = a.constScanLine(y);
        const uchar* rowB = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            differing += std::memcmp(rowA + 3 * x, rowB + 3 * x, 3) != 0 ? 1 : 0;
    }
    return differing;
}

// Where the n-th (from 1) start-of-scan marker begins, or -1.
qsizetype StartOfScan(const QByteArray& jpeg, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        // The search resumes one byte behind the previous hit, and at 0 the first time because
        // `at` starts at -1. Compressed scan data cannot produce a false hit, as JPEG follows a
        // 0xFF data byte there with a zero byte.
        at = jpeg.indexOf(QByteArray("\xff\xda", 2), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

struct HeaderCase {
    const char* name;
    int width;
    int height;
    QStringList cjpeg;
    int components;
    bool progressive;
};

TEST(TJPEGImage, construction_readsOnlyTheHeader)
{
    const HeaderCase cases[] = {
        {"progressive colour 4:2:0", 45, 31, {"-progressive", "-sample", "2x2"}, 3, true},
        {"baseline colour 4:4:4", 17, 40, {"-sample", "1x1"}, 3, false},
        {"progressive greyscale", 8, 9, {"-progressive", "-grayscale"}, 1, true},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = EncodeWithCjpeg(TestPicture(c.width, c.height), c.cjpeg);
        const TJPEGImage image(AsBytes(jpeg));
        EXPECT_EQ(image.Width(), c.width);
        EXPECT_EQ(image.Height(), c.height);
        EXPECT_EQ(image.Components(), c.components);
        EXPECT_EQ(image.Progressive(), c.progressive);
        // Reading the size, the component count and the progressive flag must not have triggered a
        // decode.
        EXPECT_FALSE(image.IsDecoded());
    }
}

// `chromaSubsampled` tells whether smooth upsampling can make a difference. Greyscale has no
// chroma to upsample, so the comparison with -nosmooth would find no differing pixel and its
// assertion would fail.
struct DecodeCase {
    const char* name;
    int width;
    int height;
    QStringList cjpeg;
    bool chromaSubsampled;
};

TEST(TJPEGImage, decoded_equalsDjpegWithFloatDctAndSmoothUpsampling)
{
    // Sizes that are no multiple of the 16-pixel MCU, so the edges are upsampled too.
    const DecodeCase cases[] = {
        {"progressive 4:2:0", 45, 31, {"-progressive", "-sample", "2x2"}, true},
        {"baseline 4:2:2", 33, 20, {"-sample", "2x1"}, true},
        {"progressive greyscale", 19, 13, {"-progressive", "-grayscale"}, false},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = EncodeWithCjpeg(TestPicture(c.width, c.height), c.cjpeg);
        const QImage reference = DecodeWithDjpeg(jpeg, {"-dct", "float"});
        // The fixture must tell the decoder settings apart, or equality would prove nothing.
        ASSERT_GT(DifferingPixels(reference, DecodeWithDjpeg(jpeg, {"-dct", "int"})), 0);
        if (c.chromaSubsampled) {
            ASSERT_GT(DifferingPixels(reference, DecodeWithDjpeg(jpeg, {"-dct", "float", "-nosmooth"})), 0);
        }

        TJPEGImage image(AsBytes(jpeg));
        const QImage& decoded = image.Decoded();

        EXPECT_TRUE(image.IsDecoded());
        ASSERT_EQ(decoded.format(), QImage::Format_RGB888);
        ASSERT_EQ(decoded.size(), QSize(c.width, c.height));
        // Equality is exact, with no tolerance, so a change of DCT method or upsampling in the
        // decoder shows up here.
        EXPECT_EQ(DifferingPixels(decoded, reference), 0);
        // A repeated call must hand out the same QImage object, not a copy.
        EXPECT_EQ(&image.Decoded(), &decoded);
        EXPECT_EQ(image.Decoded().cacheKey(), decoded.cacheKey());

        // Decoded on another thread ahead of use, and again after the pixels were given back.
        TJPEGImage ahead(AsBytes(jpeg));
        ahead.DecodeAhead();
        EXPECT_EQ(DifferingPixels(ahead.Decoded(), reference), 0);
        // After the release the next Decoded() has to produce the same pixels from the compressed
        // data once more.
        ahead.ReleaseDecoded();
        EXPECT_FALSE(ahead.IsDecoded());
        EXPECT_EQ(DifferingPixels(ahead.Decoded(), reference), 0);
        // Given back while still under way.
        ahead.ReleaseDecoded();
        ahead.DecodeAhead();
        // The release must win over the decode just started: whether or not that has finished by
        // now, the image has to count as undecoded.
        ahead.ReleaseDecoded();
        EXPECT_FALSE(ahead.IsDecoded());
    }
}

TEST(TJPEGImage, construction_throwsInvalidGraphic_onBadHeader)
{
    const QByteArray good = EncodeWithCjpeg(TestPicture(16, 16), {"-progressive"});
    struct BadCase {
        const char* name;
        QByteArray bytes;
    };
    // The last case keeps all that precedes the first start-of-scan marker, so a file whose header
    // is followed by no scan must already fail in the constructor.
    const BadCase cases[] = {
        {"no bytes", {}},
        {"not a JPEG", "GIF89a not a JPEG at all"},
        {"start-of-image marker only", good.left(2)},
        {"ends before the first scan", good.left(StartOfScan(good, 1))},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const TJPEGImage image(AsBytes(c.bytes));
            // Reached only when the constructor did not throw. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "read a " << image.Width() << " x " << image.Height() << " header";
        } catch (const EInvalidGraphic& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
}

TEST(TJPEGImage, decoded_throwsInvalidGraphic_onBadBody_andStaysUndecoded_evenWhenDecodedAhead)
{
    const QByteArray good = EncodeWithCjpeg(TestPicture(45, 31), {"-progressive", "-sample", "2x2"});
    const qsizetype secondScan = StartOfScan(good, 2);
    // Guards the index below: without a second scan the position would be -1.
    ASSERT_GT(secondScan, 0);
    QByteArray unknownMarker = good;
    // Overwrites the byte after 0xFF, which holds the marker's code. The damage lies behind the
    // first scan, so the header stays readable and construction succeeds.
    unknownMarker[secondScan + 1] = '\x4b';

    struct BadCase {
        const char* name;
        QByteArray bytes;
    };
    // The first case cuts halfway between the second scan and the end of the file. The second
    // removes just the two bytes of the end marker, and even then a picture must not be returned.
    const BadCase cases[] = {
        {"ends in the middle of the scans", good.left((secondScan + good.size()) / 2)},
        {"ends before the end-of-image marker", good.left(good.size() - 2)},
        {"unknown marker between scans", unknownMarker},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage image(AsBytes(c.bytes));
        EXPECT_EQ(image.Width(), 45);
        // Both attempts use the same object. The first must deliver the failure of the background
        // decode through Decoded(); the second decodes without DecodeAhead() and must throw again
        // instead of returning a partly filled picture.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(testing::Message() << "attempt " << attempt);
            // The first attempt is decoded ahead, on another thread; its failure shows on use.
            if (attempt == 1)
                image.DecodeAhead();
            try {
                const QImage& decoded = image.Decoded();
                ADD_FAILURE() << "decoded a " << decoded.width() << " x " << decoded.height() << " picture";
            } catch (const EInvalidGraphic& e) {
                EXPECT_FALSE(e.Message().isEmpty());
            }
            EXPECT_FALSE(image.IsDecoded());
        }
    }
}

} // namespace
} // namespace graphics_test
