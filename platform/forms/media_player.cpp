#include "platform/forms/media_player.h"

#include "platform/core/dispatch.h"
#include "platform/core/exceptions.h"
#include "platform/forms/class_registry.h"

#include <QWidget>

#include <stdexcept>

namespace platform {

using namespace media;

namespace {
const ComponentClass<TMediaPlayer> kMediaPlayerClass("TMediaPlayer");
} // namespace

// The control's own window: the target of the device's completion notices.
class PlayerWindow : public QWidget {
public:
    explicit PlayerWindow(TMediaPlayer* player) : m_player(player) { }

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == PlayNotice::kType) {
            const auto* notice = static_cast<PlayNotice*>(event);
            Dispatch([this, result = notice->Result(), device = notice->Device(), error = notice->Error()] {
                m_player->PlayNotified(result, device, error);
            });
            return;
        }
        QWidget::customEvent(event);
    }

private:
    TMediaPlayer* m_player;
};

TMediaPlayer::TMediaPlayer(TComponent* owner) : TWinControl(owner), m_backend(DefaultMediaBackend())
{
    SetHandle(std::make_unique<PlayerWindow>(this));
}

TMediaPlayer::~TMediaPlayer()
{
    if (m_deviceId != 0 && m_backend)
        m_backend->Close(m_deviceId);
}

MediaBackend& TMediaPlayer::Backend() const
{
    // The entry point and every test that plays install a back end before any form exists.
    if (!m_backend)
        throw std::logic_error("the media player control has no media back end");
    return *m_backend;
}

QObject* TMediaPlayer::NoticeWindow() const
{
    return Handle();
}

void TMediaPlayer::SetFileName(const QString& fileName)
{
    if (fileName != m_fileName)
        m_fileName = fileName;
}

QString TMediaPlayer::ErrorMessage() const
{
    return Backend().ErrorText(m_error).value_or(QStringLiteral("Unknown error code"));
}

void TMediaPlayer::Open(const OpenOptions& options)
{
    if (m_open)
        Close(); // a failed close is recorded only and does not stop the open

    // No device type is named and the device is not shared: the back end picks the decoder from
    // the file itself.
    DeviceId device = 0;
    m_error = Backend().Open(m_fileName, options, device);
    if (m_error != kNoError)
        throw EMCIDeviceError(ErrorMessage());

    m_open = true;
    m_deviceId = device;
    if (QueryLength())
        QueryMode();
}

bool TMediaPlayer::Record(ErrorCode error)
{
    m_error = error;
    ForgetDeviceGivenUp();
    return error == kNoError;
}

bool TMediaPlayer::QueryLength()
{
    std::uint32_t ms = 0;
    const bool told = Record(Backend().Length(m_deviceId, ms));
    m_length = told ? ms : 0;
    return told;
}

bool TMediaPlayer::QueryMode()
{
    DeviceMode mode = DeviceMode::Stopped;
    return Record(Backend().Mode(m_deviceId, mode));
}

void TMediaPlayer::Play()
{
    if (!m_open)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));

    if (m_autoRewind) {
        // A device standing at its end would play nothing, so it starts over instead. A device
        // that cannot tell where it stands is broken: its failure is the one recorded, and
        // nothing more is asked of it.
        std::uint32_t position = 0;
        std::uint32_t length = 0;
        if (!Record(Backend().Position(m_deviceId, position)) || !Record(Backend().Length(m_deviceId, length)))
            return;
        if (position == length && !Record(Backend().SeekToStart(m_deviceId)))
            return;
    }
    Record(Backend().Play(m_deviceId, NoticeWindow()));
}

void TMediaPlayer::Stop()
{
    if (!m_open)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    Record(Backend().Stop(m_deviceId));
}

void TMediaPlayer::Close()
{
    if (m_deviceId == 0)
        return;
    m_error = Backend().Close(m_deviceId);
    if (m_error == kNoError) {
        m_open = false;
        m_deviceId = 0;
    }
    ForgetDeviceGivenUp();
}

// A device that stopped answering has been closed by the back end itself; holding on to its
// identifier would only carry the failure into the next press.
void TMediaPlayer::ForgetDeviceGivenUp()
{
    if (m_error == kNotResponding) {
        m_open = false;
        m_deviceId = 0;
    }
}

void TMediaPlayer::PlayNotified(PlayResult result, DeviceId device, ErrorCode error)
{
    if (m_autoEnable && m_open)
        QueryMode();
    switch (result) {
    case PlayResult::Successful: m_notifyValue = TMPNotifyValues::nvSuccessful; break;
    case PlayResult::Superseded: m_notifyValue = TMPNotifyValues::nvSuperseded; break;
    case PlayResult::Aborted: m_notifyValue = TMPNotifyValues::nvAborted; break;
    case PlayResult::Failure: m_notifyValue = TMPNotifyValues::nvFailure; break;
    }
    if (OnNotify)
        OnNotify(this);
    if (NoticeObserver)
        NoticeObserver(device, result);
    if (result == PlayResult::Failure && error != kNoError) {
        m_error = error;
        throw EMCIDeviceError(ErrorMessage());
    }
}

} // namespace platform
