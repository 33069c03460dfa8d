#pragma once

#include <QString>

namespace platform::desktop {

// Tells the desktop who the program is, before any window or sound stream exists: Qt's desktop
// file name for its windows, and for every sound stream that libpulse or PipeWire opens in this
// process the properties application.name, application.id and application.icon_name (the icon is
// named as the desktop id). These go through PULSE_PROP_OVERRIDE and PIPEWIRE_PROPS, since the
// audio sinks name their clients themselves; properties the user set there still win. Call it first thing in the entry
// point, while the process has no other thread that could read the environment.
void AnnounceProgram(const QString& name, const QString& desktopId);

// The same properties in libpulse's text form: application.name='...' application.id='...'
// application.icon_name='...'.
QString SoundServerProperties(const QString& name, const QString& desktopId);
// The same properties as PipeWire's JSON object: { application.name = "..." ... }.
QString PipeWireProperties(const QString& name, const QString& desktopId);

} // namespace platform::desktop
