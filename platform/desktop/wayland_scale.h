#pragma once

namespace platform::desktop {

// Whether Qt is about to take its Wayland platform, by the rules it chooses by: the platform that
// QT_QPA_PLATFORM names first, else Wayland in a Wayland session.
bool QtWillRunOnWayland();

// The largest scale among the Wayland compositor's outputs (1 for an ordinary screen, 2 for one
// that draws every surface pixel as 2 x 2), or 0 when no compositor answers. An output of
// fractional scale reports the next whole one (2 for 1.5): the compositor shrinks what a client
// draws at that scale, unless the client presents finer buffers through wp_fractional_scale_v1 and
// wp_viewporter, which Qt 6.4's Wayland platform does not. So the layout is for 192 dpi there and
// is shrunk to 1.5, where one for 144 dpi could only come out too small or be enlarged.
int WaylandOutputScale();

// On a Wayland output of scale 2 or more, the program is to draw at the output's own pixels, laid
// out for 96 x scale pixels per inch, as on an X11 screen of that resolution, instead of at 96
// and enlarged by the compositor. Qt settles its scaling once, when the application object is
// made, so this runs before: Qt's pixels become the output's (QT_SCALE_FACTOR 1 / scale) and its
// screens report 96 x scale pixels per inch (QT_FONT_DPI). Values the user set are kept. Does
// nothing away from Wayland.
void PrepareForWaylandOutputScale();

} // namespace platform::desktop
