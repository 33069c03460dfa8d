// Times the player from the fork to its main window mapped and painted, on the X display in
// $DISPLAY (tools/bench.sh provides one), beside its floors measured the same way in the same run:
// an empty Qt window of the same size and place (bench/idle/idle_window), and the unpack alone
// (timed inside bench/startup/unpack_window, which then shows that same empty window). Then the
// start-up timeline: bench_timeline runs the player's steps with a mark after each.
//
// "Mapped" is the MapNotify of the process's window; "painted" is the first moment the window's
// pixels show the play button of row 1, which the program puts on screen in the same flush as the
// rest of its first page. Every kind runs with a fresh data folder (the recordings are written)
// and with one that holds them already (they are written again), interleaved, each run a new
// process ended by SIGTERM (the timeline ends by itself).
//
// Usage: bench_startup PROGRAM EMPTY_WINDOW UNPACK_WINDOW TIMELINE [runs]   (default 10 runs)

#include "bench/common/marks.h"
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
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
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
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
        != Success)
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
            const int r = Channel(p, image->red_mask), g = Channel(p, image->green_mask),
                      b = Channel(p, image->blue_mask);
            green += g > 100 && g > r + 50 && g > b + 50;
        }
    }
    XDestroyImage(image);
    // A whole disc, not a stray pixel of a half-drawn frame.
    return green > 200;
}

struct Run {
    double mapped = 0, painted = 0;
    // The child's own marks, in the order it made them: name and milliseconds since the fork.
    std::vector<std::pair<std::string, double>> marks;
};

enum class Until { Mapped, Painted, Exit };

std::vector<std::pair<std::string, double>> ReadMarks(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    std::vector<std::pair<std::string, double>> marks;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            marks.emplace_back(line.substr(0, tab), std::atof(line.c_str() + tab + 1));
    }
    return marks;
}

std::optional<Run> StartOnce(Display* display, const std::vector<std::string>& command, const std::string& data,
                             Until until)
{
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }
    ::sync(); // Dirty pages of the previous run would otherwise be written during this one.

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return std::nullopt;
    const Clock::time_point start = Clock::now();
    const std::int64_t forkNs = bench::NowNs();
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        const int fd = dup(report[1]); // without O_CLOEXEC, so it survives the exec
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("BENCH_FORK_NS", std::to_string(forkNs).c_str(), 1);
        setenv("BENCH_REPORT_FD", std::to_string(fd).c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : command)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(report[1]);

    Run run;
    Window window = 0;
    bool ok = false, exited = false;
    int status = 0;
    while (Clock::now() - start < kDeadline) {
        if (!window) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != MapNotify || window)
                    continue;
                XWindowAttributes attributes;
                if (WindowPid(display, event.xmap.window) == pid
                    && XGetWindowAttributes(display, event.xmap.window, &attributes) && attributes.width > 100) {
                    window = event.xmap.window;
                    run.mapped = Milliseconds(Clock::now() - start);
                }
            }
        }
        if (window && !run.painted && until != Until::Mapped && ShowsPlayButton(display, window))
            run.painted = Milliseconds(Clock::now() - start);
        if ((until == Until::Mapped && window) || (until == Until::Painted && run.painted)) {
            ok = true;
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            ok = until == Until::Exit && run.painted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!ok)
                std::fprintf(stderr, "%s ended before its window was painted, or failed (status %d)\n",
                             command[0].c_str(), status);
            break;
        }
        std::this_thread::sleep_for(1ms);
    }

    if (!exited) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    run.marks = ReadMarks(report[0]);
    close(report[0]);
    if (!ok) {
        if (!exited)
            std::fprintf(stderr, "%s: no window within %lld s (an error box?)\n", command[0].c_str(),
                         static_cast<long long>(kDeadline.count()));
        return std::nullopt;
    }
    return run;
}

std::string Load()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double MedianOf(const std::vector<Run>& runs, double Run::*field)
{
    std::vector<double> values;
    for (const Run& r : runs)
        values.push_back(r.*field);
    return Summary(values).median;
}

void PrintRow(const char* name, std::vector<double> fresh, std::vector<double> existing, const char* note = "")
{
    const Stats f = Summary(std::move(fresh)), e = Summary(std::move(existing));
    std::printf("%-42s %7.1f (%6.1f-%6.1f) %7.1f (%6.1f-%6.1f)  %s\n", name, f.median, f.min, f.max, e.median, e.min,
                e.max, note);
}

std::vector<double> Field(const std::vector<Run>& runs, double Run::*field)
{
    std::vector<double> values;
    for (const Run& r : runs)
        values.push_back(r.*field);
    return values;
}

// How long the step that ends with the mark `name` took: from the mark before it, or the fork.
std::vector<double> StepTimes(const std::vector<Run>& runs, const std::string& name)
{
    std::vector<double> values;
    for (const Run& r : runs) {
        double previous = 0;
        for (const auto& [mark, ms] : r.marks) {
            if (mark == name) {
                values.push_back(ms - previous);
                break;
            }
            previous = ms;
        }
    }
    return values;
}

std::vector<double> MarkTimes(const std::vector<Run>& runs, const std::string& name)
{
    std::vector<double> values;
    for (const Run& r : runs) {
        for (const auto& [mark, ms] : r.marks) {
            if (mark == name)
                values.push_back(ms);
        }
    }
    return values;
}

