// Measures the main window in a compositor's screenshot, for the Wayland end-to-end test:
//
//   e2e_window_shot SCREENSHOT [CROP]
//
// The screenshot shows the window on a plain magenta background (#ff00ff) with the first page,
// "Бандиты", open: white titles on a dark picture. Prints one "name value" line each:
//   window       X Y WIDTH HEIGHT, the window's box (everything that is not background)
//   page         X Y WIDTH HEIGHT, the page's picture (the dark area)
//   titles       how many title rows the left half of the page shows
//   title_height the median height of a title row's ink, in screenshot pixels
//   title_pitch  the median distance from one title row to the next
//   sharp_edges  the share (0 to 1) of the titles' glyph edges that go from the picture's dark to
//                the ink's white with at most one pixel between; a drawing enlarged by the
//                compositor spreads each edge over two or more
//   titles_blocky, picture_blocky
//                how much the title rows, and the picture below them, look enlarged 2 x 2 pixel
//                by pixel: near 1 for a drawing so enlarged, near 0 for one drawn at the
//                screenshot's own pixels or smoothly filtered
// and writes the window's box to CROP when given. Exit status 0 on success, 1 with a message on
// standard error when there is no window or no page in the screenshot.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr QRgb kBackground = qRgb(255, 0, 255);
// Luma below which a pixel belongs to the dark picture, and the levels that an edge between the
// picture and a title's white ink must cross.
constexpr int kDark = 60;
constexpr int kInkLow = 70;
constexpr int kInkHigh = 190;

