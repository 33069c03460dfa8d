#pragma once

#include "platform/media/mci.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace testsupport {

// A media system that plays nothing: it records every command with its flags and answers from a
// small model of open devices. Tests trigger what a real device would do by itself
// ("finish the play", "fail the next open").
class FakeMediaSystem : public platform::mci::MediaSystem {
public:
    struct Command {
        platform::mci::MCIDEVICEID device;
        std::uint32_t command;
        std::uint32_t flags;
        std::uint32_t item; // status item, 0 for other commands
        QString element;    // file of an open
        bool operator==(const Command&) const = default;
    };
    struct Device {
        QString file;
        std::uint32_t length = 5000;
        std::uint32_t position = 0;
        bool playing = false;
        QObject* notifyTarget = nullptr; // a play waiting for its completion notice
    };

    platform::mci::MCIERROR SendCommand(platform::mci::MCIDEVICEID device, std::uint32_t command,
                                        std::uint32_t flags, platform::mci::MCI_GENERIC_PARMS* parms) override;
    bool GetErrorString(platform::mci::MCIERROR error, QString& text) const override;

    // The next open fails with this error (and text); 0 clears it.
    void FailNextOpen(platform::mci::MCIERROR error, const QString& text);
    void FailNextClose(platform::mci::MCIERROR error) { m_failClose = error; }
    void SetLengthOfNextOpen(std::uint32_t length) { m_nextLength = length; }
    // The playing device reaches its end: posts its successful completion notice.
    void FinishPlay(platform::mci::MCIDEVICEID device);

    std::vector<Command> commands;
    std::map<platform::mci::MCIDEVICEID, Device> devices;
    // Which device, if any, is making sound.
    platform::mci::MCIDEVICEID Sounding() const;

private:
    void EndNotice(Device& device, platform::mci::MCIDEVICEID id, std::uint32_t result);

    platform::mci::MCIERROR m_failOpen = 0;
    QString m_failOpenText;
    platform::mci::MCIERROR m_failClose = 0;
    std::uint32_t m_nextLength = 5000;
    platform::mci::MCIDEVICEID m_nextId = 1;
    std::map<platform::mci::MCIERROR, QString> m_texts;
};

} // namespace testsupport
