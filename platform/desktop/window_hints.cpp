#include "platform/desktop/window_hints.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace platform {

void AskToSkipTaskbarAndPager(QWidget* window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    const auto id = static_cast<::Window>(window->winId());
    // One round trip for the three names rather than one each.
    char stateName[] = "_NET_WM_STATE", skipTaskbarName[] = "_NET_WM_STATE_SKIP_TASKBAR",
         skipPagerName[] = "_NET_WM_STATE_SKIP_PAGER";
    char* names[] = {stateName, skipTaskbarName, skipPagerName};
    Atom interned[std::size(names)] = {};
    if (!XInternAtoms(display, names, int(std::size(names)), False, interned))
        return;
    const Atom state = interned[0];
    const Atom wanted[] = {interned[1], interned[2]};

    // Qt merges its own states into what the property already holds when it maps the window, so
    // ours are kept beside them.
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data) {
        if (type == XA_ATOM && format == 32)
            atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        XFree(data);
    }
    for (Atom atom : wanted) {
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    int(atoms.size()));
    XFlush(display);
}

} // namespace platform
