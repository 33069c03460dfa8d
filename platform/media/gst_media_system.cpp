#include "platform/media/gst_media_system.h"

#include "platform/media/gst_handles.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace platform::mci {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Opening a local file prerolls it in well under a second; the limit only stops a sink or
// decoder that never answers from freezing the user-interface thread for good.
constexpr auto kSettleTimeout = 10s;
// An error in a streaming thread does not end a wait for a state by itself, so a blocking command
// looks at the bus at least this often while it waits.
constexpr auto kErrorCheckInterval = 20ms;
// How long a refused state change may take to post the error that says why.
constexpr auto kRefusalReasonWait = 1s;

void InitGStreamerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

const std::map<MCIERROR, QString>& FixedErrorTexts()
{
    static const std::map<MCIERROR, QString> texts{
        {MCIERR_NO_ERROR, QStringLiteral("The command completed successfully.")},
        {MCIERR_INVALID_DEVICE_ID, QStringLiteral("The device identifier is not that of an open device.")},
        {MCIERR_UNRECOGNIZED_COMMAND, QStringLiteral("The media device does not recognise the command.")},
        {MCIERR_HARDWARE, QStringLiteral("The audio output could not be used.")},
        {MCIERR_CANNOT_LOAD_DRIVER, QStringLiteral("No decoder is available for this kind of file.")},
        {MCIERR_FILE_NOT_FOUND, QStringLiteral("The file could not be found.")},
        {MCIERR_INTERNAL, QStringLiteral("The media system failed internally.")},
        {MCIERR_FILE_READ,
         QStringLiteral("The file could not be read; it may be damaged or of an unknown kind.")},
        {MCIERR_FLAGS_NOT_COMPATIBLE, QStringLiteral("The flags do not go together with this command.")},
        {MCIERR_MISSING_PARAMETER, QStringLiteral("A parameter that the command needs is missing.")},
    };
    return texts;
}

// Decides what a GStreamer error means for the caller: first by who posted it (anything inside
// our audio sink is the output's fault, whatever its domain), then by its domain and code.
MCIERROR CodeForError(const GError& error, GstObject* source, GstElement* audioSink)
{
    if (source && audioSink
        && (source == GST_OBJECT(audioSink) || gst_object_has_as_ancestor(source, GST_OBJECT(audioSink))))
        return MCIERR_HARDWARE;

    if (error.domain == GST_RESOURCE_ERROR) {
        switch (error.code) {
        case GST_RESOURCE_ERROR_NOT_FOUND:
            return MCIERR_FILE_NOT_FOUND;
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
        case GST_RESOURCE_ERROR_READ:
        case GST_RESOURCE_ERROR_SEEK:
        case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
            return MCIERR_FILE_READ;
        default:
            return MCIERR_INTERNAL;
        }
    }
    if (error.domain == GST_STREAM_ERROR) {
        switch (error.code) {
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_NOT_IMPLEMENTED:
            return MCIERR_CANNOT_LOAD_DRIVER;
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_DECODE:
        case GST_STREAM_ERROR_DEMUX:
        case GST_STREAM_ERROR_FORMAT:
        case GST_STREAM_ERROR_DECRYPT:
        case GST_STREAM_ERROR_DECRYPT_NOKEY:
        case GST_STREAM_ERROR_FAILED:
            return MCIERR_FILE_READ;
        default:
            return MCIERR_INTERNAL;
        }
    }
    if (error.domain == GST_CORE_ERROR && error.code == GST_CORE_ERROR_MISSING_PLUGIN)
        return MCIERR_CANNOT_LOAD_DRIVER;
    return MCIERR_INTERNAL;
}

void PostNotice(QObject* target, std::uint32_t result, MCIDEVICEID device)
{
    if (target)
        QCoreApplication::postEvent(target, new MciNotifyEvent(result, device));
}

qint64 NanosecondsToMilliseconds(gint64 ns)
{
    return ns / GST_MSECOND;
}

GstClockTime ToGstTime(Clock::duration duration)
{
    return static_cast<GstClockTime>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
}

} // namespace

struct GstMediaSystem::Impl {
    enum class Mode { Stopped, Playing };

    struct Failure {
        MCIERROR code;
        QString text;
    };

