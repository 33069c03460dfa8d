#include "platform/media/gst/gst_media_backend.h"

#include "platform/core/sanitizer_build.h"
#include "platform/core/translations.h"
#include "platform/media/gst/device_pipeline.h"
#include "platform/media/gst/error_mapping.h"
#include "platform/media/gst/initialise.h"

#include <gst/gst.h>

#include <chrono>
#include <map>

namespace platform::media {
namespace {

using namespace std::chrono_literals;

// The longest that the calls of one turn of the event loop (one press: close, open, play) may keep
// the user-interface thread together. Opening a local file prerolls it in a small part of this; an
// output that takes longer is not answering, and the window must not freeze with it.
constexpr auto kCallLimit = 1s * kTimeLimitStretch;
// How long the back end waits, as it goes, for teardowns that a hung output still holds up.
constexpr auto kLingeringLimit = 2s * kTimeLimitStretch;

} // namespace

// The table of open devices.
struct GstMediaBackend::Devices {
    struct Entry {
        // Unique over the life of the process, unlike the identifier, which comes round again.
        std::uint64_t generation = 0;
        std::unique_ptr<gst::DevicePipeline> device;
    };

    explicit Devices(QString sink) : audioSinkDescription(std::move(sink)) { }

    ~Devices()
    {
        for (auto& [id, entry] : open)
            entry.device->AbortNotice();
        open.clear();
        // No device thread outlives the back end unless its output never lets it go.
        lingering.JoinAll(std::chrono::steady_clock::now() + kLingeringLimit);
    }

    gst::DevicePipeline* Find(DeviceId id)
    {
        const auto found = open.find(id);
        return found == open.end() ? nullptr : found->second.device.get();
    }

    void OnBusReadable(DeviceId id, std::uint64_t generation)
    {
        const auto found = open.find(id);
        if (found == open.end() || found->second.generation != generation)
            return; // a notifier of a device that has been closed since
        found->second.device->CatchUp();
    }

    DeviceId NextFreeId()
    {
        // Identifiers go round rather than reusing the lowest free one, so a notice that names a
        // closed device is unlikely to name a new one too.
        for (int tries = 0; tries < 0xFFFF; ++tries) {
            lastId = lastId == 0xFFFF ? 1 : static_cast<DeviceId>(lastId + 1);
            if (!open.contains(lastId))
                return lastId;
        }
        return 0;
    }

    QString audioSinkDescription;
    // Declared before the table so that they outlive every device, which uses them.
    gst::ErrorTexts texts;
    gst::CallBudget budget{kCallLimit};
    gst::LingeringThreads lingering;
    std::map<DeviceId, Entry> open;
    DeviceId lastId = 0;
    std::uint64_t lastGeneration = 0;
};

GstMediaBackend::GstMediaBackend(QString audioSink) : m_devices(std::make_unique<Devices>(std::move(audioSink))) { }

GstMediaBackend::~GstMediaBackend() = default;

ErrorCode GstMediaBackend::Open(const QString& path, const OpenOptions& options, DeviceId& device)
{
    gst::InitialiseGStreamer();
    auto pipeline = std::make_unique<gst::DevicePipeline>(m_devices->texts, m_devices->budget, m_devices->lingering);
    if (const ErrorCode error = pipeline->Open(path, m_devices->audioSinkDescription, options.streamTitle))
        return error;

    const DeviceId id = m_devices->NextFreeId();
    if (id == 0) {
        m_devices->texts.Record(kInternal, platform::translate("Media", "Every device identifier is in use."));
        return kInternal;
    }
    const std::uint64_t generation = ++m_devices->lastGeneration;
    pipeline->Attach(id, [devices = m_devices.get(), id, generation] { devices->OnBusReadable(id, generation); });
    m_devices->open.emplace(id, Devices::Entry{generation, std::move(pipeline)});
    device = id;
    return kNoError;
}

// Runs `call` on an open device. A device given up, by this call or earlier (a bus read that
// found it not answering), is closed here: its identifier is no longer that of an open device.
template <typename Call> ErrorCode GstMediaBackend::OnDevice(DeviceId device, Call call)
{
    gst::DevicePipeline* found = m_devices->Find(device);
    if (!found)
        return kInvalidDevice;
    const ErrorCode error = found->GivenUp() ? kNotResponding : call(*found);
    if (found->GivenUp()) {
        m_devices->open.erase(device);
        return kNotResponding;
    }
    return error;
}

ErrorCode GstMediaBackend::Length(DeviceId device, std::uint32_t& ms)
{
    return OnDevice(device, [&ms](gst::DevicePipeline& found) {
        ms = found.LengthMs();
        return kNoError;
    });
}

ErrorCode GstMediaBackend::Position(DeviceId device, std::uint32_t& ms)
{
    return OnDevice(device, [&ms](gst::DevicePipeline& found) {
        ms = found.PositionMs();
        return kNoError;
    });
}

ErrorCode GstMediaBackend::Mode(DeviceId device, DeviceMode& mode)
{
    return OnDevice(device, [&mode](gst::DevicePipeline& found) {
        mode = found.Mode();
        return kNoError;
    });
}

ErrorCode GstMediaBackend::SeekToStart(DeviceId device)
{
    return OnDevice(device, [](gst::DevicePipeline& found) { return found.SeekToStart(); });
}

ErrorCode GstMediaBackend::Play(DeviceId device, QObject* noticeTarget)
{
    return OnDevice(device, [noticeTarget](gst::DevicePipeline& found) { return found.Play(noticeTarget); });
}

ErrorCode GstMediaBackend::Stop(DeviceId device)
{
    return OnDevice(device, [](gst::DevicePipeline& found) { return found.Stop(); });
}

// A close always ends the device; one whose output does not answer is torn down on its own
// thread, and the close still returns within the limit.
ErrorCode GstMediaBackend::Close(DeviceId device)
{
    gst::DevicePipeline* found = m_devices->Find(device);
    if (!found)
        return kInvalidDevice;
    found->PrepareClose();
    m_devices->open.erase(device);
    return kNoError;
}

std::optional<QString> GstMediaBackend::ErrorText(ErrorCode error) const
{
    return m_devices->texts.Find(error);
}

} // namespace platform::media
