#pragma once

#include "platform/media/mci.h"

#include <QString>

#include <memory>

namespace platform::mci {

// The media service over GStreamer: every open device is a playbin of its own, playing audio only
// through an audio sink built from `audioSink`, a gst_parse_bin_from_description text such as
// "autoaudiosink" (the desktop's default output) or "fakesink sync=true".
//
// Offered: open of a file (always waiting), status of length, position (milliseconds) and mode,
// seek to the start, play from the current position to the end with an optional notice, stop and
// close. A play with MCI_FROM, MCI_TO or MCI_WAIT and a seek to another point are refused with
// MCIERR_FLAGS_NOT_COMPATIBLE, as is a status item other than those three.
//
// A device that stops (by a stop, a seek, an end or an error) gives up the file and the audio
// output while it stays open, and only remembers where it stands: a silent output stream would
// still wake the process many times a second. A play on such a device prerolls it again and
// seeks back to that point before it returns, so that play blocks as long as an open does; a play
// right after an open does not. The answers stay as they were, with one difference: such a play
// opens the file again, so it fails when the file has gone since the open.
//
// Threading: construct, call and destroy on the user-interface thread, under a running Qt event
// loop. GStreamer's streaming threads only post to each device's bus; the bus is read on this
// thread when its file descriptor becomes readable (a QSocketNotifier), and completion notices are
// posted from there, so callers see everything on their own thread. Blocking commands (open,
// stop, seek, close) wait on the device's bus with a timeout and handle what arrives meanwhile.
class GstMediaSystem : public MediaSystem {
public:
    explicit GstMediaSystem(QString audioSink = QStringLiteral("autoaudiosink"));
    ~GstMediaSystem() override;
    GstMediaSystem(const GstMediaSystem&) = delete;
    GstMediaSystem& operator=(const GstMediaSystem&) = delete;

    MCIERROR SendCommand(MCIDEVICEID device, std::uint32_t command, std::uint32_t flags,
                         MCI_GENERIC_PARMS* parms) override;
    bool GetErrorString(MCIERROR error, QString& text) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::mci
