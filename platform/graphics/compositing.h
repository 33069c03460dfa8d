#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace platform {

// Both functions paint `src` into `dst`, a QImage::Format_RGB32 page buffer, at the picture's own
// size with its top-left corner at `at` (which may be negative), never scaled, and change only
// pixels inside both `clip` and `dst`.

// Copies an opaque picture. `src` is QImage::Format_RGB888 or Format_RGB32; other formats are
// converted first.
void Blit(QImage& dst, QPoint at, const QImage& src, const QRect& clip);

// Source-over with straight 8-bit alpha. `src` is QImage::Format_RGBA8888 with straight alpha;
// other formats are converted first. A pixel of alpha 255 replaces what is beneath, alpha 0 leaves
// it unchanged, and for any other alpha a each channel becomes
// (src * a + dst * (255 - a) + 255) / 256, rounded down.
void CompositeStraightAlpha(QImage& dst, QPoint at, const QImage& src, const QRect& clip);

// For a layout drawn above its designed resolution: `src` resized to `size` with smooth filtering
// (bilinear when enlarging, area-averaging when shrinking; never nearest-neighbour blocks). An
// opaque picture comes back as QImage::Format_RGB32, for Blit; one with alpha as
// Format_ARGB32_Premultiplied, filtered premultiplied so that no dark fringe grows at its edge,
// for CompositePremultiplied.
QImage SmoothlyScaled(const QImage& src, QSize size);

// Source-over of a premultiplied picture (QImage::Format_ARGB32_Premultiplied) at its own size,
// changing only pixels inside both `clip` and `dst`.
void CompositePremultiplied(QImage& dst, QPoint at, const QImage& src, const QRect& clip);

} // namespace platform
