// The check for a display before Qt starts, over literal environments and command lines, and its
// probes over real sockets.

#include "platform/application/display_check.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One row: what the environment and the command line say, which addresses answer, and the result.
// An empty refusal means that Qt may start; otherwise the text must match exactly. Rows that leave
// out the answering addresses describe a machine where no display answers.
struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<const char*> arguments;
    std::optional<std::string> refusal;
    // The addresses that answer: X11 display names and Wayland socket paths.
    std::set<std::string> answering = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of its raw bytes.
void PrintTo(const DisplayCase& row, std::ostream* out)
{
    *out << row.name;
}

// Holds no state; it only ties the parameter type to the test below.
class DisplayCheckTest : public ::testing::TestWithParam<DisplayCase> { };

TEST_P(DisplayCheckTest, refusesOnlyWhenThePlatformQtWouldUseHasNoDisplayThatAnswers)
{
    const DisplayCase& row = GetParam();
    // Returns null for a variable that is not in the row, as getenv does, so unset and empty stay
    // distinct for the code under test. The pointer reads the row's own string, which outlives the
    // call.
    const platform::EnvironmentLookup lookup = [&](const char* name) -> const char* {
        const auto found = row.environment.find(name);
        return found == row.environment.end() ? nullptr : found->second.c_str();
    };
    // The kind is ignored because the address alone tells the two apart here: X11 names such as
    // ":0" and socket paths such as "/run/user/1000/wayland-1" do not collide.
    const platform::DisplayProbe probe = [&](platform::DisplayKind, const std::string& address) {
        return row.answering.count(address) > 0;
    };

    EXPECT_EQ(platform::MissingDisplay(row.arguments, lookup, probe), row.refusal);
}

// These three speak of unset variables; a display that is named but silent gets a message quoting
// its name instead.
const std::string kNeither = "cannot open the window without a display (DISPLAY and WAYLAND_DISPLAY are unset)";
const std::string kNoX11 = "cannot open the window without a display (DISPLAY is unset)";
const std::string kNoWayland = "cannot open the window without a display (WAYLAND_DISPLAY is unset)";
// The folder against which a relative WAYLAND_DISPLAY is resolved: "wayland-1" is asked for as
// "/run/user/1000/wayland-1", while an absolute "/tmp/compositor" is asked for as it stands.
const std::string kRuntime = "/run/user/1000";

