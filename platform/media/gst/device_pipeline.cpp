#include "platform/media/gst/device_pipeline.h"

#include "platform/core/sanitizer_build.h"
#include "platform/media/gst/bus_handover.h"
#include "platform/media/gst/output_stream.h"
#include "platform/media/gst/recording_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>

namespace platform::media::gst {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a playing device looks whether its output still takes sound (device_output.cpp).
constexpr auto kOutputWatchInterval = 250ms;
// An error in a streaming thread does not end a wait for a state by itself, so a blocking call
// looks at the bus at least this often while it waits.
constexpr auto kErrorCheckInterval = 20ms;
// How long a refused state change may take to post the error that says why.
constexpr auto kRefusalReasonWait = 1s * kTimeLimitStretch;

void PostNotice(QObject* target, PlayResult result, DeviceId device, ErrorCode error = kNoError)
{
    if (target)
        QCoreApplication::postEvent(target, new PlayNotice(result, device, error));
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

DevicePipeline::DevicePipeline(ErrorTexts& texts, CallBudget& budget, LingeringThreads& lingering)
    : m_texts(texts), m_budget(budget), m_lingering(lingering), m_thread(std::make_unique<CallThread>())
{
    m_outputWatch.setInterval(kOutputWatchInterval);
    QObject::connect(&m_outputWatch, &QTimer::timeout, [this] { CheckOutputTakesSound(); });
}

DevicePipeline::~DevicePipeline()
{
    m_busNotifier.reset();
    // Elements must be back in NULL before their last reference goes; this also joins the
    // streaming threads. The thread takes the pipeline's reference along, so a teardown that the
    // output holds up finishes there, after the caller has gone on.
    GstElement* pipeline = m_pipeline.release();
    const bool ended = m_thread->Finish(
        [pipeline] {
            if (pipeline) {
                gst_element_set_state(pipeline, GST_STATE_NULL);
                gst_object_unref(pipeline);
            }
        },
        m_budget.Deadline());
    if (!ended)
        m_lingering.Adopt(std::move(m_thread));
}

ErrorCode DevicePipeline::Open(const QString& path, const QString& audioSinkDescription, const QString& streamTitle)
{
    const auto deadline = m_budget.Deadline();
    m_path = path;
    if (const ErrorCode fileError = CheckRecordingFile(path))
        return Fail(fileError);

    GError* rawError = nullptr;
    const QByteArray fileName = QFile::encodeName(path);
    const StringHandle uri(gst_filename_to_uri(fileName.constData(), &rawError));
    const ErrorHandle uriError(rawError);
    if (!uri)
        return Fail(kFileNotFound);

    m_pipeline = RefSink(gst_element_factory_make("playbin", nullptr));
    if (!m_pipeline)
        return Fail(kNoDecoder, MissingPluginText(QStringLiteral("playbin")));

    rawError = nullptr;
    const QByteArray sinkDescription = audioSinkDescription.toUtf8();
    GstParseContext* parseContext = gst_parse_context_new();
    m_audioSink = RefSink(GST_ELEMENT(gst_parse_bin_from_description_full(
        sinkDescription.constData(), TRUE, parseContext, GST_PARSE_FLAG_NONE, &rawError)));
    const ErrorHandle sinkError(rawError);
    gchar** missing = gst_parse_context_get_missing_elements(parseContext);
    const QString missingElement = missing && missing[0] ? QString::fromUtf8(missing[0]) : QString();
    g_strfreev(missing);
    gst_parse_context_free(parseContext);
    if (!missingElement.isEmpty())
        return Fail(kNoDecoder, MissingPluginText(missingElement));
    if (sinkError || !m_audioSink)
        return Fail(kNoAudioOutput);

    SettleBeforeFirstRender(m_audioSink.get());
    m_uri = uri.get();
    g_object_set(m_pipeline.get(), "uri", uri.get(), "audio-sink", m_audioSink.get(), nullptr);
    gst_util_set_object_arg(G_OBJECT(m_pipeline.get()), "flags", "audio");
    m_streamTitle = streamTitle;
    NameTheStream(m_pipeline.get(), m_streamTitle);
    m_bus.reset(gst_element_get_bus(m_pipeline.get()));
    MarkHandOvers(m_bus.get());

    // Prerolling in PAUSED makes the demuxer, decoder and sink all take the file, and the sink
    // opens its output stream: a device that opens is one that can be heard.
    if (const ErrorCode error = SetStateSync(GST_STATE_PAUSED, deadline)) {
        if (error == kFileDamaged || error == kNoDecoder)
            return CheckOutputTakesAnyFormat(error, deadline);
        return error;
    }
    if (FellBackToFakeSink(m_audioSink.get())) {
        if (const ErrorCode error = UseFallbackOutput(deadline))
            return error;
    }
    if (const ErrorCode error = CheckHeardOutput(deadline))
        return error;
    WatchOutput();
    return kNoError;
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
    return Release(0, m_budget.Deadline());
}

ErrorCode DevicePipeline::Play(QObject* noticeTarget)
{
    BeginCall();
    const auto deadline = m_budget.Deadline();
    const bool wantsNotice = noticeTarget != nullptr;
    SendNotice(wantsNotice ? PlayResult::Superseded : PlayResult::Aborted);

    if (m_atEnd) {
        // Nothing is left to play, so this play has ended as it began.
        PostNotice(noticeTarget, PlayResult::Successful, m_id);
        return kNoError;
    }
    if (m_mode != DeviceMode::Playing) {
        if (m_released) {
            if (const ErrorCode error = Reacquire(deadline)) {
                if (!m_givenUp)
                    Reset(deadline);
                return error;
            }
        }
        GstStateChangeReturn ret = GST_STATE_CHANGE_FAILURE;
        if (!ChangeState(GST_STATE_PLAYING, deadline, ret))
            return GiveUp();
        if (ret == GST_STATE_CHANGE_FAILURE) {
            const ErrorCode error = WaitSettled(ret, std::min(deadline, Clock::now() + kRefusalReasonWait));
            if (!m_givenUp)
                Reset(deadline);
            return error;
        }
        m_mode = DeviceMode::Playing;
        m_lastSoundTaken->store(Clock::now().time_since_epoch().count());
        m_lastSinkCheck = Clock::now();
        m_sinkCheck->toNoSink.store(false);
        m_outputWatch.start();
    }
    if (wantsNotice) {
        m_noticeArmed = true;
        m_noticeTarget = noticeTarget;
    }
    return kNoError;
}

ErrorCode DevicePipeline::Stop()
{
    BeginCall();
    SendNotice(PlayResult::Aborted);
    m_mode = DeviceMode::Stopped;
    if (m_released)
        return kNoError;
    return Release(QueryPositionMs(), m_budget.Deadline());
}

void DevicePipeline::PrepareClose()
{
    CatchUp();
    SendNotice(PlayResult::Aborted);
}

// Asks for the state on the device's own thread and waits for the answer until `deadline`.
// Returns false when none came: the device is then given up.
bool DevicePipeline::ChangeState(GstState state, Clock::time_point deadline, GstStateChangeReturn& result)
{
    // A press that has used up its time starts nothing more that could keep it waiting.
    if (m_givenUp || Clock::now() >= deadline)
        return false;
    auto answer = std::make_shared<std::atomic<GstStateChangeReturn>>(GST_STATE_CHANGE_FAILURE);
    auto* pipeline = static_cast<GstElement*>(gst_object_ref(m_pipeline.get()));
    const bool answered = m_thread->Run(
        [pipeline, state, answer] {
            answer->store(gst_element_set_state(pipeline, state));
            gst_object_unref(pipeline);
        },
        deadline);
    if (!answered)
        return false;
    result = answer->load();
    return true;
}

ErrorCode DevicePipeline::SetStateSync(GstState state, Clock::time_point deadline)
{
    GstStateChangeReturn ret = GST_STATE_CHANGE_FAILURE;
    if (!ChangeState(state, deadline, ret))
        return GiveUp();
    return WaitSettled(ret, deadline);
}

// The device's thread is stuck in the output or the preroll never ended: nothing more is asked
// of this device, and its owner closes it.
ErrorCode DevicePipeline::GiveUp()
{
    m_givenUp = true;
    m_mode = DeviceMode::Stopped;
    SendNotice(PlayResult::Failure, kNotResponding);
    m_texts.Record(kNotResponding, *FixedErrorText(kNotResponding));
    m_failure = Failure{kNotResponding};
    return kNotResponding;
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
            // Every message on the way is handled, not only errors: a missing-plugin notice
            // names what the error after it means.
            const auto reasonDeadline = std::min(deadline, Clock::now() + kRefusalReasonWait);
            while (!m_failure) {
                const auto wait = std::max<Clock::duration>(reasonDeadline - Clock::now(), 0s);
                const MessageHandle message(Received(gst_bus_timed_pop(m_bus.get(), ToGstTime(wait))));
                if (!message)
                    break;
                HandleMessage(message.get());
            }
            DrainBus();
            if (m_failure)
                return m_failure->code;
            return Fail(kInternal);
        }
        const auto now = Clock::now();
        if (now >= deadline)
            return GiveUp();
        const auto slice = std::min<Clock::duration>(kErrorCheckInterval, deadline - now);
        lastReturn = gst_element_get_state(m_pipeline.get(), nullptr, nullptr, ToGstTime(slice));
    }
}

