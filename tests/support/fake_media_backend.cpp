/*
 * Keeps a map of open devices and a log of calls in place of real playback. Most calls on a device
 * log themselves and look the device up, then use up a failure set for that kind of call, and only
 * then read or change the model. A play leaves its notice target on the device, and whatever ends
 * that play posts the notice through Qt's event queue.
 */
#include "support/fake_media_backend.h"

#include <QCoreApplication>

#include <ostream>
#include <utility>

namespace testsupport {

using namespace platform::media;

// Logs before the lookup, so a call on an unknown device is recorded too. The pointer leads into
// the map and is good until that device is erased.
FakeMediaBackend::Device* FakeMediaBackend::Find(DeviceId device, CallKind kind)
{
    calls.push_back({kind, device});
    const auto found = devices.find(device);
    return found == devices.end() ? nullptr : &found->second;
}

// The exchange uses the failure up, so the next call of this kind goes through. After
// kNotResponding the caller's Device pointer dangles, so callers return at once on an error.
ErrorCode FakeMediaBackend::TakeFailure(DeviceId device, CallKind kind)
{
    const ErrorCode error = std::exchange(m_failNext[kind], kNoError);
    if (error == kNotResponding) {
        EndNotice(devices.at(device), device, PlayResult::Aborted);
        devices.erase(device);
    }
    return error;
}

ErrorCode FakeMediaBackend::Open(const QString& path, const platform::media::OpenOptions& options, DeviceId& device)
{
    calls.push_back({CallKind::Open, 0, path});
    if (const ErrorCode error = std::exchange(m_failOpen, kNoError))
        return error;
    // Ids rise from 1, so a closed device's id is not given out again and 0 stays free to mean no
    // device. A failed open uses up no id.
    const DeviceId id = m_nextId++;
    devices[id] = Device{path, m_nextLength, 0, false, nullptr, options.streamTitle};
    device = id;
    return kNoError;
}

ErrorCode FakeMediaBackend::Length(DeviceId device, std::uint32_t& ms)
{
    Device* found = Find(device, CallKind::Length);
    if (!found)
        return kInvalidDevice;
    if (const ErrorCode error = TakeFailure(device, CallKind::Length))
        return error;
    ms = found->length;
    return kNoError;
}

ErrorCode FakeMediaBackend::Position(DeviceId device, std::uint32_t& ms)
{
    Device* found = Find(device, CallKind::Position);
    if (!found)
        return kInvalidDevice;
    if (const ErrorCode error = TakeFailure(device, CallKind::Position))
        return error;
    ms = found->position;
    return kNoError;
}

ErrorCode FakeMediaBackend::Mode(DeviceId device, DeviceMode& mode)
{
    Device* found = Find(device, CallKind::Mode);
    if (!found)
        return kInvalidDevice;
    if (const ErrorCode error = TakeFailure(device, CallKind::Mode))
        return error;
    mode = found->playing ? DeviceMode::Playing : DeviceMode::Stopped;
    return kNoError;
}

ErrorCode FakeMediaBackend::SeekToStart(DeviceId device)
{
    Device* found = Find(device, CallKind::SeekToStart);
    if (!found)
        return kInvalidDevice;
    if (const ErrorCode error = TakeFailure(device, CallKind::SeekToStart))
        return error;
    EndNotice(*found, device, PlayResult::Aborted);
    found->playing = false;
    found->position = 0;
    return kNoError;
}

ErrorCode FakeMediaBackend::Play(DeviceId device, QObject* noticeTarget)
{
    calls.push_back({CallKind::Play, device, {}, noticeTarget != nullptr});
    const auto found = devices.find(device);
    if (found == devices.end())
        return kInvalidDevice;
    // The earlier target must get its notice before it is overwritten, or the new target would
    // receive it. The position is left as it was.
    EndNotice(found->second, device, PlayResult::Superseded);
    found->second.playing = true;
    found->second.noticeTarget = noticeTarget;
    return kNoError;
}

ErrorCode FakeMediaBackend::Stop(DeviceId device)
{
    Device* found = Find(device, CallKind::Stop);
    if (!found)
        return kInvalidDevice;
    if (const ErrorCode error = TakeFailure(device, CallKind::Stop))
        return error;
    EndNotice(*found, device, PlayResult::Aborted);
    found->playing = false;
    return kNoError;
}

ErrorCode FakeMediaBackend::Close(DeviceId device)
{
    Device* found = Find(device, CallKind::Close);
    if (!found)
        return kInvalidDevice;
    // A failed close leaves the device open and its notice unsent, so a second close can succeed.
    if (const ErrorCode error = std::exchange(m_failClose, kNoError))
        return error;
    EndNotice(*found, device, PlayResult::Aborted);
    devices.erase(device);
    return kNoError;
}

void FakeMediaBackend::EndNotice(Device& device, DeviceId id, PlayResult result)
{
    // postEvent takes ownership of the event and returns before it is delivered.
    if (device.noticeTarget)
        QCoreApplication::postEvent(device.noticeTarget, new PlayNotice(result, id));
    // Cleared so that one play gets one notice, even when a close follows a finished play.
    device.noticeTarget = nullptr;
}

std::optional<QString> FakeMediaBackend::ErrorText(ErrorCode error) const
{
    const auto found = m_texts.find(error);
    if (found == m_texts.end())
        return std::nullopt;
    return found->second;
}

void FakeMediaBackend::FailNextOpen(ErrorCode error, const QString& text)
{
    m_failOpen = error;
    if (!text.isEmpty())
        m_texts[error] = text;
}

// The id must be of an open device, or `at` throws. With a length of 5000, the position ends at
// 5000.
void FakeMediaBackend::FinishPlay(DeviceId device)
{
    Device& found = devices.at(device);
    found.playing = false;
    found.position = found.length;
    EndNotice(found, device, PlayResult::Successful);
}

FakeMediaBackend::DeviceId FakeMediaBackend::Sounding() const
{
    // The map is ordered by id, so with several devices playing the lowest id is returned.
    for (const auto& [id, device] : devices) {
        if (device.playing)
            return id;
    }
    return 0;
}

void PrintTo(const FakeMediaBackend::Call& call, std::ostream* out)
{
    // Indexed by the value of CallKind, so the order must match the enum: Open is 0, Close is 7.
    static const char* const kNames[] = {"Open", "Length", "Position", "Mode", "SeekToStart", "Play", "Stop", "Close"};
    *out << kNames[static_cast<int>(call.kind)] << "(device " << call.device;
    if (!call.path.isEmpty())
        *out << ", " << call.path.toStdString();
    if (call.noticeTarget)
        *out << ", with notice target";
    *out << ")";
}

} // namespace testsupport
