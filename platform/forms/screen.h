#pragma once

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

} // namespace platform