    struct Device {
        MCIDEVICEID id = 0;
        // Unique over the life of the process, unlike the identifier, which comes round again.
        std::uint64_t generation = 0;
        QByteArray uri;
        gst::ElementHandle pipeline;
        gst::ElementHandle audioSink; // kept to tell the output's errors from the file's
        gst::BusHandle bus;
        std::unique_ptr<QSocketNotifier> busNotifier;

        Mode mode = Mode::Stopped;
        bool atEnd = false; // played to its end and not moved since
        // Its pipeline stands in READY, holding neither the file nor the audio output, and the
        // position it stands at is lastPositionMs. A stopped device is kept so, because an open
        // output stream wakes the process many times a second even while it is silent.
        bool released = false;
        std::optional<Failure> failure; // the first error since the current command or play began
        qint64 lengthMs = -1;
        qint64 lastPositionMs = 0;

        // The completion notice owed to the current play, if that play asked for one.
        bool noticeArmed = false;
        QPointer<QObject> noticeTarget;

        Device() = default;
        Device(const Device&) = delete;
        Device& operator=(const Device&) = delete;
        ~Device()
        {
            busNotifier.reset();
            // Elements must be back in NULL before their last reference goes; this also joins
            // the streaming threads, so the sound has ended when the device is gone.
            if (pipeline)
                gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        }
    };

    explicit Impl(QString sink) : audioSinkDescription(std::move(sink)) {}

    ~Impl()
    {
        for (auto& [id, device] : devices)
            SendNotice(*device, MCI_NOTIFY_ABORTED);
    }

    MCIERROR Open(std::uint32_t flags, MCI_OPEN_PARMS* parms);
    MCIERROR Status(Device& device, std::uint32_t flags, MCI_STATUS_PARMS* parms);
    MCIERROR Seek(Device& device, std::uint32_t flags);
    MCIERROR Play(Device& device, std::uint32_t flags, MCI_PLAY_PARMS* parms);
    MCIERROR Stop(Device& device, std::uint32_t flags);
    MCIERROR Close(Device& device, std::uint32_t flags);

    MCIERROR SetStateSync(Device& device, GstState state, Clock::time_point deadline);
    MCIERROR WaitSettled(Device& device, GstStateChangeReturn lastReturn, Clock::time_point deadline);
    MCIERROR Fail(Device& device, MCIERROR code, QString text);
    void HandleMessage(Device& device, GstMessage* message);
    void DrainBus(Device& device);
    void CatchUp(Device& device);
    void BeginCommand(Device& device);
    void Release(Device& device, qint64 positionMs);
    void Reset(Device& device);
    MCIERROR Reacquire(Device& device);
    void OnBusReadable(MCIDEVICEID id, std::uint64_t generation);
    void SendNotice(Device& device, std::uint32_t result);
    qint64 LengthMs(Device& device);
    qint64 PositionMs(Device& device);
    MCIDEVICEID NextFreeId();

    QString audioSinkDescription;
    std::map<MCIDEVICEID, std::unique_ptr<Device>> devices;
    std::map<MCIERROR, QString> recordedTexts;
    MCIDEVICEID lastId = 0;
    std::uint64_t lastGeneration = 0;
};

GstMediaSystem::GstMediaSystem(QString audioSink) : m_impl(std::make_unique<Impl>(std::move(audioSink)))
{
    InitGStreamerOnce();
}

GstMediaSystem::~GstMediaSystem() = default;

