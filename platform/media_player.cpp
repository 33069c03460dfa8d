/*
 * Turns calls on the control into media commands and records each result in one error field. Open
 * stores the device identifier that later commands carry, and Play and Stop throw until it has
 * succeeded. A play's end comes back as an event to the hidden PlayerWindow, which hands the
 * result to MMNotify, and that updates the recorded state before calling OnNotify. Status queries
 * share the same error field, so Error() tells of the latest command of either kind.
 */
#include "platform/media_player.h"

#include "platform/application.h"
#include "platform/exceptions.h"

#include <QWidget>

namespace platform {

using namespace mci;

// The control's own window: the target of the device's completion notices.
class PlayerWindow : public QWidget {
public:
    explicit PlayerWindow(TMediaPlayer* player) : m_player(player) {}

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == MciNotifyEvent::MM_MCINOTIFY) {
            const auto* notice = static_cast<MciNotifyEvent*>(event);
            // The lambda captures this number by value and so holds no reference to the event,
            // which Qt deletes after delivery.
            const std::uint32_t result = notice->wParam;
            Dispatch([this, result] { m_player->MMNotify(result); });
            return;
        }
        QWidget::customEvent(event);
    }

private:
    TMediaPlayer* m_player;
};

TMediaPlayer::TMediaPlayer(TComponent* owner) : TWinControl(owner)
{
    SetHandle(new PlayerWindow(this));
}

TMediaPlayer::~TMediaPlayer()
{
    // Sent directly, because the result has no one left to read it; an identifier of 0 means
    // nothing is open.
    if (m_deviceId != 0) {
        MCI_GENERIC_PARMS parms;
        parms.dwCallback = CallbackWindow();
        System().SendCommand(m_deviceId, MCI_CLOSE, MCI_WAIT, &parms);
    }
}

MediaSystem& TMediaPlayer::System() const
{
    // Resolved at each call, so a control with no system of its own follows a later change of the
    // default.
    return m_system ? *m_system : DefaultMediaSystem();
}

QObject* TMediaPlayer::CallbackWindow() const
{
    return Handle();
}

void TMediaPlayer::SetFileName(const QString& fileName)
{
    // A new name takes effect at the next Open; a device already open keeps playing the old file.
    if (fileName != m_fileName)
        m_fileName = fileName;
}

QString TMediaPlayer::ErrorMessage() const
{
    QString text;
    if (!System().GetErrorString(m_error, text))
        text = QStringLiteral("Unknown error code");
    return text;
}

void TMediaPlayer::Open()
{
    if (m_open)
        Close(); // a failed close is recorded only and does not stop the open

    MCI_OPEN_PARMS parms;
    parms.dwCallback = CallbackWindow();
    parms.lpstrElementName = m_fileName;
    // Gives 0x0202, or 0x0302 when shareable.
    std::uint32_t flags = MCI_WAIT | MCI_OPEN_ELEMENT;
    if (m_shareable)
        flags |= MCI_OPEN_SHAREABLE;
    m_error = System().SendCommand(0, MCI_OPEN, flags, &parms);
    if (m_error != 0)
        throw EMCIDeviceError(ErrorMessage());

    // Set only after the error check, so a first open that fails leaves the control closed with
    // identifier 0.
    m_open = true;
    m_deviceId = parms.wDeviceID;
    // The control's own display: asked for and recorded, never raised.
    m_length = StatusItem(MCI_STATUS_LENGTH);
    m_mode = StatusItem(MCI_STATUS_MODE);
}

std::uintptr_t TMediaPlayer::StatusItem(std::uint32_t item)
{
    MCI_STATUS_PARMS parms;
    parms.dwCallback = CallbackWindow();
    parms.dwItem = item;
    // Replaces m_error even on success, so a caller that needs an earlier command's error must
    // read it first.
    m_error = System().SendCommand(m_deviceId, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &parms);
    return parms.dwReturn;
}

void TMediaPlayer::Play()
{
    if (!m_open)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));

    if (m_autoRewind) {
        const std::uintptr_t position = StatusItem(MCI_STATUS_POSITION);
        const std::uintptr_t length = StatusItem(MCI_STATUS_LENGTH);
        // Only a device standing exactly at its end is rewound: at 5000 of 5000 ms it seeks first,
        // at 3000 of 5000 ms it plays on from there.
        if (position == length) {
            MCI_SEEK_PARMS seek;
            seek.dwCallback = CallbackWindow();
            m_error = System().SendCommand(m_deviceId, MCI_SEEK, MCI_SEEK_TO_START | MCI_WAIT, &seek);
        }
    }

    MCI_PLAY_PARMS parms;
    parms.dwCallback = CallbackWindow();
    m_error = System().SendCommand(m_deviceId, MCI_PLAY, MCI_NOTIFY, &parms);
}

void TMediaPlayer::Stop()
{
    if (!m_open)
        throw EMCIDeviceError(QStringLiteral("No MCI device open"));
    MCI_GENERIC_PARMS parms;
    parms.dwCallback = CallbackWindow();
    m_error = System().SendCommand(m_deviceId, MCI_STOP, MCI_WAIT, &parms);
}

void TMediaPlayer::Close()
{
    if (m_deviceId == 0)
        return;
    MCI_GENERIC_PARMS parms;
    parms.dwCallback = CallbackWindow();
    m_error = System().SendCommand(m_deviceId, MCI_CLOSE, MCI_WAIT, &parms);
    // A refused close keeps the flag and identifier, so a later Close or the destructor sends the
    // command again.
    if (m_error == 0) {
        m_open = false;
        m_deviceId = 0;
    }
}

void TMediaPlayer::MMNotify(std::uint32_t result)
{
    if (m_autoEnable && m_open)
        m_mode = StatusItem(MCI_STATUS_MODE);
    switch (result) {
    case MCI_NOTIFY_SUCCESSFUL: m_notifyValue = TMPNotifyValues::nvSuccessful; break;
    case MCI_NOTIFY_SUPERSEDED: m_notifyValue = TMPNotifyValues::nvSuperseded; break;
    case MCI_NOTIFY_ABORTED: m_notifyValue = TMPNotifyValues::nvAborted; break;
    case MCI_NOTIFY_FAILURE: m_notifyValue = TMPNotifyValues::nvFailure; break;
    // An unknown result keeps the previous notify value, yet OnNotify still runs.
    default: break;
    }
    if (OnNotify)
        OnNotify(this);
}

} // namespace platform
