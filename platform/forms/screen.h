#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform {

// value * numerator / denominator rounded to the nearest integer, halves away from zero; -1 for
// a zero denominator. The layout's positions and sizes are scaled this way.
int ScaleRounded(int value, int numerator, int denominator);

// Whether titles are drawn transparent over what lies beneath them. Decided in this one place:
// the system's visual styles are in effect unless the application runs with the classic
// "Windows" widget style.
bool VisualStylesInEffect();

// The screen's resolution that the layout scales to.
int ScreenPixelsPerInch();
// A resolution that replaces the screen's own when above 0; tests set it to lay out a form as on
// another screen.
int& ScreenPixelsPerInchOverride();

// Where a window of outer size `outer`, stored at `designed`, opens in `available` (the screen
// without its panels): at `designed` where it fits there, else moved up and left just enough to
// fit, and never above or left of `available` (a window larger than it keeps its top-left corner
// on the screen, where the caption and close box are).
QPoint FittedWindowPosition(QPoint designed, QSize outer, const QRect& available);

} // namespace platform
