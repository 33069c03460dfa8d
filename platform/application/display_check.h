#pragma once

// Whether the window can have a display, decided before Qt's GUI application is created: without
// one, or with one that does not answer, Qt prints that no platform plugin could be initialised,
// suggests reinstalling the program and aborts.

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace platform {

// An environment variable's value, or nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

enum class DisplayKind { X11, Wayland };

// Whether a display answers: for X11 the display's name (":0"), for Wayland the full path of the
// compositor's socket.
using DisplayProbe = std::function<bool(DisplayKind kind, const std::string& address)>;

// The reason, in one line, why no window can be opened, or nothing when one may be. The windowing
// platform is Qt's choice: the last "-platform NAME" of `arguments` (which exclude the program's
// name), else QT_QPA_PLATFORM, else X11 or Wayland, whichever the environment names. X11 needs a
// display named by the last "-display NAME" of `arguments`, else by DISPLAY; Wayland needs
// WAYLAND_DISPLAY (or its default socket in XDG_RUNTIME_DIR); each must answer `probe`. Other
// platforms, such as offscreen, need no display and are left to Qt.
std::optional<std::string> MissingDisplay(std::span<const char* const> arguments, const EnvironmentLookup& environment,
                                          const DisplayProbe& probe);

// The X11 display that Qt opens if it takes X11: the last "-display NAME" of `arguments`, else
// DISPLAY; empty when neither names one.
std::string NamedX11Display(std::span<const char* const> arguments, const EnvironmentLookup& environment);

// Over main()'s arguments and the process environment.
std::string NamedX11Display(int argc, char* argv[]);

// The probes of the running system: an X server that accepts a connection at that name, a
// compositor listening on that socket.
bool XDisplayAnswers(const std::string& name);
bool WaylandSocketAnswers(const std::string& path);

// Over main()'s arguments, the process environment and the probes above: prints the reason on
// standard error, prefixed with the program's name, and returns the exit code 1; nothing when a
// window may open.
std::optional<int> RefuseWithoutDisplay(int argc, char* argv[]);

} // namespace platform
