#include "platform/desktop/program_identity.h"

#include "platform/core/text.h"

#include <QByteArray>
#include <QGuiApplication>

namespace platform::desktop {
namespace {

// libpulse reads a value in single quotes up to the next single quote, with no escape.
std::string Quoted(std::string_view value)
{
    std::string quoted = "'";
    for (const char c : value) {
        if (c != '\'')
            quoted += c;
    }
    return quoted + '\'';
}

// PipeWire's JSON takes a string in double quotes with backslash escapes.
std::string JsonQuoted(std::string_view value)
{
    std::string quoted = "\"";
    for (const char c : value) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

std::string SoundServerProperties(std::string_view name, std::string_view desktopId)
{
    const std::string id = Quoted(desktopId);
    return "application.name=" + Quoted(name) + " application.id=" + id + " application.icon_name=" + id;
}

std::string PipeWireProperties(std::string_view name, std::string_view desktopId)
{
    const std::string id = JsonQuoted(desktopId);
    return "{ application.name = " + JsonQuoted(name) + " application.id = " + id + " application.icon-name = " + id
        + " }";
}

void AnnounceProgram(std::string_view name, std::string_view desktopId)
{
    QGuiApplication::setDesktopFileName(Text(desktopId));
    // Later keys win, so the user's own come last.
    QByteArray properties = QByteArray::fromStdString(SoundServerProperties(name, desktopId));
    const QByteArray users = qgetenv("PULSE_PROP_OVERRIDE");
    if (!users.isEmpty())
        properties += ' ' + users;
    qputenv("PULSE_PROP_OVERRIDE", properties);
    // PipeWire's own streams (GStreamer's pipewiresink) take theirs from PIPEWIRE_PROPS, an object
    // in PipeWire's JSON; here too the user's keys come last and win.
    const QByteArray pipeWire = QByteArray::fromStdString(PipeWireProperties(name, desktopId));
    const QByteArray usersPipeWire = qgetenv("PIPEWIRE_PROPS").trimmed();
    if (usersPipeWire.startsWith('{'))
        qputenv("PIPEWIRE_PROPS", pipeWire.chopped(1) + usersPipeWire.mid(1));
    else
        qputenv("PIPEWIRE_PROPS", pipeWire);
}

} // namespace platform::desktop
