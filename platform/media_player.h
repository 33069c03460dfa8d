#pragma once

#include "platform/controls.h"
#include "platform/media/mci.h"

namespace platform {

enum class TMPDeviceTypes { dtAutoSelect, dtWaveAudio, dtSequencer };
enum class TMPNotifyValues { nvSuccessful, nvSuperseded, nvAborted, nvFailure };

// The media player control: opens its FileName as a device of the media system and drives it by
// commands. Open, close, stop and the rewind seek wait for the device; play returns at once and
// the device's completion notice arrives later through the event loop, on this control's window.
// Results of play, stop and close are recorded only; a failed open and a command with no device
// open raise EMCIDeviceError.
class TMediaPlayer : public TWinControl {
public:
    explicit TMediaPlayer(TComponent* owner);
    // Closes a device still open, ignoring the result: a recording still playing stops here.
    ~TMediaPlayer() override;
    const char* ClassName() const override { return "TMediaPlayer"; }

    // The media system this control sends its commands to; the process's default unless set.
    void SetMediaSystem(mci::MediaSystem* system) { m_system = system; }

    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName);

    void Open();
    void Play();
    void Stop();
    void Close();

    bool AutoOpen() const { return m_autoOpen; }
    bool AutoRewind() const { return m_autoRewind; }
    bool AutoEnable() const { return m_autoEnable; }
    bool Shareable() const { return m_shareable; }
    TMPDeviceTypes DeviceType() const { return m_deviceType; }

    bool IsOpen() const { return m_open; }
    mci::MCIDEVICEID DeviceID() const { return m_deviceId; }
    mci::MCIERROR Error() const { return m_error; }
    TMPNotifyValues NotifyValue() const { return m_notifyValue; }
    // The text for the last error, or "Unknown error code" when the media system has none.
    QString ErrorMessage() const;

    TNotifyEvent OnNotify;

private:
    friend class PlayerWindow;
    mci::MediaSystem& System() const;
    QObject* CallbackWindow() const;
    std::uintptr_t StatusItem(std::uint32_t item);
    void MMNotify(std::uint32_t result);

    mci::MediaSystem* m_system = nullptr;
    QString m_fileName;
    bool m_autoOpen = false;
    bool m_autoRewind = true;
    bool m_autoEnable = true;
    bool m_shareable = false;
    TMPDeviceTypes m_deviceType = TMPDeviceTypes::dtAutoSelect;

    bool m_open = false;
    mci::MCIDEVICEID m_deviceId = 0;
    mci::MCIERROR m_error = 0;
    TMPNotifyValues m_notifyValue = TMPNotifyValues::nvSuccessful;
    // What the control's own (never shown) button bar would reflect.
    std::uintptr_t m_length = 0;
    std::uintptr_t m_mode = 0;
};

} // namespace platform
