#include "platform/desktop/program_identity.h"

#include <QGuiApplication>

namespace platform::desktop {
namespace {

// libpulse reads a value in single quotes up to the next single quote, with no escape.
QString Quoted(QString value)
{
    return QLatin1Char('\'') + value.remove(QLatin1Char('\'')) + QLatin1Char('\'');
}

} // namespace

QString SoundServerProperties(const QString& name, const QString& desktopId)
{
    return QStringLiteral("application.name=%1 application.id=%2 application.icon_name=%2")
        .arg(Quoted(name), Quoted(desktopId));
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
}

} // namespace platform::desktop
