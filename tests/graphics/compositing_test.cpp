/*
 * Checks how pictures are drawn onto an RGB32 buffer, first the blend arithmetic and then the
 * placement. The arithmetic test composites single pixels and compares them with fixed results.
 * The placement test draws one opaque picture through both drawing functions and compares the
 * whole buffer, so a pixel written outside the allowed area fails just as a missing one does.
 * Because the picture is opaque, blending must reproduce its colours exactly, and one table of
 * expectations serves both functions.
 */
#include "platform/graphics/compositing.h"

#include <gtest/gtest.h>

#include <functional>

namespace graphics_test {
namespace {

using platform::Blit;
using platform::CompositeStraightAlpha;

// Colours are straight, not premultiplied by alpha. The target has no alpha of its own.
struct BlendCase {
    int src[4]; // R, G, B, alpha.
    int dst[3];
    int expected[3];
};

TEST(CompositeStraightAlpha, blendsEachChannel_byTheIntegerFormula)
{
    // Alpha 255 must give the source and alpha 0 the target, both exactly. The values between pin
    // the rounding, which is not plain round-to-nearest of the weighted mean: 240 over 3 at alpha
    // 77 is 74.56 and gives 75, but 99 over 180 is 155.54 and gives 155.
    const BlendCase cases[] = {
        {{200, 0, 77, 255}, {10, 255, 128}, {200, 0, 77}},    {{200, 0, 77, 0}, {10, 255, 128}, {10, 255, 128}},
        {{200, 0, 255, 1}, {10, 255, 0}, {11, 254, 1}},       {{200, 0, 255, 254}, {10, 255, 0}, {199, 1, 254}},
        {{255, 0, 100, 128}, {0, 255, 100}, {128, 127, 100}}, {{13, 240, 99, 77}, {250, 3, 180}, {178, 75, 155}},
        {{100, 50, 255, 60}, {20, 200, 255}, {39, 165, 255}}, {{255, 255, 255, 200}, {255, 255, 255}, {255, 255, 255}},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "src " << c.src[0] << "," << c.src[1] << "," << c.src[2] << " alpha "
                                        << c.src[3] << " over " << c.dst[0] << "," << c.dst[1] << "," << c.dst[2]);
        QImage src(1, 1, QImage::Format_RGBA8888);
        // RGBA8888 is defined by byte order in memory, so the four values are stored as bytes in
        // the order R, G, B, alpha.
        uchar* pixel = src.scanLine(0);
        for (int i = 0; i < 4; ++i)
            pixel[i] = static_cast<uchar>(c.src[i]);
        QImage dst(1, 1, QImage::Format_RGB32);
        dst.setPixel(0, 0, qRgb(c.dst[0], c.dst[1], c.dst[2]));

        CompositeStraightAlpha(dst, QPoint(0, 0), src, dst.rect());

        EXPECT_EQ(dst.pixel(0, 0), qRgb(c.expected[0], c.expected[1], c.expected[2]));
    }
}

// Cannot be mistaken for a picture pixel, whose blue is 77 and not 3. Its alpha is 0xFF because
// that is what pixel() reports for RGB32.
constexpr QRgb Untouched = 0xFF010203;

// An opaque 5 x 4 picture whose every pixel tells where it comes from.
QRgb PicturePixel(int x, int y)
{
    return qRgb(10 * x + 100, 10 * y + 50, 77);
}

QImage OpaquePicture(QImage::Format format)
{
    QImage picture(5, 4, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, PicturePixel(x, y));
    }
    return picture.convertToFormat(format);
}

struct DrawKind {
    const char* name;
    QImage::Format format;
    std::function<void(QImage&, QPoint, const QImage&, const QRect&)> draw;
};

// `at` is where the picture's top left corner goes. `clip` and `written` are in buffer coordinates
// too; an empty `written` means the buffer must stay as it was.
struct PlacementCase {
    const char* name;
    QPoint at;
    QRect clip;
    QRect written;
};

TEST(PictureDrawing, draw_writesThePictureOnlyInsideClipAndBuffer)
{
    const DrawKind kinds[] = {
        {"Blit RGB888", QImage::Format_RGB888, Blit},
        {"Blit RGB32", QImage::Format_RGB32, Blit},
        {"CompositeStraightAlpha RGBA8888", QImage::Format_RGBA8888, CompositeStraightAlpha},
        {"CompositeStraightAlpha converted from ARGB32", QImage::Format_ARGB32, CompositeStraightAlpha},
    };
    // The buffer is 8 x 6.
    const PlacementCase cases[] = {
        {"inside, clip is the buffer", {1, 1}, {0, 0, 8, 6}, {1, 1, 5, 4}},
        {"clip smaller than the picture", {1, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}},
        {"negative position", {-2, -1}, {0, 0, 8, 6}, {0, 0, 3, 3}},
        {"beyond the right and bottom edges", {5, 4}, {0, 0, 8, 6}, {5, 4, 3, 2}},
        {"clip larger than the buffer", {4, 3}, {-10, -10, 100, 100}, {4, 3, 4, 3}},
        {"clip beside the picture", {0, 0}, {6, 0, 2, 6}, {}},
        {"empty clip", {1, 1}, {}, {}},
        {"picture outside the buffer", {9, 0}, {0, 0, 20, 20}, {}},
    };
    for (const DrawKind& kind : kinds) {
        const QImage picture = OpaquePicture(kind.format);
        for (const PlacementCase& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.name << ", " << c.name);
            QImage page(8, 6, QImage::Format_RGB32);
            page.fill(Untouched);

            kind.draw(page, c.at, picture, c.clip);

            for (int y = 0; y < page.height(); ++y) {
                for (int x = 0; x < page.width(); ++x) {
                    // Subtracting `at` turns a buffer position into a picture position. With the
                    // picture at (-2, -1), buffer pixel (0, 0) must show picture pixel (2, 1),
                    // which is (120, 60, 77).
                    const QRgb expected = c.written.contains(x, y) ? PicturePixel(x - c.at.x(), y - c.at.y())
                                                                   : Untouched;
                    ASSERT_EQ(page.pixel(x, y), expected) << "at " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace graphics_test
