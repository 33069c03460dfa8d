#include "platform/desktop/program_identity.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using platform::desktop::AnnounceProgram;

namespace {

// libpulse reads PULSE_PROP_OVERRIDE when it connects; later keys win over earlier ones.
TEST(AnnounceProgram, namesTheProgramToTheSoundServerAndLeavesTheUsersOwnPropertiesLast)
{
    struct Case {
        const char* name;
        const char* users; // PULSE_PROP_OVERRIDE before, nullptr when unset
        const char* expected;
    };
    const Case cases[] = {
        {"Анекдоты Tulv", nullptr,
         "application.name='Анекдоты Tulv' application.id='io.github.tulv.AnekdotyTulv' "
         "application.icon_name='io.github.tulv.AnekdotyTulv'"},
        {"Анекдоты Tulv", "application.name='Mine' media.role=music",
         "application.name='Анекдоты Tulv' application.id='io.github.tulv.AnekdotyTulv' "
         "application.icon_name='io.github.tulv.AnekdotyTulv' application.name='Mine' media.role=music"},
        // A quote would end the value early.
        {"Tulv's jokes", nullptr,
         "application.name='Tulvs jokes' application.id='io.github.tulv.AnekdotyTulv' "
         "application.icon_name='io.github.tulv.AnekdotyTulv'"},
    };
    for (const Case& c : cases) {
        if (c.users)
            qputenv("PULSE_PROP_OVERRIDE", c.users);
        else
            qunsetenv("PULSE_PROP_OVERRIDE");
        AnnounceProgram(c.name, "io.github.tulv.AnekdotyTulv");
        EXPECT_EQ(QString::fromUtf8(qgetenv("PULSE_PROP_OVERRIDE")), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.tulv.AnekdotyTulv"));
    }
    qunsetenv("PULSE_PROP_OVERRIDE");
}

// PipeWire reads PIPEWIRE_PROPS, one object in its JSON, when a stream is created.
TEST(AnnounceProgram, namesTheProgramToPipeWireAndLeavesTheUsersOwnPropertiesLast)
{
    struct Case {
        const char* name;
        const char* users; // PIPEWIRE_PROPS before, nullptr when unset
        const char* expected;
    };
    const Case cases[] = {
        {"Анекдоты Tulv", nullptr,
         R"({ application.name = "Анекдоты Tulv" application.id = "io.github.tulv.AnekdotyTulv" )"
         R"(application.icon-name = "io.github.tulv.AnekdotyTulv" })"},
        {"Анекдоты Tulv", R"( { media.role = "Music" application.name = "Mine" })",
         R"({ application.name = "Анекдоты Tulv" application.id = "io.github.tulv.AnekdotyTulv" )"
         R"(application.icon-name = "io.github.tulv.AnekdotyTulv"  media.role = "Music" application.name = "Mine" })"},
        // A quote or a backslash would end the value early or start an escape.
        {R"(Tulv "jokes" \ 2)", nullptr,
         R"({ application.name = "Tulv \"jokes\" \\ 2" application.id = "io.github.tulv.AnekdotyTulv" )"
         R"(application.icon-name = "io.github.tulv.AnekdotyTulv" })"},
    };
    for (const Case& c : cases) {
        if (c.users)
            qputenv("PIPEWIRE_PROPS", c.users);
        else
            qunsetenv("PIPEWIRE_PROPS");
        AnnounceProgram(c.name, "io.github.tulv.AnekdotyTulv");
        EXPECT_EQ(QString::fromUtf8(qgetenv("PIPEWIRE_PROPS")), QString::fromUtf8(c.expected)) << c.name;
    }
    qunsetenv("PIPEWIRE_PROPS");
}

} // namespace