MCIERROR GstMediaSystem::SendCommand(MCIDEVICEID device, std::uint32_t command, std::uint32_t flags,
                                     MCI_GENERIC_PARMS* parms)
{
    if ((flags & MCI_NOTIFY) && !parms)
        return MCIERR_MISSING_PARAMETER;

    MCIERROR result = MCIERR_NO_ERROR;
    MCIDEVICEID noticeDevice = device;
    if (command == MCI_OPEN) {
        auto* openParms = static_cast<MCI_OPEN_PARMS*>(parms);
        result = m_impl->Open(flags, openParms);
        if (result == MCIERR_NO_ERROR)
            noticeDevice = openParms->wDeviceID;
    } else {
        if (command != MCI_CLOSE && command != MCI_PLAY && command != MCI_SEEK && command != MCI_STOP
            && command != MCI_STATUS)
            return MCIERR_UNRECOGNIZED_COMMAND;
        const auto found = m_impl->devices.find(device);
        if (found == m_impl->devices.end())
            return MCIERR_INVALID_DEVICE_ID;
        Impl::Device& target = *found->second;
        switch (command) {
        case MCI_STATUS:
            result = m_impl->Status(target, flags, static_cast<MCI_STATUS_PARMS*>(parms));
            break;
        case MCI_SEEK:
            result = m_impl->Seek(target, flags);
            break;
        case MCI_PLAY:
            // A play's notice comes when the play ends, not when the command returns.
            return m_impl->Play(target, flags, static_cast<MCI_PLAY_PARMS*>(parms));
        case MCI_STOP:
            result = m_impl->Stop(target, flags);
            break;
        case MCI_CLOSE:
            result = m_impl->Close(target, flags);
            break;
        }
    }
    // The other commands have finished by the time they return, so a notice asked of them
    // reports success at once; a failed command posts none.
    if (result == MCIERR_NO_ERROR && (flags & MCI_NOTIFY))
        PostNotice(parms->dwCallback, MCI_NOTIFY_SUCCESSFUL, noticeDevice);
    return result;
}

bool GstMediaSystem::GetErrorString(MCIERROR error, QString& text) const
{
    if (const auto recorded = m_impl->recordedTexts.find(error); recorded != m_impl->recordedTexts.end()) {
        text = recorded->second;
        return true;
    }
    const auto& fixed = FixedErrorTexts();
    if (const auto known = fixed.find(error); known != fixed.end()) {
        text = known->second;
        return true;
    }
    return false;
}

MCIERROR GstMediaSystem::Impl::Open(std::uint32_t flags, MCI_OPEN_PARMS* parms)
{
    if (!parms)
        return MCIERR_MISSING_PARAMETER;
    // Opening always waits; a device type cannot be named because playbin picks the decoder
    // from the file itself.
    if (flags & ~(MCI_NOTIFY | MCI_WAIT | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE))
        return MCIERR_FLAGS_NOT_COMPATIBLE;
    if (!(flags & MCI_OPEN_ELEMENT) || parms->lpstrElementName.isEmpty())
        return MCIERR_MISSING_PARAMETER;

    auto device = std::make_unique<Device>();

    GError* rawError = nullptr;
    const QByteArray path = QFile::encodeName(parms->lpstrElementName);
    const gst::StringHandle uri(gst_filename_to_uri(path.constData(), &rawError));
    const gst::ErrorHandle uriError(rawError);
    if (!uri)
        return Fail(*device, MCIERR_FILE_NOT_FOUND, QString::fromUtf8(uriError->message));

    device->pipeline = gst::AdoptSink(gst_element_factory_make("playbin", nullptr));
    if (!device->pipeline)
        return Fail(*device, MCIERR_CANNOT_LOAD_DRIVER, QStringLiteral("GStreamer has no playbin element."));

    rawError = nullptr;
    const QByteArray sinkDescription = audioSinkDescription.toUtf8();
    device->audioSink = gst::AdoptSink(
        GST_ELEMENT(gst_parse_bin_from_description(sinkDescription.constData(), TRUE, &rawError)));
    const gst::ErrorHandle sinkError(rawError);
    if (sinkError || !device->audioSink)
        return Fail(*device, MCIERR_HARDWARE,
                    sinkError ? QString::fromUtf8(sinkError->message)
                              : FixedErrorTexts().at(MCIERR_HARDWARE));

    device->uri = uri.get();
    g_object_set(device->pipeline.get(), "uri", uri.get(), "audio-sink", device->audioSink.get(), nullptr);
    gst_util_set_object_arg(G_OBJECT(device->pipeline.get()), "flags", "audio");
    device->bus.reset(gst_element_get_bus(device->pipeline.get()));

    // Prerolling in PAUSED makes the demuxer, decoder and sink all take the file, so every
    // failure shows here and not at the first play.
    if (const MCIERROR error = SetStateSync(*device, GST_STATE_PAUSED, Clock::now() + kSettleTimeout))
        return error;

    const MCIDEVICEID id = NextFreeId();
    if (id == 0)
        return Fail(*device, MCIERR_INTERNAL, QStringLiteral("Every device identifier is in use."));
    device->id = id;
    device->generation = ++lastGeneration;
    LengthMs(*device);

    GPollFD pollFd{};
    gst_bus_get_pollfd(device->bus.get(), &pollFd);
    device->busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    QObject::connect(device->busNotifier.get(), &QSocketNotifier::activated, device->busNotifier.get(),
                     [this, id, generation = device->generation] { OnBusReadable(id, generation); });

    devices.emplace(id, std::move(device));
    parms->wDeviceID = id;
    return MCIERR_NO_ERROR;
}

