#include "platform/application/display_check.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace platform {
namespace {

bool IsSet(const char* value)
{
    return value && *value;
}

// Qt reads "-platform" and "--platform" alike, followed by the name as the next argument.
std::string PlatformChoice(std::span<const char* const> arguments, const EnvironmentLookup& environment)
{
    std::string choice;
    if (const char* fromEnvironment = environment("QT_QPA_PLATFORM"))
        choice = fromEnvironment;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "-platform" || argument == "--platform")
            choice = arguments[++i];
    }
    return choice;
}

// Names in Qt's fallback list ("wayland;xcb"), each without its options ("xcb:option").
std::vector<std::string> PlatformNames(const std::string& choice)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= choice.size()) {
        const std::size_t end = std::min(choice.find(';', start), choice.size());
        const std::string entry = choice.substr(start, end - start);
        names.push_back(entry.substr(0, entry.find(':')));
        start = end + 1;
    }
    return names;
}

bool WaylandReachable(const EnvironmentLookup& environment)
{
    if (IsSet(environment("WAYLAND_DISPLAY")) || IsSet(environment("WAYLAND_SOCKET")))
        return true;
    // Without WAYLAND_DISPLAY the Wayland client library tries the compositor's default socket.
    const char* runtime = environment("XDG_RUNTIME_DIR");
    struct stat socket = {};
    return IsSet(runtime) && ::stat((std::string(runtime) + "/wayland-0").c_str(), &socket) == 0;
}

} // namespace

std::optional<std::string> MissingDisplay(std::span<const char* const> arguments, const EnvironmentLookup& environment)
{
    const std::string choice = PlatformChoice(arguments, environment);
    const std::vector<std::string> names = choice.empty() ? std::vector<std::string>{"xcb", "wayland"}
                                                          : PlatformNames(choice);
    bool needsX11 = false;
    bool needsWayland = false;
    for (const std::string& name : names) {
        if (name == "xcb") {
            if (IsSet(environment("DISPLAY")))
                return std::nullopt;
            needsX11 = true;
        } else if (name.starts_with("wayland")) {
            if (WaylandReachable(environment))
                return std::nullopt;
            needsWayland = true;
        } else if (!name.empty()) {
            return std::nullopt;
        }
    }
    if (!needsX11 && !needsWayland)
        return std::nullopt;
    const std::string unset = needsX11 && needsWayland ? "DISPLAY and WAYLAND_DISPLAY are unset"
        : needsX11                                     ? "DISPLAY is unset"
                                                       : "WAYLAND_DISPLAY is unset";
    return "cannot open the window without a display (" + unset + ")";
}

std::optional<int> RefuseWithoutDisplay(int argc, char* argv[])
{
    const std::span<const char* const> all(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
    const std::optional<std::string> reason = MissingDisplay(all.empty() ? all : all.subspan(1),
                                                             [](const char* name) { return std::getenv(name); });
    if (!reason)
        return std::nullopt;
    std::cerr << "anekdoty-tulv: " << *reason << '\n';
    return 1;
}

} // namespace platform
