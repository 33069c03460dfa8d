#pragma once

class QWidget;

namespace platform {

// Asks the window manager to leave a top-level window off the taskbar and the pager (the EWMH
// states _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER). Call it just before the window
// is mapped: a window manager reads the states when it takes the window on and drops them when
// the window is withdrawn. Does nothing away from X11.
void AskToSkipTaskbarAndPager(QWidget* window);

} // namespace platform