MCIERROR GstMediaSystem::Impl::Status(Device& device, std::uint32_t flags, MCI_STATUS_PARMS* parms)
{
    if (flags & ~(MCI_NOTIFY | MCI_WAIT | MCI_STATUS_ITEM))
        return MCIERR_FLAGS_NOT_COMPATIBLE;
    if (!parms || !(flags & MCI_STATUS_ITEM))
        return MCIERR_MISSING_PARAMETER;

    // An end or error that the bus holds but this thread has not yet seen still counts.
    CatchUp(device);
    switch (parms->dwItem) {
    case MCI_STATUS_LENGTH:
        parms->dwReturn = static_cast<std::uintptr_t>(LengthMs(device));
        return MCIERR_NO_ERROR;
    case MCI_STATUS_POSITION:
        parms->dwReturn = static_cast<std::uintptr_t>(PositionMs(device));
        return MCIERR_NO_ERROR;
    case MCI_STATUS_MODE:
        parms->dwReturn = device.mode == Mode::Playing ? MCI_MODE_PLAY : MCI_MODE_STOP;
        return MCIERR_NO_ERROR;
    default:
        return MCIERR_FLAGS_NOT_COMPATIBLE;
    }
}

MCIERROR GstMediaSystem::Impl::Seek(Device& device, std::uint32_t flags)
{
    if (flags & ~(MCI_NOTIFY | MCI_WAIT | MCI_SEEK_TO_START))
        return MCIERR_FLAGS_NOT_COMPATIBLE;
    if (!(flags & MCI_SEEK_TO_START))
        return MCIERR_MISSING_PARAMETER;

    BeginCommand(device);
    SendNotice(device, MCI_NOTIFY_ABORTED);
    // A released pipeline starts from the beginning when it is prerolled again, so the seek
    // itself happens at the next play.
    device.atEnd = false;
    Release(device, 0);
    return MCIERR_NO_ERROR;
}

MCIERROR GstMediaSystem::Impl::Play(Device& device, std::uint32_t flags, MCI_PLAY_PARMS* parms)
{
    // Only a play from the current position to the end that returns at once is offered.
    if (flags & ~MCI_NOTIFY)
        return MCIERR_FLAGS_NOT_COMPATIBLE;

    BeginCommand(device);
    const bool wantsNotice = flags & MCI_NOTIFY;
    SendNotice(device, wantsNotice ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED);

    if (device.atEnd) {
        // Nothing is left to play, so this play has ended as it began.
        if (wantsNotice)
            PostNotice(parms->dwCallback, MCI_NOTIFY_SUCCESSFUL, device.id);
        return MCIERR_NO_ERROR;
    }
    if (device.mode != Mode::Playing) {
        if (device.released) {
            if (const MCIERROR error = Reacquire(device)) {
                Reset(device);
                return error;
            }
        }
        const GstStateChangeReturn ret = gst_element_set_state(device.pipeline.get(), GST_STATE_PLAYING);
        if (ret == GST_STATE_CHANGE_FAILURE) {
            const MCIERROR error = WaitSettled(device, ret, Clock::now() + kRefusalReasonWait);
            Reset(device);
            return error;
        }
        device.mode = Mode::Playing;
    }
    if (wantsNotice) {
        device.noticeArmed = true;
        device.noticeTarget = parms->dwCallback;
    }
    return MCIERR_NO_ERROR;
}

