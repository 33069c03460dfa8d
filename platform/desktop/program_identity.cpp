#include "platform/desktop/program_identity.h"

#include <QGuiApplication>

namespace platform::desktop {
namespace {

// libpulse reads a value in single quotes up to the next single quote, with no escape.
QString Quoted(QString value)
{
    return QLatin1Char('\'') + value.remove(QLatin1Char('\'')) + QLatin1Char('\'');
}

// PipeWire's JSON takes a string in double quotes with backslash escapes.
QString JsonQuoted(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

QString SoundServerProperties(const QString& name, const QString& desktopId)
{
    return QStringLiteral("application.name=%1 application.id=%2 application.icon_name=%2")
        .arg(Quoted(name), Quoted(desktopId));
}

QString PipeWireProperties(const QString& name, const QString& desktopId)
{
    return QStringLiteral("{ application.name = %1 application.id = %2 application.icon_name = %2 }")
        .arg(JsonQuoted(name), JsonQuoted(desktopId));
}

void AnnounceProgram(const QString& name, const QString& desktopId)
{
    QGuiApplication::setDesktopFileName(desktopId);
    // Later keys win, so the user's own come last.
    QByteArray properties = SoundServerProperties(name, desktopId).toUtf8();
    const QByteArray users = qgetenv("PULSE_PROP_OVERRIDE");
    if (!users.isEmpty())
        properties += ' ' + users;
    qputenv("PULSE_PROP_OVERRIDE", properties);
    // PipeWire's own streams (GStreamer's pipewiresink) take theirs from PIPEWIRE_PROPS, an object
    // in PipeWire's JSON; here too the user's keys come last and win.
    const QByteArray pipeWire = PipeWireProperties(name, desktopId).toUtf8();
    const QByteArray usersPipeWire = qgetenv("PIPEWIRE_PROPS").trimmed();
    if (usersPipeWire.startsWith('{'))
        qputenv("PIPEWIRE_PROPS", pipeWire.chopped(1) + usersPipeWire.mid(1));
    else
        qputenv("PIPEWIRE_PROPS", pipeWire);
}

} // namespace platform::desktop
