#pragma once

// What the player control needs of a media back end: open a file by path as a device, tell its
// length and position, seek it to the start, play it with one completion notice, stop and close
// it, and turn an error code into a text. The player control (platform/media_player.h) is the
// only user; the GStreamer back end (gst/gst_media_backend.h) serves the program and a fake
// (tests/support) serves the unit tests.

#include <QEvent>
#include <QString>

#include <cstdint>
#include <optional>

class QObject;

namespace platform::media {

// Identifies an open device; 0 is never one.
using DeviceId = std::uint16_t;
// 0 is success. The player control records the code as a number, so the values stay fixed.
using ErrorCode = std::uint32_t;

inline constexpr ErrorCode kNoError = 0;
inline constexpr ErrorCode kInvalidDevice = 257; // not the identifier of an open device
inline constexpr ErrorCode kNoAudioOutput = 262; // no real audio output took the stream, or it failed
inline constexpr ErrorCode kNoDecoder = 266; // a GStreamer plugin that the file needs is missing
inline constexpr ErrorCode kFileNotFound = 275;
inline constexpr ErrorCode kNotResponding = 276; // a call outlasted its limit; the device is given up
inline constexpr ErrorCode kInternal = 277;
inline constexpr ErrorCode kNotAFile = 286; // the path names a folder, a pipe or a device
inline constexpr ErrorCode kFileUnreadable = 292; // the file exists but cannot be read
inline constexpr ErrorCode kFileDamaged = 296; // the file is read but holds no playable MP3 audio

// How a play ended; the player control maps these to its notify values.
enum class PlayResult : std::uint32_t { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };

enum class DeviceMode { Stopped, Playing };

// How a device is opened.
struct OpenOptions {
    // The title that the desktop's sound settings show for the device's sound stream (media.title
    // and media.name of a PulseAudio or PipeWire stream); empty leaves the back end's own name.
    QString streamTitle;
};

// The completion notice of a play, posted to the QObject the play named and handled by the
// ordinary event loop on the user-interface thread. A play that failed after it had started (its
// output lost, its file unreadable halfway) says why in `Error`.
class PlayNotice : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);

    PlayNotice(PlayResult result, DeviceId device, ErrorCode error = kNoError)
        : QEvent(kType), m_result(result), m_device(device), m_error(error)
    {
    }

    PlayResult Result() const { return m_result; }
    DeviceId Device() const { return m_device; }
    ErrorCode Error() const { return m_error; }

private:
    PlayResult m_result;
    DeviceId m_device;
    ErrorCode m_error;
};

// Devices addressed by identifier. Every call returns kNoError or an error code, and every call
// and every notice happens on the user-interface thread. Everything blocks until done except Play,
// but no call blocks for longer than a fixed limit: a call that would has given its device up and
// returns kNotResponding, after which the identifier is no longer that of an open device.
class MediaBackend {
public:
    virtual ~MediaBackend() = default;

    // Opens `path`, choosing the decoder from the file itself; the new device stands at the
    // start, stopped, and its audio output has taken the stream, so every reason why the file
    // could not be heard shows here. `device` is set only on success.
    virtual ErrorCode Open(const QString& path, const OpenOptions& options, DeviceId& device) = 0;
    // Milliseconds, both.
    virtual ErrorCode Length(DeviceId device, std::uint32_t& ms) = 0;
    virtual ErrorCode Position(DeviceId device, std::uint32_t& ms) = 0;
    virtual ErrorCode Mode(DeviceId device, DeviceMode& mode) = 0;
    virtual ErrorCode SeekToStart(DeviceId device) = 0;
    // Plays from the current position to the end and returns at once. A play that started owes
    // exactly one PlayNotice to `noticeTarget` (none when it is null), when it ends or is cut
    // short; a play that fails to start owes none. A play still owed a notice is superseded by
    // the next play and aborted by a stop, a seek or a close.
    virtual ErrorCode Play(DeviceId device, QObject* noticeTarget) = 0;
    // Silences the device, which stays open where it stopped.
    virtual ErrorCode Stop(DeviceId device) = 0;
    virtual ErrorCode Close(DeviceId device) = 0;
    // The text for a code, or nothing when the back end has none.
    virtual std::optional<QString> ErrorText(ErrorCode error) const = 0;
};

// The back end that player controls use when none is given to them; nullptr until the entry
// point installs one, which it does (as tests do) only through platform::ScopedOverride.
MediaBackend*& DefaultMediaBackend();

} // namespace platform::media
