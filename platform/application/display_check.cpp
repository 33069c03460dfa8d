/*
 * Works out whether a window can be opened, and words the reason when it cannot. MissingDisplay
 * takes the chosen platform names in turn, asks X11Shortfall or WaylandShortfall about them, and
 * stops at the first without a shortfall. What is left falls into two lists, variables that are
 * unset and displays that stay silent, which are joined into one line of text. Environment and
 * probe come in as functions, so the decision touches neither directly; RefuseWithoutDisplay
 * supplies the real ones.
 */
#include "platform/application/display_check.h"

#include "platform/core/translations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

bool IsSet(const char* value)
{
    return value && *value;
}

// A text of the display check in the user's language, its %1 and %2 filled in; lupdate finds the
// texts by their QT_TRANSLATE_NOOP.
std::string Text(const char* sourceText)
{
    return translate("Display", sourceText).toStdString();
}
std::string Text(const char* sourceText, const std::string& first)
{
    return translate("Display", sourceText).arg(QString::fromStdString(first)).toStdString();
}
std::string Text(const char* sourceText, const std::string& first, const std::string& second)
{
    // Both values go in with one call to arg, which replaces in a single pass, so a '%2' inside
    // the first value stays as it is.
    return translate("Display", sourceText)
        .arg(QString::fromStdString(first), QString::fromStdString(second))
        .toStdString();
}

// The value after the last "-NAME" or "--NAME" of the arguments, as Qt reads its options; `fallback`
// when there is none.
std::string LastOption(std::span<const char* const> arguments, std::string_view name, std::string fallback)
{
    // The bound leaves out the last argument, which has no value after it. Two dashes are cut to
    // one, so both spellings meet the same test. A match takes the next argument as its value and
    // steps over it, so a value is not read as an option: "-platform xcb --platform wayland" gives
    // "wayland".
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.starts_with('-') && argument.substr(1) == name)
            fallback = arguments[++i];
    }
    return fallback;
}

std::string PlatformChoice(std::span<const char* const> arguments, const EnvironmentLookup& environment)
{
    const char* fromEnvironment = environment("QT_QPA_PLATFORM");
    return LastOption(arguments, "platform", fromEnvironment ? fromEnvironment : "");
}

// Names in Qt's fallback list ("wayland;xcb"), each without its options ("xcb:option").
std::vector<std::string> PlatformNames(const std::string& choice)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // The test is <= so that the text after a last semicolon is read even if empty. For
    // "wayland;xcb:a" the first end is 7, start becomes 8, the second end is the size, 13, and
    // start 14 ends the loop, giving "wayland" and "xcb".
    while (start <= choice.size()) {
        const std::size_t end = std::min(choice.find(';', start), choice.size());
        const std::string entry = choice.substr(start, end - start);
        names.push_back(entry.substr(0, entry.find(':')));
        start = end + 1;
    }
    return names;
}

// Why one platform cannot open the window: its display is not named, or named but silent.
struct Shortfall {
    // One of the two is filled and the other left empty; MissingDisplay tells the cases apart by
    // whether `silent` is empty.
    std::string unset; // "DISPLAY", "WAYLAND_DISPLAY"
    std::string silent; // "the X11 display ':1'", ...
};

std::optional<Shortfall> X11Shortfall(std::span<const char* const> arguments, const EnvironmentLookup& environment,
                                      const DisplayProbe& probe)
{
    const std::string name = NamedX11Display(arguments, environment);
    if (name.empty())
        return Shortfall{"DISPLAY", {}};
    if (probe(DisplayKind::X11, name))
        return std::nullopt;
    return Shortfall{{}, Text(QT_TRANSLATE_NOOP("Display", "the X11 display '%1'"), name)};
}

// The Wayland client library's own rule: WAYLAND_SOCKET is a connection already made; otherwise
// WAYLAND_DISPLAY, else "wayland-0", is a socket path, or a name in XDG_RUNTIME_DIR.
std::optional<Shortfall> WaylandShortfall(const EnvironmentLookup& environment, const DisplayProbe& probe)
{
    if (IsSet(environment("WAYLAND_SOCKET")))
        return std::nullopt;
    const char* named = environment("WAYLAND_DISPLAY");
    const std::string name = IsSet(named) ? named : "wayland-0";
    const char* runtime = environment("XDG_RUNTIME_DIR");
    std::string path;
    // With a relative name and no XDG_RUNTIME_DIR the path stays empty, and the probe is not
    // asked. The name "wayland-1" in "/run/user/1000" gives "/run/user/1000/wayland-1".
    if (name.starts_with('/'))
        path = name;
    else if (IsSet(runtime))
        path = std::string(runtime) + "/" + name;
    if (!path.empty() && probe(DisplayKind::Wayland, path))
        return std::nullopt;
    // Nothing at the default socket is no display at all, as before a compositor was ever named.
    if (!IsSet(named))
        return Shortfall{"WAYLAND_DISPLAY", {}};
    return Shortfall{{}, Text(QT_TRANSLATE_NOOP("Display", "the Wayland display '%1'"), name)};
}

