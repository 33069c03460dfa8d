#include "platform/desktop/program_identity.h"

#include <QGuiApplication>

#include <string>

#include <gtest/gtest.h>

using platform::desktop::AnnounceProgram;

namespace {

// The sound servers read the program's properties from the environment when a stream is made:
// libpulse from PULSE_PROP_OVERRIDE, where later keys win over earlier ones, and PipeWire from
// PIPEWIRE_PROPS, one object in its JSON. The user's own properties stay after ours.
TEST(AnnounceProgram, namesTheProgramToTheSoundServersAndLeavesTheUsersOwnPropertiesLast)
{
    struct Case {
        const char* variable;
        const char* name;
        const char* users; // the variable before, nullptr when unset
        const char* expected;
    };
    const Case cases[] = {
        {"PULSE_PROP_OVERRIDE", "Анекдоты Tulv", nullptr,
         "application.name='Анекдоты Tulv' application.id='io.github.tulv.AnekdotyTulv' "
         "application.icon_name='io.github.tulv.AnekdotyTulv'"},
        {"PULSE_PROP_OVERRIDE", "Анекдоты Tulv", "application.name='Mine' media.role=music",
         "application.name='Анекдоты Tulv' application.id='io.github.tulv.AnekdotyTulv' "
         "application.icon_name='io.github.tulv.AnekdotyTulv' application.name='Mine' media.role=music"},
        // A quote would end the value early.
        {"PULSE_PROP_OVERRIDE", "Tulv's jokes", nullptr,
         "application.name='Tulvs jokes' application.id='io.github.tulv.AnekdotyTulv' "
         "application.icon_name='io.github.tulv.AnekdotyTulv'"},
        {"PIPEWIRE_PROPS", "Анекдоты Tulv", nullptr,
         R"({ application.name = "Анекдоты Tulv" application.id = "io.github.tulv.AnekdotyTulv" )"
         R"(application.icon-name = "io.github.tulv.AnekdotyTulv" })"},
        {"PIPEWIRE_PROPS", "Анекдоты Tulv", R"( { media.role = "Music" application.name = "Mine" })",
         R"({ application.name = "Анекдоты Tulv" application.id = "io.github.tulv.AnekdotyTulv" )"
         R"(application.icon-name = "io.github.tulv.AnekdotyTulv"  media.role = "Music" application.name = "Mine" })"},
        // A quote or a backslash would end the value early or start an escape.
        {"PIPEWIRE_PROPS", R"(Tulv "jokes" \ 2)", nullptr,
         R"({ application.name = "Tulv \"jokes\" \\ 2" application.id = "io.github.tulv.AnekdotyTulv" )"
         R"(application.icon-name = "io.github.tulv.AnekdotyTulv" })"},
    };
    for (const Case& c : cases) {
        qunsetenv("PULSE_PROP_OVERRIDE");
        qunsetenv("PIPEWIRE_PROPS");
        if (c.users)
            qputenv(c.variable, c.users);
        AnnounceProgram(c.name, "io.github.tulv.AnekdotyTulv");
        EXPECT_EQ(qgetenv(c.variable).toStdString(), std::string(c.expected)) << c.variable << " " << c.name;
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.tulv.AnekdotyTulv"));
    }
    qunsetenv("PULSE_PROP_OVERRIDE");
    qunsetenv("PIPEWIRE_PROPS");
}

} // namespace
