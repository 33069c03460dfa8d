#pragma once

class QWidget;

namespace platform {

// Asks the window manager to leave a top-level window off the taskbar and the pager (the EWMH
// states _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER). Call it just before the window
// is mapped: a window manager reads the states when it takes the window on and drops them when
// the window is withdrawn. Does nothing away from X11.
void AskToSkipTaskbarAndPager(QWidget* window);

// The same asked of a window that has been mapped, as a request to the window manager, which
// handles it after it has taken the window on. A window shown again soon after it was hidden
// needs both: the manager may drop the states of the earlier withdrawal only after they were set
// again for the new map.
void AskMappedWindowToSkipTaskbarAndPager(QWidget* window);

} // namespace platform
