#pragma once

#include "platform/media/media_backend.h"

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <vector>

namespace testsupport {

// A media back end that plays nothing: it records every call and answers from a small model of
// open devices. Tests trigger what a real device would do by itself ("finish the play", "fail the
// next open").
class FakeMediaBackend : public platform::media::MediaBackend {
public:
    using DeviceId = platform::media::DeviceId;
    using ErrorCode = platform::media::ErrorCode;

    enum class CallKind { Open, Length, Position, Mode, SeekToStart, Play, Stop, Close };
    struct Call {
        CallKind kind;
        DeviceId device = 0; // 0 for an open
        QString path = {}; // the file of an open
        bool noticeTarget = false; // a play that named a target for its notice
        bool operator==(const Call&) const = default;
    };
    struct Device {
        QString file;
        std::uint32_t length = 5000;
        std::uint32_t position = 0;
        bool playing = false;
        QObject* noticeTarget = nullptr; // a play waiting for its completion notice
        QString streamTitle; // as the open was asked to title the sound stream
    };

    ErrorCode Open(const QString& path, const platform::media::OpenOptions& options, DeviceId& device) override;
    ErrorCode Length(DeviceId device, std::uint32_t& ms) override;
    ErrorCode Position(DeviceId device, std::uint32_t& ms) override;
    ErrorCode Mode(DeviceId device, platform::media::DeviceMode& mode) override;
    ErrorCode SeekToStart(DeviceId device) override;
    ErrorCode Play(DeviceId device, QObject* noticeTarget) override;
    ErrorCode Stop(DeviceId device) override;
    ErrorCode Close(DeviceId device) override;
    std::optional<QString> ErrorText(ErrorCode error) const override;

    // The next open fails with this error, and the back end has `text` for it (none when empty).
    void FailNextOpen(ErrorCode error, const QString& text);
    void FailNextClose(ErrorCode error) { m_failClose = error; }
    // The next call of this kind on an open device (a length, position or mode query, a seek or a
    // stop) fails; with kNotResponding the device is given up (gone from the back end).
    void FailNext(CallKind kind, ErrorCode error) { m_failNext[kind] = error; }
    void FailNextStop(ErrorCode error) { FailNext(CallKind::Stop, error); }
    void SetLengthOfNextOpen(std::uint32_t length) { m_nextLength = length; }
    // The playing device reaches its end: posts its successful completion notice.
    void FinishPlay(DeviceId device);
    // Which device, if any, is making sound.
    DeviceId Sounding() const;

    std::vector<Call> calls;
    std::map<DeviceId, Device> devices;

private:
    Device* Find(DeviceId device, CallKind kind);
    // The failure set for this call, if any; a device given up is gone afterwards.
    ErrorCode TakeFailure(DeviceId device, CallKind kind);
    void EndNotice(Device& device, DeviceId id, platform::media::PlayResult result);

    ErrorCode m_failOpen = platform::media::kNoError;
    ErrorCode m_failClose = platform::media::kNoError;
    std::map<CallKind, ErrorCode> m_failNext;
    std::uint32_t m_nextLength = 5000;
    DeviceId m_nextId = 1;
    std::map<ErrorCode, QString> m_texts;
};

void PrintTo(const FakeMediaBackend::Call& call, std::ostream* out);

} // namespace testsupport
