// What the end-to-end script cannot do with xdotool alone, for a bare X server without a window
// manager:
//
//   e2e_x11_window close WINDOW
//       asks the window to close, as a window manager's close box does: a WM_PROTOCOLS client
//       message carrying WM_DELETE_WINDOW
//   e2e_x11_window page-origin WINDOW
//       prints "X Y", the top-left corner of the main window's page area in window coordinates,
//       found from the play button of row 1 (a green disc drawn at 340, 10 of the page)
//   e2e_x11_window taskbar-entries PID
//       under a window manager: prints "WINDOW NAME", one line for each managed window of that
//       process that asks for a taskbar entry (no _NET_WM_STATE_SKIP_TASKBAR)
//   e2e_x11_window window-state WINDOW
//       prints the window's own state as the X server and the window manager keep it: its map
//       state (viewable, unviewable, unmapped), its ICCCM WM_STATE (normal, iconic, withdrawn) and
//       "hidden" when its _NET_WM_STATE holds _NET_WM_STATE_HIDDEN, e.g. "unmapped iconic hidden"
//
// Exit status 0 on success, 1 with a message on standard error otherwise.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

int Fail(const char* message)
{
    std::fprintf(stderr, "e2e_x11_window: %s\n", message);
    return 1;
}

bool SupportsDeleteWindow(Display* display, Window window, Atom deleteWindow)
{
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count))
        return false;
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || protocols[i] == deleteWindow;
    XFree(protocols);
    return found;
}

int Close(Display* display, Window window)
{
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Without WM_DELETE_WINDOW a window manager would kill the client, which is not a close.
    if (!SupportsDeleteWindow(display, window, deleteWindow))
        return Fail("the window does not take part in WM_DELETE_WINDOW");

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

struct Rgb {
    int r, g, b;
};

int Channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return int(((pixel >> shift) & mask) * 255 / mask);
}

Rgb PixelAt(XImage* image, int x, int y)
{
    const unsigned long pixel = XGetPixel(image, x, y);
    return {Channel(pixel, image->red_mask), Channel(pixel, image->green_mask), Channel(pixel, image->blue_mask)};
}

bool IsButtonGreen(Rgb c)
{
    return c.g > 100 && c.g > c.r + 50 && c.g > c.b + 50;
}

bool IsButtonRed(Rgb c)
{
    return c.r > 100 && c.r > c.g + 50 && c.r > c.b + 50;
}

int PageOrigin(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return Fail("no such window");
    if (attributes.map_state != IsViewable)
        return Fail("the window is not viewable");

    // The play button of row 1 stands at 340, 10 of the page; the page lies a few pixels inside
    // the tab control at 8, 8, below its tab bar. Search generously around that.
    const int left = 330, top = 8, width = 60, height = 140;
    if (attributes.width < left + width || attributes.height < top + height)
        return Fail("the window is smaller than the main window");
    const ImageHandle image(
        XGetImage(display, window, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap));
    if (!image)
        return Fail("cannot read the window's pixels");

    int minX = width, minY = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (IsButtonGreen(PixelAt(image.get(), x, y))) {
                minX = x < minX ? x : minX;
                minY = y < minY ? y : minY;
            }
        }
    }
    if (minY == height)
        return Fail("no play button found: the page is not painted, or another page is in front");

    const int originX = left + minX - 340;
    const int originY = top + minY - 10;
    // The stop button of row 1 must sit right of it, at 370, 10 of the page: a red disc around a
    // white square, so look left of the square.
    const int stopX = originX + 370 + 5 - left, stopY = originY + 10 + 12 - top;
    if (stopX >= width || !IsButtonRed(PixelAt(image.get(), stopX, stopY)))
        return Fail("found a green disc, but no stop button beside it");
    std::printf("%d %d\n", originX, originY);
    return 0;
}

bool ReadCardinals(Display* display, Window window, const char* property, Atom type, std::vector<unsigned long>& out)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    out.clear();
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False, type, &actualType,
                           &format, &count, &after, &data)
            != Success
        || !data)
        return false;
    if (actualType == type && format == 32)
        out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    XFree(data);
    return !out.empty();
}

std::string WindowName(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data)
            == Success
        && data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

int TaskbarEntries(Display* display, unsigned long pid)
{
    std::vector<unsigned long> clients;
    if (!ReadCardinals(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, clients))
        return Fail("no _NET_CLIENT_LIST: is a window manager running?");
    const Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    for (unsigned long client : clients) {
        std::vector<unsigned long> owner, states;
        if (!ReadCardinals(display, Window(client), "_NET_WM_PID", XA_CARDINAL, owner) || owner[0] != pid)
            continue;
        ReadCardinals(display, Window(client), "_NET_WM_STATE", XA_ATOM, states);
        if (std::find(states.begin(), states.end(), skip) == states.end())
            std::printf("0x%lx %s\n", client, WindowName(display, Window(client)).c_str());
    }
    return 0;
}

int WindowState(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return Fail("no such window");
    const char* map = attributes.map_state == IsViewable ? "viewable"
        : attributes.map_state == IsUnviewable           ? "unviewable"
                                                         : "unmapped";
    // WM_STATE is of its own type; its first item is the state. No property means withdrawn.
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    std::vector<unsigned long> iccc;
    const char* managed = "withdrawn";
    if (ReadCardinals(display, window, "WM_STATE", wmState, iccc))
        managed = iccc[0] == NormalState ? "normal" : iccc[0] == IconicState ? "iconic" : "withdrawn";
    std::vector<unsigned long> states;
    ReadCardinals(display, window, "_NET_WM_STATE", XA_ATOM, states);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    const bool isHidden = std::find(states.begin(), states.end(), hidden) != states.end();
    std::printf("%s %s%s\n", map, managed, isHidden ? " hidden" : "");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool known = argc == 3
        && (std::strcmp(argv[1], "close") == 0 || std::strcmp(argv[1], "page-origin") == 0
            || std::strcmp(argv[1], "taskbar-entries") == 0 || std::strcmp(argv[1], "window-state") == 0);
    if (!known)
        return Fail("usage: e2e_x11_window close|page-origin|window-state WINDOW, or taskbar-entries PID");
    char* end = nullptr;
    const unsigned long number = std::strtoul(argv[2], &end, 0);
    if (!end || *end || number == 0)
        return Fail("WINDOW must be a window id, PID a process id");

    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display)
        return Fail("cannot open the display");
    if (std::strcmp(argv[1], "taskbar-entries") == 0)
        return TaskbarEntries(display.get(), number);
    const Window window = Window(number);
    if (std::strcmp(argv[1], "window-state") == 0)
        return WindowState(display.get(), window);
    return std::strcmp(argv[1], "close") == 0 ? Close(display.get(), window) : PageOrigin(display.get(), window);
}
