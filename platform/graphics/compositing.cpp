/*
 * Paints pictures into a 32-bit page buffer. The three painting functions first ask Placement
 * which part of the picture is visible, and leave the buffer alone when there is none. Blit and
 * CompositeStraightAlpha then write the pixels row by row, while CompositePremultiplied hands the
 * work to QPainter. SmoothlyScaled prepares a resized picture in a format that suits one of them.
 */
#include "platform/graphics/compositing.h"

#include <QPainter>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace platform {
namespace {

struct Span {
    QRect target; // In dst coordinates, never empty.
    QPoint source; // Top-left of the part of src that lands on target.
};

// Where src lands in dst, cut to clip and to dst; nothing when the three do not meet.
std::optional<Span> Placement(const QImage& dst, QPoint at, const QImage& src, const QRect& clip)
{
    // The row loops below write whole QRgb values straight into the buffer's memory, so another
    // pixel layout would be garbled or overrun.
    if (dst.format() != QImage::Format_RGB32)
        throw std::invalid_argument("the page buffer must be QImage::Format_RGB32");
    const QRect target = QRect(at, src.size()) & clip & dst.rect();
    if (target.isEmpty())
        return std::nullopt;
    // A picture 10 wide at x = -3 lands on columns 0 to 6, and its source starts at 0 - (-3) = 3.
    return Span{target, target.topLeft() - at};
}

std::uint8_t Blend(std::uint32_t picture, std::uint32_t beneath, std::uint32_t alpha)
{
    // Adding 255 before the division keeps a colour blended with itself unchanged: 255 over 255
    // gives 65280 / 256 = 255. For 200 over 100 at alpha 128 the sum is 38555, which gives 150.
    return static_cast<std::uint8_t>((picture * alpha + beneath * (255 - alpha) + 255) / 256);
}

} // namespace

void Blit(QImage& dst, QPoint at, const QImage& src, const QRect& clip)
{
    const std::optional<Span> span = Placement(dst, at, src, clip);
    if (!span)
        return;
    if (src.format() != QImage::Format_RGB888 && src.format() != QImage::Format_RGB32) {
        // Just the visible part is converted. It is exactly as large as the target, so the second
        // call starts at the target's corner, and it goes no deeper because the format now
        // matches.
        const QImage part = src.copy(QRect(span->source, span->target.size())).convertToFormat(QImage::Format_RGB32);
        Blit(dst, span->target.topLeft(), part, clip);
        return;
    }

    const QRect& target = span->target;
    for (int row = 0; row < target.height(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(target.top() + row)) + target.left();
        const uchar* in = src.constScanLine(span->source.y() + row);
        if (src.format() == QImage::Format_RGB888) {
            in += 3 * span->source.x();
            for (int x = 0; x < target.width(); ++x, in += 3)
                out[x] = qRgb(in[0], in[1], in[2]);
        } else {
            // RGB32 expects its unused top byte to be 0xFF, so the copy sets it whatever the
            // source holds there.
            const auto* pixels = reinterpret_cast<const QRgb*>(in) + span->source.x();
            for (int x = 0; x < target.width(); ++x)
                out[x] = pixels[x] | 0xFF000000u;
        }
    }
}

void CompositeStraightAlpha(QImage& dst, QPoint at, const QImage& src, const QRect& clip)
{
    const std::optional<Span> span = Placement(dst, at, src, clip);
    if (!span)
        return;
    if (src.format() != QImage::Format_RGBA8888) {
        const QImage part = src.copy(QRect(span->source, span->target.size())).convertToFormat(QImage::Format_RGBA8888);
        CompositeStraightAlpha(dst, span->target.topLeft(), part, clip);
        return;
    }

    const QRect& target = span->target;
    for (int row = 0; row < target.height(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(target.top() + row)) + target.left();
        const uchar* in = src.constScanLine(span->source.y() + row) + 4 * span->source.x();
        for (int x = 0; x < target.width(); ++x, in += 4) {
            const std::uint32_t alpha = in[3];
            // Blend would give the same result for alpha 255; the shortcut spares the read and the
            // arithmetic for solid pixels.
            if (alpha == 255) {
                out[x] = qRgb(in[0], in[1], in[2]);
            } else if (alpha != 0) {
                const QRgb beneath = out[x];
                out[x] = qRgb(Blend(in[0], qRed(beneath), alpha), Blend(in[1], qGreen(beneath), alpha),
                              Blend(in[2], qBlue(beneath), alpha));
            }
        }
    }
}

QImage SmoothlyScaled(const QImage& src, QSize size)
{
    const QImage::Format format = src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    return src.convertToFormat(format).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CompositePremultiplied(QImage& dst, QPoint at, const QImage& src, const QRect& clip)
{
    const std::optional<Span> span = Placement(dst, at, src, clip);
    if (!span)
        return;
    QPainter painter(&dst);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The source rectangle has the size of the target, which keeps the drawing inside clip without
    // setting one on the painter.
    painter.drawImage(span->target.topLeft(), src.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                      QRect(span->source, span->target.size()));
}

} // namespace platform
