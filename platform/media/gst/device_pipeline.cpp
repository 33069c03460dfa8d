#include "platform/media/gst/device_pipeline.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>

namespace platform::media::gst {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Opening a local file prerolls it in well under a second; the limit only stops a sink or
// decoder that never answers from freezing the user-interface thread for good.
constexpr auto kSettleTimeout = 10s;
// An error in a streaming thread does not end a wait for a state by itself, so a blocking call
// looks at the bus at least this often while it waits.
constexpr auto kErrorCheckInterval = 20ms;
// How long a refused state change may take to post the error that says why.
constexpr auto kRefusalReasonWait = 1s;

void PostNotice(QObject* target, PlayResult result, DeviceId device)
{
    if (target)
        QCoreApplication::postEvent(target, new PlayNotice(result, device));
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

DevicePipeline::DevicePipeline(ErrorTexts& texts) : m_texts(texts) {}

DevicePipeline::~DevicePipeline()
{
    m_busNotifier.reset();
    // Elements must be back in NULL before their last reference goes; this also joins the
    // streaming threads.
    if (m_pipeline)
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
}

ErrorCode DevicePipeline::Open(const QString& path, const QString& audioSinkDescription)
{
    if (path.isEmpty())
        return Fail(kFileNotFound, *FixedErrorText(kFileNotFound));

    GError* rawError = nullptr;
    const QByteArray fileName = QFile::encodeName(path);
    const StringHandle uri(gst_filename_to_uri(fileName.constData(), &rawError));
    const ErrorHandle uriError(rawError);
    if (!uri)
        return Fail(kFileNotFound, QString::fromUtf8(uriError->message));

    m_pipeline = RefSink(gst_element_factory_make("playbin", nullptr));
    if (!m_pipeline)
        return Fail(kNoDecoder, QStringLiteral("GStreamer has no playbin element."));

    rawError = nullptr;
    const QByteArray sinkDescription = audioSinkDescription.toUtf8();
    m_audioSink = RefSink(GST_ELEMENT(gst_parse_bin_from_description(sinkDescription.constData(), TRUE, &rawError)));
    const ErrorHandle sinkError(rawError);
    if (sinkError || !m_audioSink)
        return Fail(kNoAudioOutput, sinkError ? QString::fromUtf8(sinkError->message) : *FixedErrorText(kNoAudioOutput));

    m_uri = uri.get();
    g_object_set(m_pipeline.get(), "uri", uri.get(), "audio-sink", m_audioSink.get(), nullptr);
    gst_util_set_object_arg(G_OBJECT(m_pipeline.get()), "flags", "audio");
    m_bus.reset(gst_element_get_bus(m_pipeline.get()));

    // Prerolling in PAUSED makes the demuxer, decoder and sink all take the file.
    return SetStateSync(GST_STATE_PAUSED, Clock::now() + kSettleTimeout);
}

void DevicePipeline::Attach(DeviceId id, std::function<void()> onBusReadable)
{
    m_id = id;
    QueryLengthMs();

    GPollFD pollFd{};
    gst_bus_get_pollfd(m_bus.get(), &pollFd);
    m_busNotifier = std::make_unique<QSocketNotifier>(pollFd.fd, QSocketNotifier::Read);
    QObject::connect(m_busNotifier.get(), &QSocketNotifier::activated, m_busNotifier.get(),
                     [onBusReadable = std::move(onBusReadable)] { onBusReadable(); });
}

// The answers below count an end or error that the bus holds but this thread has not yet seen.
std::uint32_t DevicePipeline::LengthMs()
{
    CatchUp();
    return static_cast<std::uint32_t>(QueryLengthMs());
}

std::uint32_t DevicePipeline::PositionMs()
{
    CatchUp();
    return static_cast<std::uint32_t>(QueryPositionMs());
}

DeviceMode DevicePipeline::Mode()
{
    CatchUp();
    return m_mode;
}

ErrorCode DevicePipeline::SeekToStart()
{
    BeginCall();
    SendNotice(PlayResult::Aborted);
    // A released pipeline starts from the beginning when it is prerolled again, so the seek
    // itself happens at the next play.
    m_atEnd = false;
    Release(0);
    return kNoError;
}

ErrorCode DevicePipeline::Play(QObject* noticeTarget)
{
    BeginCall();
    const bool wantsNotice = noticeTarget != nullptr;
    SendNotice(wantsNotice ? PlayResult::Superseded : PlayResult::Aborted);

    if (m_atEnd) {
        // Nothing is left to play, so this play has ended as it began.
        PostNotice(noticeTarget, PlayResult::Successful, m_id);
        return kNoError;
    }
    if (m_mode != DeviceMode::Playing) {
        if (m_released) {
            if (const ErrorCode error = Reacquire()) {
                Reset();
                return error;
            }
        }
        const GstStateChangeReturn ret = gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING);
        if (ret == GST_STATE_CHANGE_FAILURE) {
            const ErrorCode error = WaitSettled(ret, Clock::now() + kRefusalReasonWait);
            Reset();
            return error;
        }
        m_mode = DeviceMode::Playing;
    }
    if (wantsNotice) {
        m_noticeArmed = true;
        m_noticeTarget = noticeTarget;
    }
    return kNoError;
}

void DevicePipeline::Stop()
{
    BeginCall();
    SendNotice(PlayResult::Aborted);
    m_mode = DeviceMode::Stopped;
    if (!m_released)
        Release(QueryPositionMs());
}

void DevicePipeline::PrepareClose()
{
    CatchUp();
    SendNotice(PlayResult::Aborted);
}

ErrorCode DevicePipeline::SetStateSync(GstState state, Clock::time_point deadline)
{
    return WaitSettled(gst_element_set_state(m_pipeline.get(), state), deadline);
}

// Waits until the pipeline has no state change in progress. The state itself is asked for in
// short slices so that an error posted meanwhile ends the wait instead of the timeout.
ErrorCode DevicePipeline::WaitSettled(GstStateChangeReturn lastReturn, Clock::time_point deadline)
{
    for (;;) {
        DrainBus();
        if (m_failure)
            return m_failure->code;
        if (lastReturn == GST_STATE_CHANGE_SUCCESS || lastReturn == GST_STATE_CHANGE_NO_PREROLL)
            return kNoError;
        if (lastReturn == GST_STATE_CHANGE_FAILURE) {
            // The element that refused normally posts why just before; give a late one a moment.
            const auto wait = std::clamp<Clock::duration>(deadline - Clock::now(), 0s, kRefusalReasonWait);
            const MessageHandle reason(gst_bus_timed_pop_filtered(m_bus.get(), ToGstTime(wait), GST_MESSAGE_ERROR));
            if (reason)
                HandleMessage(reason.get());
            if (m_failure)
                return m_failure->code;
            return Fail(kInternal, QStringLiteral("The media device refused to change its state."));
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return Fail(kInternal, QStringLiteral("The media device did not answer in time."));
        const auto slice = std::min<Clock::duration>(kErrorCheckInterval, deadline - now);
        lastReturn = gst_element_get_state(m_pipeline.get(), nullptr, nullptr, ToGstTime(slice));
    }
}

ErrorCode DevicePipeline::Fail(ErrorCode code, QString text)
{
    m_texts.Record(code, text);
    m_failure = Failure{code, std::move(text)};
    return code;
}

void DevicePipeline::HandleMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // An end that a stop or seek overtook is stale: the play it belonged to was cut short.
        if (m_mode == DeviceMode::Playing) {
            m_mode = DeviceMode::Stopped;
            m_atEnd = true;
            SendNotice(PlayResult::Successful);
        }
        break;
    case GST_MESSAGE_ERROR: {
        // The first error names the cause; the ones after it are its consequences.
        if (m_failure)
            break;
        GError* rawError = nullptr;
        gchar* rawDebug = nullptr;
        gst_message_parse_error(message, &rawError, &rawDebug);
        const ErrorHandle error(rawError);
        const StringHandle debug(rawDebug);
        Fail(CodeForError(*error, GST_MESSAGE_SRC(message), m_audioSink.get()), QString::fromUtf8(error->message));
        if (m_mode == DeviceMode::Playing) {
            m_mode = DeviceMode::Stopped;
            SendNotice(PlayResult::Failure);
        }
        break;
    }
    default:
        break;
    }
}