// In "wayland;xcb:nograb" the semicolon separates platforms to try in turn and the part after the
// colon is not part of the platform's name, so an answering ":0" is enough. The row without a
// runtime folder lets both "wayland-1" and "/wayland-1" answer, so it fails if the bare name or a
// path built on an empty folder is ever probed. The last argument turns each row's name into the
// test's name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayCheckTest,
    ::testing::Values(
        DisplayCase{"nothingSet", {}, {}, kNeither},
        DisplayCase{"emptyDisplay", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, kNeither},
        DisplayCase{"x11", {{"DISPLAY", ":0"}}, {}, std::nullopt, {":0"}},
        DisplayCase{"wayland",
                    {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", kRuntime}},
                    {},
                    std::nullopt,
                    {kRuntime + "/wayland-1"}},
        DisplayCase{"xcbChosenWithoutDisplay",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", kRuntime}},
                    {},
                    kNoX11,
                    {kRuntime + "/wayland-1"}},
        DisplayCase{"waylandChosenWithoutDisplay",
                    {{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":0"}},
                    {},
                    kNoWayland,
                    {":0"}},
        DisplayCase{"fallbackListWithOneReachable",
                    {{"QT_QPA_PLATFORM", "wayland;xcb:nograb"}, {"DISPLAY", ":0"}},
                    {},
                    std::nullopt,
                    {":0"}},
        DisplayCase{"offscreenNeedsNone", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, std::nullopt},
        DisplayCase{"argumentOverridesEnvironment", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, kNoX11},
        DisplayCase{"doubleDashArgument", {}, {"--platform", "offscreen"}, std::nullopt},
        DisplayCase{"platformWithoutName", {}, {"-platform"}, kNeither},
        // The X11 display that the user names on the command line.
        DisplayCase{"displayArgument", {{"QT_QPA_PLATFORM", "xcb"}}, {"-display", ":5"}, std::nullopt, {":5"}},
        DisplayCase{"doubleDashDisplayArgument", {}, {"--display", ":5"}, std::nullopt, {":5"}},
        DisplayCase{"displayArgumentWithoutValue", {{"QT_QPA_PLATFORM", "xcb"}}, {"-display"}, kNoX11},
        DisplayCase{"displayArgumentOverridesDisplay",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}},
                    {"-display", ":5"},
                    "cannot open the X11 display ':5'",
                    {":0"}},
        DisplayCase{"lastDisplayArgumentCounts",
                    {{"QT_QPA_PLATFORM", "xcb"}},
                    {"-display", ":4", "--display", ":5"},
                    std::nullopt,
                    {":5"}},
        // Displays that are named but do not answer.
        DisplayCase{
            "silentX11", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":93"}}, {}, "cannot open the X11 display ':93'"},
        DisplayCase{"silentWayland",
                    {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "nobody"}, {"XDG_RUNTIME_DIR", kRuntime}},
                    {},
                    "cannot open the Wayland display 'nobody'"},
        DisplayCase{"waylandWithoutRuntimeFolder",
                    {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}},
                    {},
                    "cannot open the Wayland display 'wayland-1'",
                    {"wayland-1", "/wayland-1"}},
        DisplayCase{"absoluteWaylandSocket",
                    {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "/tmp/compositor"}},
                    {},
                    std::nullopt,
                    {"/tmp/compositor"}},
        DisplayCase{
            "waylandSocketHandedOver", {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "3"}}, {}, std::nullopt},
        DisplayCase{"bothSilent",
                    {{"DISPLAY", ":93"}, {"WAYLAND_DISPLAY", "nobody"}, {"XDG_RUNTIME_DIR", kRuntime}},
                    {},
                    "cannot open the X11 display ':93', nor the Wayland display 'nobody'"},
        DisplayCase{"silentWaylandWithoutX11",
                    {{"WAYLAND_DISPLAY", "nobody"}, {"XDG_RUNTIME_DIR", kRuntime}},
                    {},
                    "cannot open the Wayland display 'nobody' (DISPLAY is unset)"},
        DisplayCase{"silentWaylandFallsBackToX11",
                    {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"WAYLAND_DISPLAY", "nobody"}, {"DISPLAY", ":0"}},
                    {},
                    std::nullopt,
                    {":0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The probes themselves, over a real socket.
TEST(DisplayCheck, aWaylandSocketAnswersOnlyWhileSomeoneListens)
{
    // Deletes the folder with its contents at the end of the test, including the socket file,
    // which closing a socket does not remove.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const std::string path = runtime.filePath(QStringLiteral("wayland-0")).toStdString();
    // Nothing exists at the path yet, which must count as no answer, not as an error.
    EXPECT_FALSE(platform::WaylandSocketAnswers(path));

    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // Zeroed first, so that the path copied below is followed by a null byte.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds, which keeps the last zero in place.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Bound but not listening: a compositor that has gone, leaving its socket behind.
    EXPECT_FALSE(platform::WaylandSocketAnswers(path));
    // Nobody accepts here. The system completes a connection to a listening socket while its queue
    // has room, so a queue of 4 is enough for the probe to get its answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    EXPECT_TRUE(platform::WaylandSocketAnswers(path));
    ::close(listener);
    // The file is still there after the close, so the probe has to try a connection; looking for
    // the file would not do.
    EXPECT_FALSE(platform::WaylandSocketAnswers(path));
}

// WAYLAND_DISPLAY stays unset throughout, so the address has to come from the default name
// "wayland-0" in the runtime folder.
TEST(DisplayCheck, waylandsDefaultSocketCountsWhenItAnswers)
{
    const std::string runtime = "/run/user/1000";
    std::vector<std::string> asked;
    // Taking a string_view makes the comparisons by content; the names still arrive as C strings
    // and convert on the call.
    const platform::EnvironmentLookup lookup = [&](const std::string_view name) -> const char* {
        if (name == "QT_QPA_PLATFORM")
            return "wayland";
        return name == "XDG_RUNTIME_DIR" ? runtime.c_str() : nullptr;
    };
    // Captured by reference, so changing it between the two calls changes what the same probe
    // reports.
    bool answers = false;
    // Records each address asked for, and fails if an X11 display is probed although only Wayland
    // was chosen.
    const platform::DisplayProbe probe = [&](platform::DisplayKind kind, const std::string& address) {
        EXPECT_EQ(kind, platform::DisplayKind::Wayland);
        asked.push_back(address);
        return answers;
    };
    // The default socket is silent and the user named none, so the message says that the variable
    // is unset and does not quote "wayland-0".
    EXPECT_EQ(platform::MissingDisplay({}, lookup, probe), kNoWayland);
    answers = true;
    EXPECT_EQ(platform::MissingDisplay({}, lookup, probe), std::nullopt);
    // Two calls gave two entries: each call probes the default socket exactly once.
    EXPECT_EQ(asked, (std::vector<std::string>{runtime + "/wayland-0", runtime + "/wayland-0"}));
}

TEST(DisplayCheck, anXDisplayThatNobodyServesDoesNotAnswer)
{
    // A display number far above what a test machine runs, on the local socket only.
    EXPECT_FALSE(platform::XDisplayAnswers("unix:4711"));
}

} // namespace
