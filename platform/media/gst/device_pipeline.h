#pragma once

// One open device: a playbin of its own for one file, and the states it goes through.

#include "platform/media/gst/call_budget.h"
#include "platform/media/gst/call_thread.h"
#include "platform/media/gst/error_mapping.h"
#include "platform/media/gst/handles.h"
#include "platform/media/media_backend.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform::media::gst {

// The playbin plays audio only, through a sink built from a gst_parse_bin_from_description text.
// When that sink is autoaudiosink and it finds no real output, the device names pipewiresink
// instead: autoaudiosink never tries it (its rank is none), and on PipeWire without its PulseAudio
// layer it is the only output there is. A sound server with no sink left may park the stream on a
// null sink of its own ("Dummy Output", which PulseAudio and PipeWire's PulseAudio layer put in),
// and PipeWire alone may take it with nothing to link it to: that is no output either, and the
// open or play fails as it would with no server.
//
// A device that stops (by a stop, a seek, an end or an error) gives up the file and the audio
// output while it stays open, and only remembers where it stands: a silent output stream would
// still wake the process many times a second. A play on such a device prerolls it again and
// seeks back to that point before it returns, so that play blocks as long as an open does; a play
// right after an open does not. The answers stay as they were, with one difference: such a play
// opens the file again, so it fails when the file has gone since the open.
//
// A playing device watches its sound go out: an output that takes no sound for a while (a sound
// server that hangs) gives the device up, and the play ends with a failure notice that carries
// the reason, as it does when the output reports an error (a server killed, a sink gone) and when
// the server is found to have no real sink left for the stream (its last sink gone).
//
// Threading: everything here runs on the user-interface thread, except the state changes, the
// seek and the questions to the sound server, which run on the device's own thread (CallThread)
// while this thread waits for them, never longer than the calls of one turn of the event loop may
// take together (CallBudget). A call that would wait longer gives the device up: it fails with
// kNotResponding, the owner closes the device, and the teardown finishes on the device's thread
// whenever the output lets it; the owner keeps that thread (LingeringThreads) until it ends.
// GStreamer's streaming threads only post to the bus, which is read here: by the blocking calls
// while they wait, and by the owner (through CatchUp) whenever the bus's file descriptor becomes
// readable.
class DevicePipeline {
public:
    // Failures are described in `texts`; blocking calls wait within `budget`; a teardown that
    // outlasts it is handed to `lingering`. All three must outlive the device.
    DevicePipeline(ErrorTexts& texts, CallBudget& budget, LingeringThreads& lingering);
    // Joins the streaming threads, so the sound has ended when the device is gone, unless the
    // output holds the teardown up beyond the budget.
    ~DevicePipeline();
    DevicePipeline(const DevicePipeline&) = delete;
    DevicePipeline& operator=(const DevicePipeline&) = delete;

    // Builds the pipeline for `path` and prerolls it, so that every failure to take the file or
    // to reach a real audio output shows here and not at the first play. GStreamer must be
    // initialised. The sound stream is titled `streamTitle` (empty: the sink's own name).
    ErrorCode Open(const QString& path, const QString& audioSinkDescription, const QString& streamTitle);
    // Makes an opened device known as `id`, the identifier its notices carry; `onBusReadable` is
    // called on this thread whenever the bus has something to read.
    void Attach(DeviceId id, std::function<void()> onBusReadable);

    std::uint32_t LengthMs();
    std::uint32_t PositionMs();
    DeviceMode Mode();
    ErrorCode SeekToStart();
    ErrorCode Play(QObject* noticeTarget);
    ErrorCode Stop();
    // A call outlasted its limit: the device answers nothing more and must be closed.
    bool GivenUp() const { return m_givenUp; }
    // Settles what the bus already holds (a play that has just reached its end counts as
    // successful, not cut short) and aborts the play still owed a notice, before the device goes.
    void PrepareClose();
    // Aborts the play still owed a notice, if any.
    void AbortNotice() { SendNotice(PlayResult::Aborted); }