// Three items a, b, c with ", " give "a, b"; the caller puts c into its own place in the sentence.
// One item gives an empty text.
std::string AllButLast(const std::vector<std::string>& items, const std::string& separator)
{
    std::string text;
    for (std::size_t i = 0; i + 1 < items.size(); ++i)
        text += (i ? separator : "") + items[i];
    return text;
}

} // namespace

std::string NamedX11Display(std::span<const char* const> arguments, const EnvironmentLookup& environment)
{
    const char* fromEnvironment = environment("DISPLAY");
    return LastOption(arguments, "display", fromEnvironment ? fromEnvironment : "");
}

std::string NamedX11Display(int argc, char* argv[])
{
    const std::span<const char* const> all(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
    // The program's name is dropped; an empty span is passed on as it is, because subspan(1) needs
    // at least one element.
    return NamedX11Display(all.empty() ? all : all.subspan(1), [](const char* name) { return std::getenv(name); });
}

std::optional<std::string> MissingDisplay(std::span<const char* const> arguments, const EnvironmentLookup& environment,
                                          const DisplayProbe& probe)
{
    const std::string choice = PlatformChoice(arguments, environment);
    const std::vector<std::string> names = choice.empty() ? std::vector<std::string>{"xcb", "wayland"}
                                                          : PlatformNames(choice);
    std::vector<std::string> unset, silent;
    // A platform of another kind ends the search at once with no reason, even after others fell
    // short, since Qt may start it. Empty names, as from "xcb;", are skipped.
    for (const std::string& name : names) {
        std::optional<Shortfall> shortfall;
        if (name == "xcb")
            shortfall = X11Shortfall(arguments, environment, probe);
        else if (name.starts_with("wayland"))
            shortfall = WaylandShortfall(environment, probe);
        else if (!name.empty())
            return std::nullopt;
        else
            continue;
        // Qt goes down its list to the first platform that starts.
        if (!shortfall)
            return std::nullopt;
        auto& list = shortfall->silent.empty() ? unset : silent;
        const std::string& item = shortfall->silent.empty() ? shortfall->unset : shortfall->silent;
        // Names such as "wayland" and "wayland-egl" give the same shortfall, which is listed once.
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    }
    // Nothing was examined, as with a choice of ";", so the decision is left to Qt.
    if (unset.empty() && silent.empty())
        return std::nullopt;
    std::string unsetText;
    if (unset.size() == 1)
        unsetText = Text(QT_TRANSLATE_NOOP("Display", "%1 is unset"), unset[0]);
    else if (unset.size() > 1)
        unsetText = Text(QT_TRANSLATE_NOOP("Display", "%1 and %2 are unset"), AllButLast(unset, ", "), unset.back());
    if (silent.empty())
        return Text(QT_TRANSLATE_NOOP("Display", "cannot open the window without a display (%1)"), unsetText);
    // With DISPLAY ":1" silent and no Wayland display named or answering, the untranslated line
    // reads: cannot open the X11 display ':1' (WAYLAND_DISPLAY is unset).
    const std::string cannotOpen = silent.size() == 1
        ? Text(QT_TRANSLATE_NOOP("Display", "cannot open %1"), silent[0])
        : Text(QT_TRANSLATE_NOOP("Display", "cannot open %1, nor %2"),
               AllButLast(silent, Text(QT_TRANSLATE_NOOP("Display", ", nor "))), silent.back());
    return unset.empty() ? cannotOpen : Text(QT_TRANSLATE_NOOP("Display", "%1 (%2)"), cannotOpen, unsetText);
}

bool XDisplayAnswers(const std::string& name)
{
    Display* display = XOpenDisplay(name.c_str());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

bool WaylandSocketAnswers(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null, which the copy below includes.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file whose listener has gone refuses the connection, so the file's existence alone
    // does not count as an answer.
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

std::optional<int> RefuseWithoutDisplay(int argc, char* argv[])
{
    const std::span<const char* const> all(argv, argc > 0 ? static_cast<std::size_t>(argc) : 0);
    const std::optional<std::string> reason = MissingDisplay(
        all.empty() ? all : all.subspan(1), [](const char* name) { return std::getenv(name); },
        [](DisplayKind kind, const std::string& address) {
            return kind == DisplayKind::X11 ? XDisplayAnswers(address) : WaylandSocketAnswers(address);
        });
    if (!reason)
        return std::nullopt;
    std::cerr << "anekdoty-tulv: " << *reason << '\n';
    return 1;
}

} // namespace platform
