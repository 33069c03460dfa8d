#pragma once

// Whether the window can have a display, decided before Qt's GUI application is created: without
// one, Qt prints that no platform plugin could be initialised, suggests reinstalling the program
// and aborts.

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace platform {

// An environment variable's value, or nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The reason, in one line, why no window can be opened, or nothing when one may be. The windowing
// platform is Qt's choice: the last "-platform NAME" of `arguments` (which exclude the program's
// name), else QT_QPA_PLATFORM, else X11 or Wayland, whichever the environment names. X11 needs
// DISPLAY, Wayland needs WAYLAND_DISPLAY (or its default socket in XDG_RUNTIME_DIR); other
// platforms, such as offscreen, need no display and are left to Qt.
std::optional<std::string> MissingDisplay(std::span<const char* const> arguments, const EnvironmentLookup& environment);

// Over main()'s arguments and the process environment: prints the reason on standard error,
// prefixed with the program's name, and returns the exit code 1; nothing when a window may open.
std::optional<int> RefuseWithoutDisplay(int argc, char* argv[]);

} // namespace platform