void DevicePipeline::DrainBus()
{
    while (const MessageHandle message{gst_bus_pop(m_bus.get())})
        HandleMessage(message.get());
}

void DevicePipeline::CatchUp()
{
    DrainBus();
    if (m_released)
        return;
    if (m_failure)
        Reset();
    else if (m_atEnd)
        Release(QueryLengthMs());
}

void DevicePipeline::BeginCall()
{
    CatchUp();
    m_failure.reset();
}

// READY silences the device and makes its sink give up the output stream; the change is
// synchronous for every element playbin holds. What the dying stream posts on the way is stale.
void DevicePipeline::Release(qint64 positionMs)
{
    m_mode = DeviceMode::Stopped;
    m_lastPositionMs = positionMs;
    if (m_released)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_READY);
    DrainBus();
    m_released = true;
}

// After an error the streaming threads have stopped, and a pipeline in PAUSED or PLAYING would
// wait for data that never comes. Released, it plays again from the start.
void DevicePipeline::Reset()
{
    m_atEnd = false;
    Release(0);
}

// Prerolls a released device again and seeks it to where it stood, blocking, so that a play goes
// on from there.
ErrorCode DevicePipeline::Reacquire()
{
    // From here on the pipeline has left READY, so a failure must take it back there.
    m_released = false;
    // playbin forgets its file when a preroll from READY has failed; naming it again is harmless
    // otherwise.
    g_object_set(m_pipeline.get(), "uri", m_uri.constData(), nullptr);
    const auto deadline = Clock::now() + kSettleTimeout;
    if (const ErrorCode error = SetStateSync(GST_STATE_PAUSED, deadline))
        return error;
    if (m_lastPositionMs <= 0)
        return kNoError;
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(m_pipeline.get(), GST_FORMAT_TIME, flags, m_lastPositionMs * GST_MSECOND))
        return Fail(kInternal, QStringLiteral("The media device could not seek."));
    return WaitSettled(GST_STATE_CHANGE_ASYNC, deadline);
}

