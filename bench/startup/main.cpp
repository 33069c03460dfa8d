// Times the player from process start to its main window shown and painted, on the X display in
// $DISPLAY (tools/bench.sh provides one). "Mapped" is the MapNotify of the main window; "painted"
// is the first moment the window's pixels show the play button of row 1, which the program draws
// last-but-one on its first page and puts on screen in the same flush as the rest of the page.
// Runs with a fresh data folder (the recordings are written) and with one that holds them already
// (they are written again), each run a new process ended by SIGTERM.
//
// Usage: bench_startup PROGRAM [runs]   (default 10 runs of each kind)

#include "bench/common/stats.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::Milliseconds;
using bench::Stats;
using bench::Summary;
using namespace std::chrono_literals;

constexpr auto kDeadline = 30s;

// A window may go away between an event and the look at its pixels; that is not an error here.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

std::optional<long> WindowPid(Display* display, Window window)
{
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<long> pid;
    if (data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

int Channel(unsigned long pixel, unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return mask ? int(((pixel >> shift) & mask) * 255 / mask) : 0;
}

// The play button of row 1: a green disc a few pixels right of 8 + 340, below the tab bar.
bool ShowsPlayButton(Display* display, Window window)
{
    const int left = 330, top = 8, width = 60, height = 140;
    XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    int green = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const int r = Channel(p, image->red_mask), g = Channel(p, image->green_mask), b = Channel(p, image->blue_mask);
            green += g > 100 && g > r + 50 && g > b + 50;
        }
    }
    XDestroyImage(image);
    // A whole disc, not a stray pixel of a half-drawn frame.
    return green > 200;
}

struct Run {
    double mapped = 0, painted = 0;
};

std::optional<Run> StartOnce(Display* display, const std::string& program, const std::string& data)
{
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    ::sync(); // Dirty pages of the previous run would otherwise be written during this one.

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    Run run;
    Window window = 0;
    bool ok = false;
    while (Clock::now() - start < kDeadline) {
        if (!window) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != MapNotify || window)
                    continue;
                XWindowAttributes attributes;
                if (WindowPid(display, event.xmap.window) == pid && XGetWindowAttributes(display, event.xmap.window, &attributes) &&
                    attributes.width > 100) {
                    window = event.xmap.window;
                    run.mapped = Milliseconds(Clock::now() - start);
                }
            }
        }
        if (window && ShowsPlayButton(display, window)) {
            run.painted = Milliseconds(Clock::now() - start);
            ok = true;
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "the program ended before its window was painted\n");
            return std::nullopt;
        }
        std::this_thread::sleep_for(1ms);
    }

    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ok) {
        std::fprintf(stderr, "no painted main window within %lld s (an error box?)\n", static_cast<long long>(kDeadline.count()));
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "note: the program did not exit with 0 after SIGTERM (status %d)\n", status);
    return run;
}

void Print(const char* name, const std::vector<Run>& runs)
{
    std::vector<double> mapped, painted;
    for (const Run& r : runs) {
        mapped.push_back(r.mapped);
        painted.push_back(r.painted);
    }
    const Stats m = Summary(mapped), p = Summary(painted);
    std::printf("%-16s %8.1f (%6.1f-%7.1f) %8.1f (%6.1f-%7.1f)\n", name, m.median, m.min, m.max, p.median, p.min, p.max);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_startup PROGRAM [runs]\n");
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    char scratchTemplate[] = "/tmp/bench_startup-XXXXXX";
    if (!mkdtemp(scratchTemplate)) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    const std::filesystem::path scratch = scratchTemplate;
    const std::string existing = (scratch / "existing").string();

    // The first start pays for loading the libraries and building caches; it is not counted.
    std::optional<Run> warm = StartOnce(display, program, existing);
    if (!warm)
        return 1;
    std::printf("%d runs of each kind, times in ms from fork to the event; first, uncounted start: %.1f mapped, %.1f painted\n\n",
                runs, warm->mapped, warm->painted);

    std::vector<Run> fresh, again;
    for (int i = 0; i < runs; ++i) {
        const std::string data = (scratch / ("fresh-" + std::to_string(i))).string();
        const std::optional<Run> a = StartOnce(display, program, data);
        std::filesystem::remove_all(data);
        const std::optional<Run> b = StartOnce(display, program, existing);
        if (!a || !b)
            return 1;
        fresh.push_back(*a);
        again.push_back(*b);
    }
    std::filesystem::remove_all(scratch);

    std::printf("%-16s %26s %26s\n", "data folder", "mapped median (min-max)", "painted median (min-max)");
    Print("fresh", fresh);
    Print("existing", again);
    XCloseDisplay(display);
    return 0;
}
