#pragma once

// A small command layer for media devices, with the commands, flags and results of a
// command-style media interface: a caller opens a file as a device, asks for its status, seeks,
// plays with a completion notice, stops and closes, each by a command number, flags and a
// parameter block. The player control (platform/media_player.h) is written against this.

#include <QEvent>
#include <QString>

#include <cstdint>

class QObject;

namespace platform::mci {

using MCIERROR = std::uint32_t;
using MCIDEVICEID = std::uint16_t;

// Commands.
inline constexpr std::uint32_t MCI_OPEN = 0x0803;
inline constexpr std::uint32_t MCI_CLOSE = 0x0804;
inline constexpr std::uint32_t MCI_PLAY = 0x0806;
inline constexpr std::uint32_t MCI_SEEK = 0x0807;
inline constexpr std::uint32_t MCI_STOP = 0x0808;
inline constexpr std::uint32_t MCI_STATUS = 0x0814;

// Flags.
inline constexpr std::uint32_t MCI_NOTIFY = 0x0001;
inline constexpr std::uint32_t MCI_WAIT = 0x0002;
inline constexpr std::uint32_t MCI_FROM = 0x0004;
inline constexpr std::uint32_t MCI_TO = 0x0008;
inline constexpr std::uint32_t MCI_OPEN_SHAREABLE = 0x0100;
inline constexpr std::uint32_t MCI_OPEN_ELEMENT = 0x0200;
inline constexpr std::uint32_t MCI_OPEN_TYPE = 0x2000;
inline constexpr std::uint32_t MCI_SEEK_TO_START = 0x0100;
inline constexpr std::uint32_t MCI_STATUS_ITEM = 0x0100;

// Status items.
inline constexpr std::uint32_t MCI_STATUS_LENGTH = 1;
inline constexpr std::uint32_t MCI_STATUS_POSITION = 2;
inline constexpr std::uint32_t MCI_STATUS_MODE = 4;

// Modes answered for MCI_STATUS_MODE.
inline constexpr std::uint32_t MCI_MODE_NOT_READY = 524;
inline constexpr std::uint32_t MCI_MODE_STOP = 525;
inline constexpr std::uint32_t MCI_MODE_PLAY = 526;
inline constexpr std::uint32_t MCI_MODE_SEEK = 528;
inline constexpr std::uint32_t MCI_MODE_PAUSE = 529;
inline constexpr std::uint32_t MCI_MODE_OPEN = 530;

// Completion results, carried in the notice's wParam.
inline constexpr std::uint32_t MCI_NOTIFY_SUCCESSFUL = 1;
inline constexpr std::uint32_t MCI_NOTIFY_SUPERSEDED = 2;
inline constexpr std::uint32_t MCI_NOTIFY_ABORTED = 4;
inline constexpr std::uint32_t MCI_NOTIFY_FAILURE = 8;

// Error codes of this back end. 0 is success. The text for a code is the media system's own
// message from the most recent failure with that code (see MediaSystem::GetErrorString).
inline constexpr MCIERROR MCIERR_NO_ERROR = 0;
inline constexpr MCIERROR MCIERR_BASE = 256;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
inline constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;       // no audio output could be used
inline constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10; // no decoder for the file
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
inline constexpr MCIERROR MCIERR_INTERNAL = MCIERR_BASE + 21;
inline constexpr MCIERROR MCIERR_FILE_READ = MCIERR_BASE + 36;     // unreadable or corrupt file
inline constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 72;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 161;

// Parameter blocks. Every block begins with the window that receives completion notices.
struct MCI_GENERIC_PARMS {
    QObject* dwCallback = nullptr;
};

struct MCI_OPEN_PARMS : MCI_GENERIC_PARMS {
    MCIDEVICEID wDeviceID = 0;   // filled in by a successful open
    QString lpstrDeviceType;     // empty: chosen from the file itself
    QString lpstrElementName;    // the file's path
    QString lpstrAlias;
};

struct MCI_PLAY_PARMS : MCI_GENERIC_PARMS {
    std::uint32_t dwFrom = 0;
    std::uint32_t dwTo = 0;
};

struct MCI_SEEK_PARMS : MCI_GENERIC_PARMS {
    std::uint32_t dwTo = 0;
};

struct MCI_STATUS_PARMS : MCI_GENERIC_PARMS {
    std::uintptr_t dwReturn = 0; // answer; lengths and positions in milliseconds
    std::uint32_t dwItem = 0;
    std::uint32_t dwTrack = 0;
};

// The completion notice, posted to the parameter block's callback object and handled by the
// ordinary event loop on the user-interface thread.
class MciNotifyEvent : public QEvent {
public:
    static constexpr QEvent::Type MM_MCINOTIFY = QEvent::Type(QEvent::User + 0x03B9);

    MciNotifyEvent(std::uint32_t result, MCIDEVICEID device)
        : QEvent(MM_MCINOTIFY), wParam(result), lParam(device) {}

    const std::uint32_t wParam; // MCI_NOTIFY_SUCCESSFUL, _SUPERSEDED, _ABORTED or _FAILURE
    const MCIDEVICEID lParam;   // the device whose command ended
};

// The media service: devices addressed by identifier, driven by commands. All calls, and all
// notices, happen on the user-interface thread.
class MediaSystem {
public:
    virtual ~MediaSystem() = default;

    // Returns 0 on success or an error code. `parms` is the block that fits the command
    // (MCI_OPEN_PARMS for MCI_OPEN, MCI_STATUS_PARMS for MCI_STATUS, ...).
    virtual MCIERROR SendCommand(MCIDEVICEID device, std::uint32_t command, std::uint32_t flags,
                                 MCI_GENERIC_PARMS* parms) = 0;

    // The text for an error code; false when there is none.
    virtual bool GetErrorString(MCIERROR error, QString& text) const = 0;
};

// The process's media service: the GStreamer one unless a test installed another.
MediaSystem& DefaultMediaSystem();
void SetDefaultMediaSystem(MediaSystem* system); // nullptr restores the GStreamer one

} // namespace platform::mci
