#include "support/fake_media_system.h"

#include <QCoreApplication>

namespace testsupport {

using namespace platform::mci;

MCIERROR FakeMediaSystem::SendCommand(MCIDEVICEID device, std::uint32_t command, std::uint32_t flags,
                                      MCI_GENERIC_PARMS* parms)
{
    Command record{device, command, flags, 0, {}};
    if (command == MCI_STATUS)
        record.item = static_cast<MCI_STATUS_PARMS*>(parms)->dwItem;
    if (command == MCI_OPEN)
        record.element = static_cast<MCI_OPEN_PARMS*>(parms)->lpstrElementName;
    commands.push_back(record);

    if (command == MCI_OPEN) {
        if (m_failOpen) {
            const MCIERROR error = m_failOpen;
            m_failOpen = 0;
            return error;
        }
        auto* open = static_cast<MCI_OPEN_PARMS*>(parms);
        const MCIDEVICEID id = m_nextId++;
        devices[id] = Device{open->lpstrElementName, m_nextLength, 0, false, nullptr};
        open->wDeviceID = id;
        return 0;
    }
    auto it = devices.find(device);
    if (it == devices.end())
        return MCIERR_INVALID_DEVICE_ID;
    Device& d = it->second;
    switch (command) {
    case MCI_CLOSE:
        if (m_failClose) {
            const MCIERROR error = m_failClose;
            m_failClose = 0;
            return error;
        }
        EndNotice(d, device, MCI_NOTIFY_ABORTED);
        devices.erase(it);
        return 0;
    case MCI_STATUS: {
        auto* status = static_cast<MCI_STATUS_PARMS*>(parms);
        switch (status->dwItem) {
        case MCI_STATUS_LENGTH: status->dwReturn = d.length; return 0;
        case MCI_STATUS_POSITION: status->dwReturn = d.position; return 0;
        case MCI_STATUS_MODE: status->dwReturn = d.playing ? MCI_MODE_PLAY : MCI_MODE_STOP; return 0;
        default: return MCIERR_UNRECOGNIZED_COMMAND;
        }
    }
    case MCI_SEEK:
        EndNotice(d, device, MCI_NOTIFY_ABORTED);
        d.playing = false;
        d.position = 0;
        return 0;
    case MCI_PLAY:
        EndNotice(d, device, MCI_NOTIFY_SUPERSEDED);
        d.playing = true;
        if (flags & MCI_NOTIFY)
            d.notifyTarget = parms->dwCallback;
        return 0;
    case MCI_STOP:
        EndNotice(d, device, MCI_NOTIFY_ABORTED);
        d.playing = false;
        return 0;
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

void FakeMediaSystem::EndNotice(Device& device, MCIDEVICEID id, std::uint32_t result)
{
    if (device.notifyTarget)
        QCoreApplication::postEvent(device.notifyTarget, new MciNotifyEvent(result, id));
    device.notifyTarget = nullptr;
}

bool FakeMediaSystem::GetErrorString(MCIERROR error, QString& text) const
{
    const auto it = m_texts.find(error);
    if (it == m_texts.end())
        return false;
    text = it->second;
    return true;
}

void FakeMediaSystem::FailNextOpen(MCIERROR error, const QString& text)
{
    m_failOpen = error;
    if (!text.isEmpty())
        m_texts[error] = text;
}

void FakeMediaSystem::FinishPlay(MCIDEVICEID device)
{
    Device& d = devices.at(device);
    d.playing = false;
    d.position = d.length;
    EndNotice(d, device, MCI_NOTIFY_SUCCESSFUL);
}

MCIDEVICEID FakeMediaSystem::Sounding() const
{
    for (const auto& [id, device] : devices) {
        if (device.playing)
            return id;
    }
    return 0;
}

} // namespace testsupport