int Luma(QRgb pixel)
{
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

bool IsInk(QRgb pixel)
{
    return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= kInkHigh;
}

int Fail(const char* message)
{
    std::fprintf(stderr, "e2e_window_shot: %s\n", message);
    return 1;
}

int Median(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QRect WindowBox(const QImage& shot)
{
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            if ((line[x] & 0xffffff) != (kBackground & 0xffffff))
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// The longest run of indices in [first, last] for which dense(i) holds, as {start, length}.
template <typename Predicate> std::pair<int, int> LongestRun(int first, int last, Predicate dense)
{
    std::pair<int, int> best{0, 0};
    int start = -1;
    for (int i = first; i <= last + 1; ++i) {
        if (i <= last && dense(i)) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start >= 0 && i - start > best.second)
            best = {start, i - start};
        start = -1;
    }
    return best;
}

// The page's picture: the longest run of rows, then of columns, that are mostly dark.
QRect PageBox(const QImage& shot, const QRect& window)
{
    const auto darkShare = [&](int x0, int x1, int y0, int y1) {
        int dark = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                dark += Luma(shot.pixel(x, y)) < kDark;
        return double(dark) / ((x1 - x0 + 1) * (y1 - y0 + 1));
    };
    const auto rows = LongestRun(window.top(), window.bottom(),
                                 [&](int y) { return darkShare(window.left(), window.right(), y, y) >= 0.4; });
    if (rows.second == 0)
        return {};
    const int top = rows.first, bottom = rows.first + rows.second - 1;
    const auto columns = LongestRun(window.left(), window.right(),
                                    [&](int x) { return darkShare(x, x, top, bottom) >= 0.4; });
    return QRect(columns.first, top, columns.second, rows.second);
}

// How much likelier two neighbouring pixels are to be equal when the pair starts on an even
// column (row) than on an odd one, or the other way round, over the regions: a drawing enlarged
// 2 x 2 pixel by pixel repeats each pixel in one phase only, a sharp or smoothly filtered one
// looks alike in both.
double Blockiness(const QImage& shot, const std::vector<QRect>& regions)
{
    long equal[2] = {0, 0}, pairs[2] = {0, 0};
    for (const QRect& region : regions)
        for (int y = region.top(); y < region.bottom(); ++y)
            for (int x = region.left(); x < region.right(); ++x) {
                const QRgb here = shot.pixel(x, y);
                equal[x % 2] += here == shot.pixel(x + 1, y);
                ++pairs[x % 2];
                equal[y % 2] += here == shot.pixel(x, y + 1);
                ++pairs[y % 2];
            }
    const double even = pairs[0] ? double(equal[0]) / pairs[0] : 0;
    const double odd = pairs[1] ? double(equal[1]) / pairs[1] : 0;
    const double lower = std::min(even, odd);
    return lower < 1 ? std::abs(even - odd) / (1 - lower) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return Fail("usage: e2e_window_shot SCREENSHOT [CROP]");
    const QImage shot = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (shot.isNull())
        return Fail("cannot read the screenshot");
    const QRect window = WindowBox(shot);
    if (window.isEmpty())
        return Fail("no window in the screenshot");
    if (argc == 3 && !shot.copy(window).save(QString::fromLocal8Bit(argv[2])))
        return Fail("cannot write the crop");
    const QRect page = PageBox(shot, window);
    if (page.width() < 50 || page.height() < 50)
        return Fail("no page picture in the window");

    // Titles sit at the left of their rows, the buttons at the right; the left half holds only
    // titles and picture.
    const int textLeft = page.left(), textRight = page.left() + page.width() / 2;
    std::vector<int> tops, heights;
    int start = -1;
    for (int y = page.top(); y <= page.bottom() + 1; ++y) {
        bool ink = false;
        for (int x = textLeft; y <= page.bottom() && x <= textRight && !ink; ++x)
            ink = IsInk(shot.pixel(x, y));
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            tops.push_back(start);
            heights.push_back(y - start);
            start = -1;
        }
    }
    std::vector<int> pitches;
    for (size_t i = 1; i < tops.size(); ++i)
        pitches.push_back(tops[i] - tops[i - 1]);

    // Each glyph edge along a text row: from a pixel at or below kInkLow to the first at or above
    // kInkHigh (or back), rising (falling) all the way.
    int edges = 0, sharp = 0;
    for (size_t band = 0; band < tops.size(); ++band)
        for (int y = tops[band]; y < tops[band] + heights[band]; ++y) {
            std::vector<int> luma;
            for (int x = textLeft; x <= textRight; ++x)
                luma.push_back(Luma(shot.pixel(x, y)));
            for (size_t i = 0; i + 1 < luma.size(); ++i) {
                if (luma[i] > kInkLow && luma[i] < kInkHigh)
                    continue;
                const int direction = luma[i] <= kInkLow ? 1 : -1;
                size_t j = i + 1;
                while (j < luma.size() && (luma[j] - luma[j - 1]) * direction > 0
                       && (direction > 0 ? luma[j] < kInkHigh : luma[j] > kInkLow))
                    ++j;
                if (j < luma.size() && (direction > 0 ? luma[j] >= kInkHigh : luma[j] <= kInkLow)
                    && (luma[j] - luma[j - 1]) * direction > 0) {
                    ++edges;
                    sharp += j - i <= 2;
                }
            }
        }

    // The title rows, and the picture below the last of them, each a region of its own.
    std::vector<QRect> titleRows;
    for (size_t band = 0; band < tops.size(); ++band)
        titleRows.emplace_back(textLeft, tops[band], textRight - textLeft + 1, heights[band]);
    const int pictureTop = tops.empty() ? page.top() : tops.back() + heights.back() + 2;
    const QRect picture(page.left() + 1, pictureTop, page.width() - 2, page.bottom() - pictureTop);

    std::printf("window %d %d %d %d\n", window.x(), window.y(), window.width(), window.height());
    std::printf("page %d %d %d %d\n", page.x(), page.y(), page.width(), page.height());
    std::printf("titles %zu\n", tops.size());
    std::printf("title_height %d\n", Median(heights));
    std::printf("title_pitch %d\n", Median(pitches));
    std::printf("sharp_edges %.3f\n", edges ? double(sharp) / edges : 0.0);
    std::printf("titles_blocky %.3f\n", Blockiness(shot, titleRows));
    std::printf("picture_blocky %.3f\n", Blockiness(shot, {picture}));
    return 0;
}
