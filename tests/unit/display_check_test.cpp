// The check for a display before Qt starts, over literal environments and command lines.

#include "platform/application/display_check.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct DisplayCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::vector<const char*> arguments;
    std::optional<std::string> refusal;
};

void PrintTo(const DisplayCase& row, std::ostream* out)
{
    *out << row.name;
}

class DisplayCheckTest : public ::testing::TestWithParam<DisplayCase> { };

TEST_P(DisplayCheckTest, refusesOnlyWhenThePlatformQtWouldUseHasNoDisplay)
{
    const DisplayCase& row = GetParam();
    const platform::EnvironmentLookup lookup = [&](const char* name) -> const char* {
        const auto found = row.environment.find(name);
        return found == row.environment.end() ? nullptr : found->second.c_str();
    };

    EXPECT_EQ(platform::MissingDisplay(row.arguments, lookup), row.refusal);
}

const std::string kNeither = "cannot open the window without a display (DISPLAY and WAYLAND_DISPLAY are unset)";
const std::string kNoX11 = "cannot open the window without a display (DISPLAY is unset)";
const std::string kNoWayland = "cannot open the window without a display (WAYLAND_DISPLAY is unset)";

INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayCheckTest,
    ::testing::Values(
        DisplayCase{"nothingSet", {}, {}, kNeither},
        DisplayCase{"emptyDisplay", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, kNeither},
        DisplayCase{"x11", {{"DISPLAY", ":0"}}, {}, std::nullopt},
        DisplayCase{"wayland", {{"WAYLAND_DISPLAY", "wayland-1"}}, {}, std::nullopt},
        DisplayCase{
            "xcbChosenWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}}, {}, kNoX11},
        DisplayCase{
            "waylandChosenWithoutDisplay", {{"QT_QPA_PLATFORM", "wayland-egl"}, {"DISPLAY", ":0"}}, {}, kNoWayland},
        DisplayCase{"fallbackListWithOneReachable",
                    {{"QT_QPA_PLATFORM", "wayland;xcb:nograb"}, {"DISPLAY", ":0"}},
                    {},
                    std::nullopt},
        DisplayCase{"offscreenNeedsNone", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, std::nullopt},
        DisplayCase{"argumentOverridesEnvironment", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, kNoX11},
        DisplayCase{"doubleDashArgument", {}, {"--platform", "offscreen"}, std::nullopt},
        DisplayCase{"platformWithoutName", {}, {"-platform"}, kNeither}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayCheck, waylandsDefaultSocketCounts)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const std::string runtimePath = runtime.path().toStdString();
    const platform::EnvironmentLookup lookup = [&](const std::string_view name) -> const char* {
        if (name == "QT_QPA_PLATFORM")
            return "wayland";
        return name == "XDG_RUNTIME_DIR" ? runtimePath.c_str() : nullptr;
    };
    EXPECT_EQ(platform::MissingDisplay({}, lookup), kNoWayland);

    QFile socketStandIn(runtime.filePath(QStringLiteral("wayland-0")));
    ASSERT_TRUE(socketStandIn.open(QIODevice::WriteOnly));
    EXPECT_EQ(platform::MissingDisplay({}, lookup), std::nullopt);
}

} // namespace
