#pragma once

#include "platform/media/media_backend.h"

#include <QString>

#include <memory>

namespace platform::media {

// The media back end over GStreamer: every open device is a playbin of its own (see
// gst/device_pipeline.h), playing audio only through an audio sink built from `audioSink`, a
// gst_parse_bin_from_description text such as "autoaudiosink" (the desktop's default output) or
// "fakesink sync=true".
//
// GStreamer is initialised by the first open, not by the constructor: loading it and its plugin
// registry costs time that the program's start should not pay before the first play press.
//
// Threading: construct, call and destroy on the user-interface thread, under a running Qt event
// loop. GStreamer's streaming threads only post to each device's bus; the bus is read on this
// thread when its file descriptor becomes readable (a QSocketNotifier), and completion notices are
// posted from there, so callers see everything on their own thread. Blocking calls (open, play,
// stop, seek, close) hand their state changes to a thread of the device's own and wait for them
// and for the bus; all the calls of one turn of the event loop wait at most one second together,
// past which the device is given up (kNotResponding) and torn down off this thread. Such a
// teardown is waited for, within a bound, when the back end goes.
class GstMediaBackend : public MediaBackend {
public:
    explicit GstMediaBackend(QString audioSink = QStringLiteral("autoaudiosink"));
    // Aborts every play still owed a notice, silences every device and waits, within a bound, for
    // the teardowns that a hung output still holds up.
    ~GstMediaBackend() override;
    GstMediaBackend(const GstMediaBackend&) = delete;
    GstMediaBackend& operator=(const GstMediaBackend&) = delete;

    ErrorCode Open(const QString& path, const OpenOptions& options, DeviceId& device) override;
    ErrorCode Length(DeviceId device, std::uint32_t& ms) override;
    ErrorCode Position(DeviceId device, std::uint32_t& ms) override;
    ErrorCode Mode(DeviceId device, DeviceMode& mode) override;
    ErrorCode SeekToStart(DeviceId device) override;
    ErrorCode Play(DeviceId device, QObject* noticeTarget) override;
    ErrorCode Stop(DeviceId device) override;
    ErrorCode Close(DeviceId device) override;
    std::optional<QString> ErrorText(ErrorCode error) const override;

private:
    template <typename Call> ErrorCode OnDevice(DeviceId device, Call call);

    struct Devices;
    std::unique_ptr<Devices> m_devices;
};

} // namespace platform::media
