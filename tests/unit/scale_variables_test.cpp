#include "platform/desktop/scale_variables.h"

#include <gtest/gtest.h>

namespace {

TEST(UserScaleFactor, readsQtsScaleVariablesForTheFirstScreen)
{
    struct Case {
        const char* global; // QT_SCALE_FACTOR, nullptr when unset
        const char* screens; // QT_SCREEN_SCALE_FACTORS, nullptr when unset
        const char* screenName;
        double expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "screen", 1},
        {"1.25", nullptr, "screen", 1.25},
        {nullptr, "1.5", "screen", 1.5},
        // By place: the first value is the first screen's.
        {nullptr, "1.5;2", "HDMI-1", 1.5},
        // By name: only this screen's entry counts.
        {nullptr, "screen=1.25", "screen", 1.25},
        {nullptr, "HDMI-1=2;screen=1.25", "screen", 1.25},
        {nullptr, "HDMI-1=2", "screen", 1},
        {nullptr, "screen=1.5", "", 1},
        // The two multiply, as in Qt.
        {"2", "screen=1.5", "screen", 3},
        // What is no positive number is ignored.
        {"abc", "-1", "screen", 1},
        {"0", "screen=", "screen", 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(platform::desktop::UserScaleFactor(c.global, c.screens, c.screenName), c.expected)
            << (c.global ? c.global : "unset") << " / " << (c.screens ? c.screens : "unset") << " / " << c.screenName;
    }
}

} // namespace
