#pragma once

#include <QObject>

#include <chrono>
#include <optional>

namespace platform::media::gst {

// The time that the blocking calls of one turn of the event loop may keep the user-interface
// thread in all. A press closes a device, opens another and plays it; each call waiting its own
// limit in turn would hold the window for several limits when the sound server hangs. The budget
// starts with the first call that asks for it and is renewed once control is back in the event
// loop. User-interface thread only, under a Qt event loop.
class CallBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit CallBudget(Clock::duration limit) : m_limit(limit) { }
    CallBudget(const CallBudget&) = delete;
    CallBudget& operator=(const CallBudget&) = delete;

    // When the calls of this turn must have given up.
    Clock::time_point Deadline();

private:
    Clock::duration m_limit;
    std::optional<Clock::time_point> m_deadline;
    QObject m_renewal; // receiver of the queued renewal, so none arrives after the budget is gone
};

} // namespace platform::media::gst
