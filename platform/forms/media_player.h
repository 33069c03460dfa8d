#pragma once

#include "platform/forms/control.h"
#include "platform/media/media_backend.h"

namespace platform {

enum class TMPDeviceTypes { dtAutoSelect, dtWaveAudio, dtSequencer };
enum class TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// The media player control: opens its FileName as a device of a media back end and drives it.
// Open, close, stop and the rewind seek wait for the device; play returns at once and the
// device's completion notice arrives later through the event loop, on this control's window.
// Results of play, stop and close are recorded only; a failed open and a play or stop with no
// device open raise EMCIDeviceError. A play whose rewind check fails is not sent.
class TMediaPlayer : public TWinControl {
public:
    // Uses the process's default media back end (media::DefaultMediaBackend()) as it stands now.
    explicit TMediaPlayer(TComponent* owner);
    // Closes a device still open, ignoring the result: a recording still playing stops here.
    ~TMediaPlayer() override;
    const char* ClassName() const override { return "TMediaPlayer"; }

    void SetMediaBackend(media::MediaBackend* backend) { m_backend = backend; }

    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName);

    // `options` go with this open only (the sound stream's title, for one).
    void Open(const media::OpenOptions& options = {});
    void Play();
    void Stop();
    void Close();

    bool AutoOpen() const { return m_autoOpen; }
    bool AutoRewind() const { return m_autoRewind; }
    bool AutoEnable() const { return m_autoEnable; }
    bool Shareable() const { return m_shareable; }
    TMPDeviceTypes DeviceType() const { return m_deviceType; }

    bool IsOpen() const { return m_open; }
    media::DeviceId DeviceID() const { return m_deviceId; }
    // The result of the last call that the control recorded; 0 is success.
    media::ErrorCode Error() const { return m_error; }
    TMPNotifyValues NotifyValue() const { return m_notifyValue; }
    // The open recording's length in milliseconds as the device told it when it opened; 0 when
    // nothing is open or the device could not tell.
    std::uint32_t Length() const { return m_open ? m_length : 0; }
    // The text for the last error, or "Unknown error code" when the back end has none.
    QString ErrorMessage() const;

    TNotifyEvent OnNotify;
    // For the program's own observers, such as the desktop's media controls, so that OnNotify
    // stays the form's: called after each completion notice has been handled, with the device
    // whose play ended (a notice of a cut-off play arrives after the next device opened) and how.
    std::function<void(media::DeviceId device, media::PlayResult result)> NoticeObserver;

private:
    friend class PlayerWindow;
    media::MediaBackend& Backend() const;
    QObject* NoticeWindow() const;
    // Records `error` as the last error; false for a failure. Each sequence of calls on the
    // device stops at its first failure, so that failure is the one kept.
    bool Record(media::ErrorCode error);
    // The control's own (never shown) buttons and display ask these; only a failure is kept.
    bool QueryLength();
    bool QueryMode();
    // A play that failed after it had started, for a reason the back end names (its output lost
    // while it sounded), raises EMCIDeviceError with that reason, as a failed open does: the sound
    // stopped and the user would not otherwise learn why.
    void PlayNotified(media::PlayResult result, media::DeviceId device, media::ErrorCode error);
    // A device that stopped answering is closed by the back end itself (kNotResponding).
    void ForgetDeviceGivenUp();

    media::MediaBackend* m_backend;
    QString m_fileName;
    bool m_autoOpen = false;
    bool m_autoRewind = true;
    bool m_autoEnable = true;
    bool m_shareable = false;
    TMPDeviceTypes m_deviceType = TMPDeviceTypes::dtAutoSelect;

    bool m_open = false;
    media::DeviceId m_deviceId = 0;
    media::ErrorCode m_error = media::kNoError;
    std::uint32_t m_length = 0;
    TMPNotifyValues m_notifyValue = TMPNotifyValues::nvSuccessful;
};

} // namespace platform