MCIERROR GstMediaSystem::Impl::Stop(Device& device, std::uint32_t flags)
{
    if (flags & ~(MCI_NOTIFY | MCI_WAIT))
        return MCIERR_FLAGS_NOT_COMPATIBLE;

    BeginCommand(device);
    SendNotice(device, MCI_NOTIFY_ABORTED);
    device.mode = Mode::Stopped;
    if (!device.released)
        Release(device, PositionMs(device));
    return MCIERR_NO_ERROR;
}

MCIERROR GstMediaSystem::Impl::Close(Device& device, std::uint32_t flags)
{
    if (flags & ~(MCI_NOTIFY | MCI_WAIT))
        return MCIERR_FLAGS_NOT_COMPATIBLE;

    // A play that has just reached its end counts as successful, not cut short.
    CatchUp(device);
    SendNotice(device, MCI_NOTIFY_ABORTED);
    devices.erase(device.id);
    return MCIERR_NO_ERROR;
}

MCIERROR GstMediaSystem::Impl::SetStateSync(Device& device, GstState state, Clock::time_point deadline)
{
    return WaitSettled(device, gst_element_set_state(device.pipeline.get(), state), deadline);
}

// Waits until the pipeline has no state change in progress. The state itself is asked for in
// short slices so that an error posted meanwhile ends the wait instead of the timeout.
MCIERROR GstMediaSystem::Impl::WaitSettled(Device& device, GstStateChangeReturn lastReturn,
                                           Clock::time_point deadline)
{
    for (;;) {
        DrainBus(device);
        if (device.failure)
            return device.failure->code;
        if (lastReturn == GST_STATE_CHANGE_SUCCESS || lastReturn == GST_STATE_CHANGE_NO_PREROLL)
            return MCIERR_NO_ERROR;
        if (lastReturn == GST_STATE_CHANGE_FAILURE) {
            // The element that refused normally posts why just before; give a late one a moment.
            const auto wait = std::clamp<Clock::duration>(deadline - Clock::now(), 0s, kRefusalReasonWait);
            const gst::MessageHandle reason(
                gst_bus_timed_pop_filtered(device.bus.get(), ToGstTime(wait), GST_MESSAGE_ERROR));
            if (reason)
                HandleMessage(device, reason.get());
            if (device.failure)
                return device.failure->code;
            return Fail(device, MCIERR_INTERNAL,
                        QStringLiteral("The media device refused to change its state."));
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return Fail(device, MCIERR_INTERNAL, QStringLiteral("The media device did not answer in time."));
        const auto slice = std::min<Clock::duration>(kErrorCheckInterval, deadline - now);
        lastReturn = gst_element_get_state(device.pipeline.get(), nullptr, nullptr, ToGstTime(slice));
    }
}

MCIERROR GstMediaSystem::Impl::Fail(Device& device, MCIERROR code, QString text)
{
    recordedTexts[code] = text;
    device.failure = Failure{code, std::move(text)};
    return code;
}

void GstMediaSystem::Impl::HandleMessage(Device& device, GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // An end that a stop or seek overtook is stale: the play it belonged to was cut short.
        if (device.mode == Mode::Playing) {
            device.mode = Mode::Stopped;
            device.atEnd = true;
            SendNotice(device, MCI_NOTIFY_SUCCESSFUL);
        }
        break;
    case GST_MESSAGE_ERROR: {
        // The first error names the cause; the ones after it are its consequences.
        if (device.failure)
            break;
        GError* rawError = nullptr;
        gchar* rawDebug = nullptr;
        gst_message_parse_error(message, &rawError, &rawDebug);
        const gst::ErrorHandle error(rawError);
        const gst::StringHandle debug(rawDebug);
        Fail(device, CodeForError(*error, GST_MESSAGE_SRC(message), device.audioSink.get()),
             QString::fromUtf8(error->message));
        if (device.mode == Mode::Playing) {
            device.mode = Mode::Stopped;
            SendNotice(device, MCI_NOTIFY_FAILURE);
        }
        break;
    }
    default:
        break;
    }
}

void GstMediaSystem::Impl::DrainBus(Device& device)
{
    while (const gst::MessageHandle message{gst_bus_pop(device.bus.get())})
        HandleMessage(device, message.get());
}

// Brings the device up to date with its bus; a failure found there leaves it reset, and an end
// leaves it released, standing at its end.
void GstMediaSystem::Impl::CatchUp(Device& device)
{
    DrainBus(device);
    if (device.released)
        return;
    if (device.failure)
        Reset(device);
    else if (device.atEnd)
        Release(device, LengthMs(device));
}