ErrorCode DevicePipeline::Fail(ErrorCode code, std::optional<QString> text)
{
    // A missing recording is told by its name, which is all the user can go and look for.
    if (!text && code == kFileNotFound)
        text = MissingFileText(m_path);
    if (text)
        m_texts.Record(code, *text);
    m_failure = Failure{code};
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
    case GST_MESSAGE_TAG: {
        GstTagList* rawTags = nullptr;
        gst_message_parse_tag(message, &rawTags);
        guint bitrate = 0;
        if (gst_tag_list_get_uint(rawTags, GST_TAG_NOMINAL_BITRATE, &bitrate)
            || gst_tag_list_get_uint(rawTags, GST_TAG_BITRATE, &bitrate))
            m_statedBitrate = bitrate;
        gst_tag_list_unref(rawTags);
        break;
    }
    case GST_MESSAGE_ELEMENT:
        // Normally comes before the error that the missing plugin causes; one that comes after it
        // still says what that error meant.
        if (const GstStructure* structure = gst_message_get_structure(message);
            structure && gst_structure_has_name(structure, "missing-plugin")) {
            if (std::optional<QString> element = MissingMp3Element(*structure)) {
                m_missingElement = std::move(*element);
                if (m_failure && m_failure->code == kFileDamaged)
                    Fail(kNoDecoder, MissingPluginText(m_missingElement));
            }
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
        const ErrorCode code = CodeForError(*error, GST_MESSAGE_SRC(message), m_audioSink.get());
        if (code == kFileDamaged && !m_missingElement.isEmpty())
            Fail(kNoDecoder, MissingPluginText(m_missingElement));
        else
            Fail(code);
        if (m_mode == DeviceMode::Playing) {
            m_mode = DeviceMode::Stopped;
            SendNotice(PlayResult::Failure, m_failure->code);
        }
        break;
    }
    default: break;
    }
}

