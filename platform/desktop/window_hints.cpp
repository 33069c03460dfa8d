/*
 * Marks an X11 window to be skipped by taskbar and pager in two ways: by merging the states into
 * its property before mapping, or by sending a client message to the root window afterwards. Both
 * start from StatesOf, which supplies the connection, window id and atoms, or nothing when there
 * is no X11 display.
 */
#include "platform/desktop/window_hints.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace platform {

namespace {

struct X11States {
    Display* display = nullptr;
    ::Window window = 0;
    Atom state = None;
    Atom wanted[2] = {None, None};
};

std::optional<X11States> StatesOf(QWidget* window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    // One round trip for the three names rather than one each.
    char stateName[] = "_NET_WM_STATE", skipTaskbarName[] = "_NET_WM_STATE_SKIP_TASKBAR",
         skipPagerName[] = "_NET_WM_STATE_SKIP_PAGER";
    char* names[] = {stateName, skipTaskbarName, skipPagerName};
    Atom interned[std::size(names)] = {};
    // False for only_if_exists creates missing atoms, so the names resolve even if no other client
    // has used them yet.
    if (!XInternAtoms(display, names, int(std::size(names)), False, interned))
        return std::nullopt;
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first map.
    return X11States{display, static_cast<::Window>(window->winId()), interned[0], {interned[1], interned[2]}};
}

} // namespace

void AskToSkipTaskbarAndPager(QWidget* window)
{
    const std::optional<X11States> x = StatesOf(window);
    if (!x)
        return;
    // Qt merges its own states into what the property already holds when it maps the window, so
    // ours are kept beside them.
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x->display, x->window, x->state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after,
                           &data)
            == Success
        && data) {
        // Xlib returns format 32 items as longs, even where a long has 64 bits, which is why the
        // cast to Atom fits. A property of another type is not merged but replaced below.
        if (type == XA_ATOM && format == 32)
            atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        XFree(data);
    }
    // Adding just what is absent keeps repeated calls from piling up duplicates.
    for (Atom atom : x->wanted) {
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    XChangeProperty(x->display, x->window, x->state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
    // The change is merely queued until the connection is flushed.
    XFlush(x->display);
}

void AskMappedWindowToSkipTaskbarAndPager(QWidget* window)
{
    const std::optional<X11States> x = StatesOf(window);
    if (!x)
        return;
    // _NET_WM_STATE's client message: action 1 adds, then the two states, then the source
    // indication 1, an application.
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = x->window;
    request.xclient.message_type = x->state;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1;
    request.xclient.data.l[1] = long(x->wanted[0]);
    request.xclient.data.l[2] = long(x->wanted[1]);
    request.xclient.data.l[3] = 1;
    // The window manager listens on the root window with these masks, so the event goes there and
    // names its target in xclient.window.
    XSendEvent(x->display, DefaultRootWindow(x->display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(x->display);
}

} // namespace platform