    // Brings the device up to date with its bus; a failure found there leaves it reset, and an
    // end leaves it released, standing at its end.
    void CatchUp();

private:
    using Clock = std::chrono::steady_clock;

    struct Failure {
        ErrorCode code;
    };

    bool ChangeState(GstState state, Clock::time_point deadline, GstStateChangeReturn& result);
    ErrorCode SetStateSync(GstState state, Clock::time_point deadline);
    ErrorCode WaitSettled(GstStateChangeReturn lastReturn, Clock::time_point deadline);
    ErrorCode CheckRealOutput(Clock::time_point deadline);
    ErrorCode CheckHeardOutput(Clock::time_point deadline);
    ErrorCode UseFallbackOutput(Clock::time_point deadline);
    ErrorCode CheckOutputTakesAnyFormat(ErrorCode fileError, Clock::time_point deadline);
    // Asks `question` of the audio sink on the device's own thread, which the server may hold up;
    // nothing when no answer came by `deadline`.
    std::optional<bool> AskSink(bool (*question)(GstElement*), Clock::time_point deadline);
    void WatchOutput();
    void CheckOutputTakesSound();
    void CheckOutputSink();
    ErrorCode GiveUp();
    // Records the failure; `text` replaces the fixed text of the code (a missing plugin's name).
    ErrorCode Fail(ErrorCode code, std::optional<QString> text = std::nullopt);
    void HandleMessage(GstMessage* message);
    void DrainBus();
    void BeginCall();
    ErrorCode Release(qint64 positionMs, Clock::time_point deadline);
    void Reset(Clock::time_point deadline);
    // Resets the device without waiting for its thread to take the pipeline back to READY.
    void ResetInBackground();
    ErrorCode Reacquire(Clock::time_point deadline);
    void SendNotice(PlayResult result, ErrorCode error = kNoError);
    qint64 QueryLengthMs();
    qint64 QueryPositionMs();

    ErrorTexts& m_texts;
    CallBudget& m_budget;
    LingeringThreads& m_lingering;
    std::unique_ptr<CallThread> m_thread;
    DeviceId m_id = 0;
    QString m_path;
    QByteArray m_uri;
    QString m_streamTitle;
    ElementHandle m_pipeline;
    ElementHandle m_audioSink; // kept to tell the output's errors from the file's
    BusHandle m_bus;
    std::unique_ptr<QSocketNotifier> m_busNotifier;

    DeviceMode m_mode = DeviceMode::Stopped;
    bool m_atEnd = false; // played to its end and not moved since
    // The pipeline stands in READY, holding neither the file nor the audio output, and the
    // position it stands at is m_lastPositionMs. A stopped device is kept so, because an open
    // output stream wakes the process many times a second even while it is silent.
    bool m_released = false;
    std::optional<Failure> m_failure; // the first error since the current call or play began
    QString m_missingElement; // a plugin that the file needs and GStreamer lacks
    bool m_givenUp = false;
    qint64 m_lengthMs = -1;
    // A constant-bitrate MP3 without a Xing or Info frame (the program's recordings) tells
    // GStreamer no length until well into the play; until then the length is reckoned from the
    // stream's bytes and the bit rate its tags state.
    guint m_statedBitrate = 0;
    qint64 m_reckonedLengthMs = -1;
    qint64 m_lastPositionMs = 0;

    // When the output last took sound, as Clock ticks; written by the streaming thread.
    std::shared_ptr<std::atomic<Clock::rep>> m_lastSoundTaken = std::make_shared<std::atomic<Clock::rep>>(0);
    QTimer m_outputWatch;
    // Whether the sound server has no real sink left for the stream, as the device's thread last
    // found; shared with that thread, which may answer after the device has gone.
    struct SinkCheck {
        std::atomic<bool> pending{false};
        std::atomic<bool> toNoSink{false};
    };
    std::shared_ptr<SinkCheck> m_sinkCheck = std::make_shared<SinkCheck>();
    Clock::time_point m_lastSinkCheck;

    // The completion notice owed to the current play, if that play asked for one.
    bool m_noticeArmed = false;
    QPointer<QObject> m_noticeTarget;
};

} // namespace platform::media::gst