void PrintTimeline(const std::vector<Run>& fresh, const std::vector<Run>& existing, const std::vector<Run>& emptyFresh,
                   const std::vector<Run>& emptyExisting)
{
    std::printf("%-70s %16s %16s\n", "step (each ends at its mark)", "fresh: step  at", "existing: step  at");
    for (const auto& [name, ms] : emptyFresh.front().marks) {
        const std::vector<double> fs = StepTimes(emptyFresh, name), es = StepTimes(emptyExisting, name);
        const std::vector<double> fa = MarkTimes(emptyFresh, name), ea = MarkTimes(emptyExisting, name);
        if (fs.size() != emptyFresh.size() || es.size() != emptyExisting.size())
            continue;
        std::printf("(empty window) %-56s %7.1f %7.1f  %7.1f %7.1f\n", name.c_str(), Summary(fs).median,
                    Summary(fa).median, Summary(es).median, Summary(ea).median);
    }
    std::printf("%-70s %7s %7.1f  %7s %7.1f\n", "(empty window, seen by the X server) window mapped", "",
                MedianOf(emptyFresh, &Run::mapped), "", MedianOf(emptyExisting, &Run::mapped));
    for (const auto& [name, ms] : fresh.front().marks) {
        const std::vector<double> fs = StepTimes(fresh, name), es = StepTimes(existing, name);
        const std::vector<double> fa = MarkTimes(fresh, name), ea = MarkTimes(existing, name);
        if (fs.size() != fresh.size() || es.size() != existing.size())
            continue;
        std::printf("%-70s %7.1f %7.1f  %7.1f %7.1f\n", name.c_str(), Summary(fs).median, Summary(fa).median,
                    Summary(es).median, Summary(ea).median);
    }
    std::printf("%-70s %7s %7.1f  %7s %7.1f\n", "(seen by the X server) window mapped", "",
                MedianOf(fresh, &Run::mapped), "", MedianOf(existing, &Run::mapped));
    std::printf("%-70s %7s %7.1f  %7s %7.1f\n", "(seen by the X server) first page on screen", "",
                MedianOf(fresh, &Run::painted), "", MedianOf(existing, &Run::painted));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_startup PROGRAM EMPTY_WINDOW UNPACK_WINDOW TIMELINE [runs]\n");
        return 2;
    }
    auto absolute = [](const char* path) { return std::filesystem::absolute(path).string(); };
    const std::vector<std::string> player{absolute(argv[1])}, empty{absolute(argv[2])}, unpackWindow{absolute(argv[3])},
        timeline{absolute(argv[4])};
    const int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 10;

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
    const std::string loadBefore = Load();

    // The first start of each pays for loading the libraries and building caches; not counted.
    for (const auto& [command, until] : {std::pair{player, Until::Painted}, std::pair{empty, Until::Mapped},
                                         std::pair{unpackWindow, Until::Mapped}, std::pair{timeline, Until::Exit}}) {
        if (!StartOnce(display, command, existing, until))
            return 1;
    }

    struct Kind {
        std::vector<Run> player, empty, unpack, timeline;
    } fresh, again;
    for (int i = 0; i < runs; ++i) {
        for (Kind* kind : {&fresh, &again}) {
            const bool isFresh = kind == &fresh;
            auto folder = [&](const char* name) {
                return isFresh ? (scratch / (name + std::to_string(i))).string() : existing;
            };
            const std::optional<Run> p = StartOnce(display, player, folder("player-"), Until::Painted);
            const std::optional<Run> e = StartOnce(display, empty, folder("empty-"), Until::Mapped);
            const std::optional<Run> u = StartOnce(display, unpackWindow, folder("unpack-"), Until::Mapped);
            const std::optional<Run> t = StartOnce(display, timeline, folder("timeline-"), Until::Exit);
            if (!p || !e || !u || !t)
                return 1;
            kind->player.push_back(*p);
            kind->empty.push_back(*e);
            kind->unpack.push_back(*u);
            kind->timeline.push_back(*t);
            if (isFresh) {
                for (const char* name : {"player-", "empty-", "unpack-", "timeline-"})
                    std::filesystem::remove_all(folder(name));
            }
        }
    }
    std::filesystem::remove_all(scratch);
    XCloseDisplay(display);

    std::printf(
        "%d runs of each kind, interleaved; ms from the fork, median (min-max); load average %s before, %s after\n\n",
        runs, loadBefore.c_str(), Load().c_str());
    std::printf("%-42s %22s %22s\n", "", "fresh data folder", "existing data folder");
    const std::vector<double> unpackFresh = StepTimes(fresh.unpack, "unpack"),
                              unpackAgain = StepTimes(again.unpack, "unpack");
    PrintRow("empty Qt window mapped (floor)", Field(fresh.empty, &Run::mapped), Field(again.empty, &Run::mapped));
    PrintRow("unpack alone (floor)", unpackFresh, unpackAgain, "inside unpack_window");
    PrintRow("empty window mapped after the unpack", Field(fresh.unpack, &Run::mapped),
             Field(again.unpack, &Run::mapped));
    PrintRow("player: window mapped", Field(fresh.player, &Run::mapped), Field(again.player, &Run::mapped));
    PrintRow("player: first page on screen", Field(fresh.player, &Run::painted), Field(again.player, &Run::painted));
    const double floorFresh = MedianOf(fresh.empty, &Run::mapped) + Summary(unpackFresh).median;
    const double floorAgain = MedianOf(again.empty, &Run::mapped) + Summary(unpackAgain).median;
    std::printf("%-42s %7.1f %14s %7.1f\n", "floor: empty window + unpack alone", floorFresh, "", floorAgain);
    std::printf("%-42s %+7.1f %14s %+7.1f %16s\n", "player mapped above the floor",
                MedianOf(fresh.player, &Run::mapped) - floorFresh, "",
                MedianOf(again.player, &Run::mapped) - floorAgain, "(aim: at most +20)");

    std::printf("\nstart-up timeline (bench_timeline: the player's steps with a mark after each), medians in ms\n");
    PrintTimeline(fresh.timeline, again.timeline, fresh.empty, again.empty);
    return 0;
}
