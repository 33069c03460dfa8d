#pragma once

#include "catalogue/catalogue.h"
#include "platform/desktop/mpris_service.h"
#include "platform/forms/media_player.h"

#include <memory>
#include <optional>
#include <string_view>

namespace ui {

// How the desktop knows the program: its name, and its desktop id, which also names its icon.
inline constexpr std::string_view kProgramName = "Анекдоты Tulv";
inline constexpr std::string_view kDesktopId = "io.github.tulv.AnekdotyTulv";

// Gives the bus on which the main window announces its media controls, or nothing.
using BusSource = std::optional<QDBusConnection> (*)();
// None by default, so the forms that tests build stay off every bus; the entry point installs
// platform::desktop::SessionBus through ScopedOverride.
BusSource& MediaControlsBus();

// The main window's playback as the desktop's media controls (MPRIS) and sound settings see it.
// The play and stop presses go through here: they play and stop exactly as playback does, and
// the service is told what plays. It is registered at the first play press, and only when there
// is a bus; without one nothing else changes.
class MediaSession {
public:
    MediaSession() = default;
    ~MediaSession();
    MediaSession(const MediaSession&) = delete;
    MediaSession& operator=(const MediaSession&) = delete;

    // A play press. The sound stream is titled with the joke. Playing after a successful open
    // and play; stopped when the open fails, whose exception goes on to the error box.
    void PlayPressed(platform::TMediaPlayer& player, const catalogue::JokeEntry& joke);
    // A stop press: may raise EMCIDeviceError as playback::StopPlayback does.
    void StopPressed(platform::TMediaPlayer& player);
    // Escape, and Stop from the desktop: stops whatever plays, with nothing open does nothing.
    void StopIfOpen(platform::TMediaPlayer& player);

    // Whether the desktop can see the player.
    bool Registered() const { return m_service != nullptr; }

private:
    void Attach(platform::TMediaPlayer& player);
    void Publish(const platform::desktop::NowPlaying& now);
    void Stopped();

    platform::TMediaPlayer* m_player = nullptr;
    std::unique_ptr<platform::desktop::MprisService> m_service;
    platform::desktop::NowPlaying m_now;
};

} // namespace ui
