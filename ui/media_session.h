#pragma once

#include "platform/desktop/mpris_service.h"
#include "platform/desktop/session_bus.h"
#include "playback/playback.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace ui {

// The session bus on which the main window offers its media controls; empty for none. Empty by
// default, so that the forms tests build stay off every bus; the entry point installs the address
// that platform::desktop::GuardSessionBus found, through ScopedOverride.
QString& MediaControlsBusAddress();

// The main window's playback as the desktop's media controls see it (an MPRIS player). It only
// tells: what the playback leaves playing goes to the desktop, and the desktop's commands go to
// the playback as presses (or to the window, for Raise and Quit), through platform::Dispatch like
// any handler, so a failure shows the same error box as a button press.
//
// The player is offered once the window has first been painted, so start-up never pays for it,
// and only when there is a bus address; connecting happens off the user-interface thread and
// waits for a bus that does not answer yet (platform::desktop::BusConnector).
class MediaSession {
public:
    struct WindowActions {
        std::function<void()> raise; // brings the window to the front
        std::function<void()> quit; // closes it, as its close button does
    };

    // `playback` must outlive this. With `window` null the player is offered at once.
    MediaSession(playback::Playback& playback, QObject* window, WindowActions actions);
    ~MediaSession();
    MediaSession(const MediaSession&) = delete;
    MediaSession& operator=(const MediaSession&) = delete;

    // Whether the desktop can see the player: the bus has granted its name.
    bool Registered() const { return m_service && m_service->Registered(); }
    // Called once it can.
    void SetRegisteredHandler(std::function<void()> handler);

private:
    class FirstPaint;
    void Offer();
    void Connected(const QDBusConnection& connection);
    void Execute(platform::desktop::MprisCommand command);
    platform::desktop::NowPlaying Track(const playback::NowPlaying& now) const;

    playback::Playback& m_playback;
    WindowActions m_actions;
    QString m_connectionName;
    QString m_artUrl;
    std::function<void()> m_onRegistered;
    std::unique_ptr<FirstPaint> m_firstPaint;
    std::unique_ptr<platform::desktop::BusConnector> m_connector;
    std::unique_ptr<platform::desktop::MprisService> m_service;
};

} // namespace ui