void DevicePipeline::SendNotice(PlayResult result)
{
    if (!m_noticeArmed)
        return;
    m_noticeArmed = false;
    PostNotice(m_noticeTarget, result, m_id);
    m_noticeTarget.clear();
}

qint64 DevicePipeline::QueryLengthMs()
{
    if (m_lengthMs < 0) {
        gint64 duration = 0;
        if (gst_element_query_duration(m_pipeline.get(), GST_FORMAT_TIME, &duration) && duration >= 0)
            m_lengthMs = NanosecondsToMilliseconds(duration);
    }
    return std::max<qint64>(m_lengthMs, 0);
}

qint64 DevicePipeline::QueryPositionMs()
{
    const qint64 length = QueryLengthMs();
    // The last buffer's timestamp falls a little short of the estimated length; a device that
    // played to its end stands exactly at it, so that position equals length there.
    if (m_atEnd)
        return length;
    if (m_released)
        return length > 0 ? std::min(m_lastPositionMs, length) : m_lastPositionMs;
    gint64 position = 0;
    if (gst_element_query_position(m_pipeline.get(), GST_FORMAT_TIME, &position) && position >= 0)
        m_lastPositionMs = NanosecondsToMilliseconds(position);
    return length > 0 ? std::min(m_lastPositionMs, length) : m_lastPositionMs;
}

} // namespace platform::media::gst