void GstMediaSystem::Impl::BeginCommand(Device& device)
{
    CatchUp(device);
    device.failure.reset();
}

// READY silences the device and makes its sink give up the output stream; the change is
// synchronous for every element playbin holds. What the dying stream posts on the way is stale.
void GstMediaSystem::Impl::Release(Device& device, qint64 positionMs)
{
    device.mode = Mode::Stopped;
    device.lastPositionMs = positionMs;
    if (device.released)
        return;
    gst_element_set_state(device.pipeline.get(), GST_STATE_READY);
    DrainBus(device);
    device.released = true;
}

// After an error the streaming threads have stopped, and a pipeline in PAUSED or PLAYING would
// wait for data that never comes. Released, it plays again from the start.
void GstMediaSystem::Impl::Reset(Device& device)
{
    device.atEnd = false;
    Release(device, 0);
}

// Prerolls a released device again and seeks it to where it stood, blocking, so that a play goes
// on from there.
MCIERROR GstMediaSystem::Impl::Reacquire(Device& device)
{
    // From here on the pipeline has left READY, so a failure must take it back there.
    device.released = false;
    // playbin forgets its file when a preroll from READY has failed; naming it again is harmless
    // otherwise.
    g_object_set(device.pipeline.get(), "uri", device.uri.constData(), nullptr);
    const auto deadline = Clock::now() + kSettleTimeout;
    if (const MCIERROR error = SetStateSync(device, GST_STATE_PAUSED, deadline))
        return error;
    if (device.lastPositionMs <= 0)
        return MCIERR_NO_ERROR;
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(device.pipeline.get(), GST_FORMAT_TIME, flags,
                                 device.lastPositionMs * GST_MSECOND))
        return Fail(device, MCIERR_INTERNAL, QStringLiteral("The media device could not seek."));
    return WaitSettled(device, GST_STATE_CHANGE_ASYNC, deadline);
}

void GstMediaSystem::Impl::OnBusReadable(MCIDEVICEID id, std::uint64_t generation)
{
    const auto found = devices.find(id);
    if (found == devices.end() || found->second->generation != generation)
        return; // a notifier of a device that has been closed since
    CatchUp(*found->second);
}

void GstMediaSystem::Impl::SendNotice(Device& device, std::uint32_t result)
{
    if (!device.noticeArmed)
        return;
    device.noticeArmed = false;
    PostNotice(device.noticeTarget, result, device.id);
    device.noticeTarget.clear();
}

qint64 GstMediaSystem::Impl::LengthMs(Device& device)
{
    if (device.lengthMs < 0) {
        gint64 duration = 0;
        if (gst_element_query_duration(device.pipeline.get(), GST_FORMAT_TIME, &duration) && duration >= 0)
            device.lengthMs = NanosecondsToMilliseconds(duration);
    }
    return std::max<qint64>(device.lengthMs, 0);
}

qint64 GstMediaSystem::Impl::PositionMs(Device& device)
{
    const qint64 length = LengthMs(device);
    // The last buffer's timestamp falls a little short of the estimated length; a device that
    // played to its end stands exactly at it, so that position equals length there.
    if (device.atEnd)
        return length;
    if (device.released)
        return length > 0 ? std::min(device.lastPositionMs, length) : device.lastPositionMs;
    gint64 position = 0;
    if (gst_element_query_position(device.pipeline.get(), GST_FORMAT_TIME, &position) && position >= 0)
        device.lastPositionMs = NanosecondsToMilliseconds(position);
    return length > 0 ? std::min(device.lastPositionMs, length) : device.lastPositionMs;
}

MCIDEVICEID GstMediaSystem::Impl::NextFreeId()
{
    // Identifiers go round rather than reusing the lowest free one, so a notice that names a
    // closed device is unlikely to name a new one too.
    for (int tries = 0; tries < 0xFFFF; ++tries) {
        lastId = lastId == 0xFFFF ? 1 : static_cast<MCIDEVICEID>(lastId + 1);
        if (!devices.contains(lastId))
            return lastId;
    }
    return 0;
}

} // namespace platform::mci