void DevicePipeline::DrainBus()
{
    while (const MessageHandle message{Received(gst_bus_pop(m_bus.get()))})
        HandleMessage(message.get());
}

void DevicePipeline::CatchUp()
{
    if (m_givenUp)
        return;
    DrainBus();
    if (m_released)
        return;
    if (m_failure)
        Reset(m_budget.Deadline());
    else if (m_atEnd)
        Release(QueryLengthMs(), m_budget.Deadline());
}

void DevicePipeline::BeginCall()
{
    CatchUp();
    if (!m_givenUp)
        m_failure.reset();
    m_missingElement.clear();
}

void DevicePipeline::SendNotice(PlayResult result, ErrorCode error)
{
    if (!m_noticeArmed)
        return;
    m_noticeArmed = false;
    PostNotice(m_noticeTarget, result, m_id, error);
    m_noticeTarget.clear();
}

qint64 DevicePipeline::QueryLengthMs()
{
    if (m_lengthMs < 0) {
        gint64 duration = 0;
        gint64 bytes = 0;
        if (gst_element_query_duration(m_pipeline.get(), GST_FORMAT_TIME, &duration) && duration >= 0)
            m_lengthMs = NanosecondsToMilliseconds(duration);
        else if (m_reckonedLengthMs < 0 && m_statedBitrate > 0
                 && gst_element_query_duration(m_pipeline.get(), GST_FORMAT_BYTES, &bytes) && bytes > 0)
            m_reckonedLengthMs = bytes * 8 * 1000 / m_statedBitrate;
    }
    if (m_lengthMs >= 0)
        return m_lengthMs;
    return std::max<qint64>(m_reckonedLengthMs, 0);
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
