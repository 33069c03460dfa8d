// DevicePipeline's hold on the audio output (see device_pipeline.h): whether the output it found
// is a real one, PipeWire's own sink where the automatic choice found none, the watch for an output
// lost while it plays, and giving the output up while stopped and taking it back for a play.

#include "platform/core/sanitizer_build.h"
#include "platform/media/gst/bus_handover.h"
#include "platform/media/gst/device_pipeline.h"
#include "platform/media/gst/output_stream.h"
#include "platform/media/gst/recording_file.h"

#include <atomic>

namespace platform::media::gst {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long an output that has taken a playing device's stream may go without taking sound before
// the device counts it as lost. An output takes sound every few tens of milliseconds while it
// plays, and a little less than its buffer after the last sound of a recording it posts the end.
constexpr auto kOutputSilenceLimit = 2s * kTimeLimitStretch;
// How often a playing device asks the sound server whether its stream still goes to a real sink:
// one that loses its last sink may move the stream to its stand-in, or leave it unlinked, and post
// nothing.
constexpr auto kOutputSinkCheckInterval = 1s;
// The sink that autoaudiosink never picks; named outright when it finds no real output.
constexpr const char* kFallbackSink = "pipewiresink";

using SoundStamp = std::shared_ptr<std::atomic<Clock::rep>>;

GstPadProbeReturn NoteSoundTaken(GstPad*, GstPadProbeInfo*, gpointer stamp)
{
    TakenOver(stamp);
    (*static_cast<SoundStamp*>(stamp))->store(Clock::now().time_since_epoch().count());
    // Handed back for the probe's removal, which may run on another thread.
    HandedOver(stamp);
    return GST_PAD_PROBE_OK;
}

void ForgetSoundStamp(gpointer stamp)
{
    TakenOver(stamp);
    delete static_cast<SoundStamp*>(stamp);
}

} // namespace

ErrorCode DevicePipeline::CheckRealOutput(Clock::time_point deadline)
{
    if (FellBackToFakeSink(m_audioSink.get()))
        return Fail(kNoAudioOutput);
    return CheckHeardOutput(deadline);
}

// A sound server with no sink left may still take the stream, on a null sink of its own or on
// none.
ErrorCode DevicePipeline::CheckHeardOutput(Clock::time_point deadline)
{
    const std::optional<bool> noSink = AskSink(PlaysToNoSink, deadline);
    if (!noSink)
        return GiveUp();
    return *noSink ? Fail(kNoAudioOutput) : kNoError;
}

// A file that seemed undecodable may only have met an output that takes nothing.
ErrorCode DevicePipeline::CheckOutputTakesAnyFormat(ErrorCode fileError, Clock::time_point deadline)
{
    if (Clock::now() >= deadline)
        return fileError;
    const std::optional<bool> none = AskSink(AcceptsNoFormat, deadline);
    if (!none)
        return GiveUp();
    return *none ? Fail(kNoAudioOutput) : fileError;
}

std::optional<bool> DevicePipeline::AskSink(bool (*question)(GstElement*), Clock::time_point deadline)
{
    auto answer = std::make_shared<std::atomic<bool>>(false);
    auto* sink = static_cast<GstElement*>(gst_object_ref(m_audioSink.get()));
    if (!m_thread->Run(
            [question, sink, answer] {
                answer->store(question(sink));
                gst_object_unref(sink);
            },
            deadline))
        return std::nullopt;
    return answer->load();
}

// Takes the prerolled pipeline back to NULL (nothing real holds it up: the sink is a fake one),
// puts the fallback sink in the fake one's place and prerolls again.
ErrorCode DevicePipeline::UseFallbackOutput(Clock::time_point deadline)
{
    GstStateChangeReturn ret = GST_STATE_CHANGE_FAILURE;
    if (!ChangeState(GST_STATE_NULL, deadline, ret))
        return GiveUp();
    DrainBus();
    ElementHandle fallback = RefSink(gst_element_factory_make(kFallbackSink, nullptr));
    if (!fallback)
        return Fail(kNoAudioOutput);
    NameTheSinkStream(fallback.get(), m_streamTitle);
    SettleBeforeFirstRender(fallback.get());
    m_audioSink = std::move(fallback);
    g_object_set(m_pipeline.get(), "audio-sink", m_audioSink.get(), nullptr);
    return SetStateSync(GST_STATE_PAUSED, deadline);
}

// Every buffer that reaches the audio sink stamps the time; a playing device whose sink has taken
// nothing for a while has lost its output.
void DevicePipeline::WatchOutput()
{
    GstPad* pad = gst_element_get_static_pad(m_audioSink.get(), "sink");
    if (!pad)
        return;
    auto* stamp = new SoundStamp(m_lastSoundTaken);
    HandedOver(stamp);
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), NoteSoundTaken,
                      stamp, ForgetSoundStamp);
    gst_object_unref(pad);
}

