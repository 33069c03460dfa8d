#pragma once

#include <string>

namespace platform::desktop {

// The factor by which Qt's scale variables would enlarge the first of its screens, named
// `screenName`: QT_SCALE_FACTOR (`global`) times that screen's entry in QT_SCREEN_SCALE_FACTORS
// (`screens`), given by name ("HDMI-1=1.5;DP-1=2") or by place ("1.5;2", the first for the first
// screen). Either may be nullptr for unset; a value that is no positive number counts as 1.
double UserScaleFactor(const char* global, const char* screens, const std::string& screenName);

// Qt's scale variables enlarge what it drew for the screen's resolution, so text and pictures come
// out soft, and with Qt's own scaling off some of them are ignored. On X11 the program lays itself
// out for the resolution they ask for instead, as Xft.dpi would: QT_FONT_DPI becomes the screen's
// resolution (QT_FONT_DPI as set, else the display's Xft.dpi, else 96) times the factor for the
// first screen of `x11Display`, and the two variables are removed before Qt reads them. Runs before
// the Qt application is made; does nothing when Qt will not take X11 or neither variable is set.
void TranslateScaleVariables(const std::string& x11Display);

} // namespace platform::desktop
