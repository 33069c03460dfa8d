#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// Turns the end of a session (SIGTERM, SIGHUP) and an interrupt (SIGINT, which takes the same
// orderly way rather than killing the process) into a call on the user-interface thread: the
// signal handler only writes a byte to a socket pair, and the event loop reads it and calls
// `onSignal`. One instance at a time; the default dispositions come back when it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace platform
