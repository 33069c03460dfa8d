/*
 * Holds the arithmetic and the display queries that a form needs to scale and place itself. The
 * resolution comes from the override when one is set, else from the primary screen.
 */
#include "platform/forms/screen.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {

int ScaleRounded(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::llabs(denominator) / 2;
    // Half the denominator is added away from zero before the division, which truncates: 5 * 3 / 2
    // becomes 16 / 2 = 8, and -5 * 3 / 2 becomes -16 / 2 = -8.
    const long long rounded = (product >= 0) == (denominator > 0) ? product + (denominator > 0 ? half : -half)
                                                                  : product - (denominator > 0 ? half : -half);
    return int(rounded / denominator);
}

bool VisualStylesInEffect()
{
    QStyle* style = QApplication::style();
    return !style || style->name().compare(u"windows", Qt::CaseInsensitive) != 0;
}

int& ScreenPixelsPerInchOverride()
{
    static int ppi = 0;
    return ppi;
}

int ScreenPixelsPerInch()
{
    if (ScreenPixelsPerInchOverride() > 0)
        return ScreenPixelsPerInchOverride();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
}

QPoint FittedWindowPosition(QPoint designed, QSize outer, const QRect& available)
{
    if (!available.isValid())
        return designed;
    // QRect::right() is the last column inside, hence the + 1: on columns 0 to 1919 a window 800
    // wide stored at 1500 moves to 1120.
    const int left = std::max(available.left(), std::min(designed.x(), available.right() + 1 - outer.width()));
    const int top = std::max(available.top(), std::min(designed.y(), available.bottom() + 1 - outer.height()));
    return {left, top};
}

} // namespace platform
