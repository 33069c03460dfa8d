#pragma once

// Who the program is to the desktop. The names are plain UTF-8, so that the command line, which
// answers before Qt starts, reads them from here too.

#include <string>
#include <string_view>

namespace platform::desktop {

// The name people know the program by.
inline constexpr std::string_view kProgramName = "Анекдоты Tulv";
// The desktop id: it names the desktop entry, the metainfo and the icon.
inline constexpr std::string_view kDesktopId = "io.github.tulv.AnekdotyTulv";

// Tells the desktop who the program is, before any window or sound stream exists: Qt's desktop
// file name for its windows, and for every sound stream that libpulse or PipeWire opens in this
// process the properties application.name, application.id and the icon's name, which is the
// desktop id (libpulse calls it application.icon_name, PipeWire application.icon-name, and
// PipeWire's PulseAudio layer turns the one into the other). These go through PULSE_PROP_OVERRIDE
// and PIPEWIRE_PROPS, since the audio sinks name their clients themselves; properties the user
// set there still win. Call it first thing in the entry point, while the process has no other
// thread that could read the environment.
void AnnounceProgram(std::string_view name = kProgramName, std::string_view desktopId = kDesktopId);

// The same properties in libpulse's text form: application.name='...' application.id='...'
// application.icon_name='...'.
std::string SoundServerProperties(std::string_view name, std::string_view desktopId);
// The same properties as PipeWire's JSON object, under PipeWire's names: { application.name = "..."
// application.id = "..." application.icon-name = "..." }.
std::string PipeWireProperties(std::string_view name, std::string_view desktopId);

} // namespace platform::desktop