void DevicePipeline::CheckOutputTakesSound()
{
    if (m_givenUp || m_mode != DeviceMode::Playing) {
        m_outputWatch.stop();
        return;
    }
    // An end or an error already on the bus explains the silence.
    CatchUp();
    if (m_givenUp || m_mode != DeviceMode::Playing)
        return;
    const Clock::time_point last{Clock::duration(m_lastSoundTaken->load())};
    if (Clock::now() - last > kOutputSilenceLimit) {
        m_outputWatch.stop();
        GiveUp();
        return;
    }
    CheckOutputSink();
}

// The answer comes from the device's thread and is read at a later turn of the watch, so the
// user-interface thread never waits for the server here; a server that hangs meanwhile is caught
// by the silence.
void DevicePipeline::CheckOutputSink()
{
    if (m_sinkCheck->toNoSink.exchange(false)) {
        m_outputWatch.stop();
        Fail(kNoAudioOutput);
        m_mode = DeviceMode::Stopped;
        SendNotice(PlayResult::Failure, kNoAudioOutput);
        ResetInBackground();
        return;
    }
    const auto now = Clock::now();
    if (m_sinkCheck->pending.load() || now - m_lastSinkCheck < kOutputSinkCheckInterval)
        return;
    m_lastSinkCheck = now;
    m_sinkCheck->pending.store(true);
    auto* sink = static_cast<GstElement*>(gst_object_ref(m_audioSink.get()));
    m_thread->Post([sink, check = m_sinkCheck] {
        check->toNoSink.store(PlaysToNoSink(sink));
        check->pending.store(false);
        gst_object_unref(sink);
    });
}

// READY silences the device and makes its sink give up the output stream; the change is
// synchronous for every element playbin holds. What the dying stream posts on the way is stale.
ErrorCode DevicePipeline::Release(qint64 positionMs, Clock::time_point deadline)
{
    m_mode = DeviceMode::Stopped;
    m_lastPositionMs = positionMs;
    if (m_released)
        return kNoError;
    GstStateChangeReturn ret = GST_STATE_CHANGE_FAILURE;
    if (!ChangeState(GST_STATE_READY, deadline, ret))
        return GiveUp();
    DrainBus();
    m_released = true;
    return kNoError;
}

// After an error the streaming threads have stopped, and a pipeline in PAUSED or PLAYING would
// wait for data that never comes. Released, it plays again from the start.
void DevicePipeline::Reset(Clock::time_point deadline)
{
    m_atEnd = false;
    Release(0, deadline);
}

// A sink whose sound server has gone may hold the teardown up. Waiting for it here would hold the
// window, and a device given up meanwhile would be told as not responding instead of as the lost
// output it is; the next call that needs the device's thread waits for it instead.
void DevicePipeline::ResetInBackground()
{
    m_mode = DeviceMode::Stopped;
    m_atEnd = false;
    m_lastPositionMs = 0;
    if (m_released)
        return;
    auto* pipeline = static_cast<GstElement*>(gst_object_ref(m_pipeline.get()));
    m_thread->Post([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_READY);
        gst_object_unref(pipeline);
    });
    m_released = true;
}

// Prerolls a released device again and seeks it to where it stood, blocking, so that a play goes
// on from there.
ErrorCode DevicePipeline::Reacquire(Clock::time_point deadline)
{
    // The file may have been replaced since the open; a pipe in its place would hold the
    // device's thread for good.
    if (const ErrorCode fileError = CheckRecordingFile(m_path))
        return Fail(fileError);
    // From here on the pipeline has left READY, so a failure must take it back there.
    m_released = false;
    // playbin forgets its file when a preroll from READY has failed; naming it again is harmless
    // otherwise.
    g_object_set(m_pipeline.get(), "uri", m_uri.constData(), nullptr);
    if (const ErrorCode error = SetStateSync(GST_STATE_PAUSED, deadline))
        return error;
    if (const ErrorCode error = CheckRealOutput(deadline))
        return error;
    if (m_lastPositionMs <= 0)
        return kNoError;
    auto sought = std::make_shared<std::atomic<bool>>(false);
    auto* pipeline = static_cast<GstElement*>(gst_object_ref(m_pipeline.get()));
    const qint64 target = m_lastPositionMs * GST_MSECOND;
    const bool answered = m_thread->Run(
        [pipeline, target, sought] {
            const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
            sought->store(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, flags, target));
            gst_object_unref(pipeline);
        },
        deadline);
    if (!answered)
        return GiveUp();
    if (!sought->load())
        return Fail(kInternal);
    return WaitSettled(GST_STATE_CHANGE_ASYNC, deadline);
}

} // namespace platform::media::gst
